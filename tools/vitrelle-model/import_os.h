// The parts of vitrelle-model import that differ between operating systems: the reader's
// own process (fork on Linux; on Windows the tool started again with a hidden first
// argument, in a job object), and the file operations of the write. import_os_posix.cpp
// and import_os_win32.cpp implement the same calls; import.cpp uses only these.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vmodel::os {

// What the reader does inside its process: returns "OK" plus the summary line and the
// model text, or "ER" plus the reason.
using ReaderJob = std::function<std::string()>;

// Runs job in a process of its own and collects its reply. False with the reason when the
// process crashed, needed more than maxMemory bytes (0: no limit of our own), ran longer
// than timeout seconds (it is ended then) or ended without an answer. In the reader
// process itself (Windows: started with kReaderChildArgument), runs job, sends the reply
// and ends the process: it never returns there.
bool ReadContained(const ReaderJob& job, double timeout, std::uint64_t maxMemory, std::string& reply,
                   std::string& why);

// The memory a reader may take by default: half the physical memory on Windows (or, for
// tests, VITRELLE_MODEL_TEST_MAX_MEMORY bytes), no limit of our own on Linux.
std::uint64_t DefaultMaxMemory();

// Windows starts the reader as the same program with this first argument before the
// user's own; main() calls EnterReaderChild first thing, which takes it away and
// remembers it. Always false on Linux (the reader is a fork).
extern const char kReaderChildArgument[];
bool EnterReaderChild(int& argc, char**& argv);

// The path as Assimp opens it (Windows: from the program's code page to UTF-8).
std::string ReaderPath(const std::string& path);

// Empty when path is a file that can be opened for reading; otherwise the reason
// ("No such file or directory", "is a directory", ...).
std::string CheckInput(const std::string& path);

enum class Existing { kRefuse, kReplace, kBackUp };

// Writes a temporary file beside path and renames it into place, so that path holds
// either its old contents or the whole new text, never part of it. kRefuse fails when
// path exists, kBackUp keeps an existing file as path.bak first.
bool WriteAtomically(const std::string& path, const std::string& text, Existing existing, std::string& why);

}  // namespace vmodel::os
