// Opening a model file the user names, on the command line, by dropping it onto the window
// or from the page: a model text file is read as it stands (a large one beside the loop);
// any other format is imported by the model tool beside the program (a process of its own,
// its reader contained) into a temporary model text file. The import is a job the loop follows once a frame, so the
// room keeps running meanwhile; one job at most, and a new file cancels the old. The digit
// keys' files are never touched.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

class Tmodel;

// The model tool's file: empty (the default) for the one beside the program. Tests point it
// at a stand-in of their own, so that cases running side by side never share one file.
extern std::string modelToolFile;
// The model tool that imports run: modelToolFile, or the one beside the program.
std::string ModelToolFile();

// The state of a model opened from a file: no digit key has it, so every digit key loads
// its own model afterwards, and it is drawn as the start model is (the floor picture,
// the chrome overlay).
inline constexpr std::int32_t kOpenedModelState = -1;

// A model text file larger than this is read beside the loop, as an import runs (the HUD
// line shows it, the frames go on), and so is one whose size is not known (a pipe); a
// smaller one is read at once.
inline constexpr std::int64_t kTextReadInLoopLimit = 4 << 20;

// Reads a model text file into model (its scale untouched). False, with the reason, when
// it cannot be shown (a file that holds no triangle among them); model is then unchanged.
bool ReadModelText(const std::string& file, Tmodel& model, std::string& reason);
// The box shown for a file that cannot be shown: its first line gives the reason in plain
// words (empty, damaged or cut short, not a format the program reads, too large, no
// triangles, unreadable, or the import itself failed), the second what the reader or the
// tool said, when that is more. The HUD's line then says the same in Russian for a few
// seconds once the box is closed.
void ReportUnshownModel(const std::string& file, const std::string& reason);
// The box's text for that file and the detail a reader, the tool or the model text gave.
std::string UnshownModelText(const std::string& file, const std::string& detail);
// The HUD's line on the last model that could not be shown (code page 1251) while it
// stands; nullptr when none.
const char* UnshownModelLine();
// Opens the file: a model text file goes into the plate at once (or its box comes), a
// large one once it has been read beside the loop; any other starts its import. Either
// cancels the import or read that runs. name is what boxes and the HUD call
// it ("" : the file itself).
void OpenModelFile(const std::string& file, const std::string& name = "");
// Once a frame, never waiting: takes the import's progress and, when it has ended, puts
// its model into the plate or shows the box (the current model stays).
void PollModelImport();
// Ends the import that runs, if any, never waiting: the tool and its reader are ended, and
// its files go once the tool has (PollModelImport polls it on). The HUD line goes at once.
void CancelModelImport();
// At the program's end: cancels the import that runs and waits, at most the tool's grace
// and a moment, for every cancelled tool to end; their files go in any case.
void EndModelImports();
// The import (or the read of a large model text) that runs: its file's name as HUD bytes
// (code page 1251) and how far it is in percent (0 until the tool says; 0 for a text
// read). False when none runs.
bool ModelImportShown(const char*& name, int& percent);
// The reason a tool that did not end well gives: its last line without the tool's and the
// file's names, or how it ended when it said nothing.
std::string ToolReason(const std::string& errorText, const std::string& file, const plat::ProgramEnd& end);
// A file name as HUD bytes: UTF-8 read as such (a byte that is not becomes '?'); a
// character without a code page 1251 byte is its Latin letter when it is one with marks
// (é, ł, ß as e, l, ss; a combining mark alone goes), else written as <U+XXXX>; cut to at
// most size - 1 bytes with "..." when longer. Returns out.
char* HudFileName(const std::string& utf8, char* out, std::size_t size);
// A program started from a file manager, a menu or a build tree runs in some other folder:
// when the current directory holds no data (no model folder), the data beside the program
// is used, or the run folder beside it. Where there is none either, a box names the folder
// and the file looked for (the start model, model\teaport.txt), and the answer is false.
bool UseDataBesideProgram();
