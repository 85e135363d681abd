// Opening a model file the user names, on the command line or by dropping it onto the
// window: a model text file is read as it stands; any other format is first imported by
// the model tool beside the program (in a process of its own, its reader contained) into
// a temporary model text file. The digit keys' files are never touched.
#pragma once

#include <cstdint>
#include <string>

class Tmodel;

// The state of a model opened from a file: no digit key has it, so every digit key loads
// its own model afterwards, and it is drawn as the start model is (the floor picture,
// the chrome overlay).
inline constexpr std::int32_t kOpenedModelState = -1;

// Reads the file into model (its scale untouched). False, with the reason, when it
// cannot be shown; model is then unchanged.
bool ReadModelFile(const std::string& file, Tmodel& model, std::string& reason);
// The box shown for a file that cannot be shown.
void ReportUnshownModel(const std::string& file, const std::string& reason);
// Puts the file's model into the plate; a file that cannot be shown leaves the current
// model and says why.
bool ShowModelFile(const std::string& file);
// A program started with a file from a file manager runs in some other folder: when the
// current directory holds no data (no model folder), the data beside the program is used.
void UseDataBesideProgram();
