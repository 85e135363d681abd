// The parts of vitrelle-model import that differ between operating systems: the reader's
// own process (fork on Linux; on Windows the tool started again with a hidden first
// argument, in a job object; on the web the Web Worker the tool runs in, with the reader's
// limits kept inside it), and the file operations of the write. import_os_posix.cpp,
// import_os_win32.cpp and import_os_web.cpp implement the same calls, the Linux and web
// builds' file operations once in import_files_posix.cpp; import.cpp uses only these.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vmodel::os {

// What the reader does inside its process: returns "OK" plus the summary line and the
// model text, or "ER" plus the reason. It may throw std::bad_alloc.
using ReaderJob = std::function<std::string()>;

struct ChildLimits {
  std::uint64_t memory = 0;  // bytes the reader may use (0: no limit of our own)
  double seconds = 0;        // after this it is stopped
};

// How the contained reader ended.
enum class ChildEnd { kAnswered, kCannotStart, kTimedOut, kCrashed, kOutOfMemory };
struct ChildOutcome {
  ChildEnd end = ChildEnd::kAnswered;
  std::string reply;   // what the reader sent ("EM" when it ran out of memory)
  std::string detail;  // kCannotStart: the system's reason; kCrashed: the signal's name
};

// How far the reader is, in whole percent: the reader calls ReportProgress as it goes,
// and the tool's RunContained hands each value to its ProgressSink (on Windows from the
// thread that drains the reader's pipe, while the tool's own thread only waits).
using ProgressSink = std::function<void(int percent)>;
void ReportProgress(int percent);

// Runs job in a process of its own within the limits and collects its reply; a reader
// past its time or its memory is ended. In the reader process itself (Windows: started
// with kReaderChildArgument), runs job, sends the reply and ends the process: it never
// returns there.
ChildOutcome RunContained(const ReaderJob& job, const ChildLimits& limits, const ProgressSink& progress);

// What a reader process sends through its pipe: progress records (kProgressMark, then the
// percentage as one byte), then the reply, which never starts with the mark.
constexpr char kProgressMark = '\x01';
struct ReaderStream {
  std::string reply;
  bool replying = false, markSeen = false;

  void Take(const char* data, std::size_t size, const ProgressSink& progress) {
    std::size_t i = 0;
    for (; !replying && i < size; ++i) {
      if (markSeen) {
        markSeen = false;
        if (progress) progress(static_cast<unsigned char>(data[i]));
      } else if (data[i] == kProgressMark) {
        markSeen = true;
      } else {
        replying = true;
        break;
      }
    }
    reply.append(data + i, size - i);
  }
};

// The machine's physical memory in bytes (0 when unknown; on the web, the most the
// module's memory may grow to).
std::uint64_t PhysicalMemory();

// Windows starts the reader as the same program with this first argument before the
// user's own; main() calls EnterReaderChild first thing, which takes it away and
// remembers it. Always false on Linux (the reader is a fork).
extern const char kReaderChildArgument[];
bool EnterReaderChild(int& argc, char**& argv);

// Puts the arguments into argv as UTF-8, the tool's strings everywhere: Windows reads them
// from the wide command line (argv there holds only what the ANSI code page can); Linux
// and the web leave them as they are. main() calls it first thing.
void TakeArgumentsAsUtf8(int& argc, char**& argv);

// The path as Assimp opens it (UTF-8 on every platform).
std::string ReaderPath(const std::string& path);

// Empty when path is a file that can be opened for reading; otherwise the reason
// ("No such file or directory", "is a directory", ...).
std::string CheckInput(const std::string& path);

enum class Existing { kRefuse, kReplace, kBackUp };

// Writes a temporary file beside path and renames it into place, so that path holds
// either its old contents or the whole new text, never part of it. kRefuse fails when
// path exists, kBackUp keeps an existing file as path.bak first unless a path.bak is
// there already: the first file replaced (a slot's shipped model) is the one worth
// keeping, and later imports only replace each other.
// made, when given, is told the temporary file's name once it exists, before anything is
// written in it. A file that replaces another keeps the other's mode. On Linux a signal
// that would end the tool during the write undoes the write first (the temporary file goes,
// path stays as it was) and then ends the tool.
using TemporaryNotice = std::function<void(const std::string& temp)>;
bool WriteAtomically(const std::string& path, const std::string& text, Existing existing, std::string& why,
                     const TemporaryNotice& made = {});

// Test setting (import.cpp): VITRELLE_MODEL_TEST_WRITE_DELAY_MS=N makes the write stop
// halfway for N milliseconds, in short sleeps that end early once stop() is true.
void WritePause(bool (*stop)());

}  // namespace vmodel::os
