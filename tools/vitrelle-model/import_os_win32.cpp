// The import's operating-system parts on Windows. The reader is this program started
// again, with kReaderChildArgument before the user's own arguments: it parses them as the
// parent did, runs the reader's job and sends the reply through its standard output, a
// pipe. It runs in a job object that ends it when the tool ends (the job's handle closes
// with the tool) and that caps its memory. Files are written beside the target and moved
// into place with MoveFileEx. Error texts are those of the C library, as on Linux.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
#include <shellapi.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "import_os.h"
#include "platform/win32/wide.h"

namespace vmodel::os {

namespace {

bool gReaderChild = false;
// In the reader: the largest block it may take (its whole memory limit; 0 for none), and
// whether a block was refused.
std::size_t gBlockLimit = 0;
bool gBlockRefused = false;

// Exit code of a reader that aborted (the C library's abort raises SIGABRT; the handler
// ends the process with this code, which the parent names as the signal).
constexpr DWORD kAbortExit = 128 + SIGABRT;
// Exit code of a reader whose reply did not reach the pipe.
constexpr DWORD kWriteFailedExit = 3;

// The C library's text for a system error, as Linux's strerror gives it.
std::string ErrorText(DWORD error) {
  int e;
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
      e = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      e = EACCES;
      break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      e = EEXIST;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      e = ENOSPC;
      break;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      e = ENOMEM;
      break;
    case ERROR_DIRECTORY:
      e = ENOTDIR;
      break;
    case ERROR_FILENAME_EXCED_RANGE:
      e = ENAMETOOLONG;
      break;
    default: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "system error %lu", static_cast<unsigned long>(error));
      return buf;
    }
  }
  return std::strerror(e);
}

std::string LastError(const char* what) { return std::string(what) + ": " + ErrorText(GetLastError()); }

using plat::win32::Wide;

DWORD Attributes(const std::string& path) { return GetFileAttributesW(Wide(path).c_str()); }
bool IsDirectory(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool WriteAll(HANDLE h, const char* data, std::size_t size) {
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
    DWORD written = 0;
    if (!WriteFile(h, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

// The signal a POSIX system would have ended the reader with, for the same message on
// both systems.
std::string CrashName(DWORD code) {
  switch (code) {
    case kAbortExit:
      return "SIGABRT";
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_GUARD_PAGE:
      return "SIGSEGV";
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_STACK_CHECK:
      return "SIGFPE";
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
      return "SIGILL";
    case EXCEPTION_BREAKPOINT:
    case EXCEPTION_SINGLE_STEP:
      return "SIGTRAP";
    default:
      break;
  }
  if ((code & 0xF0000000u) != 0xC0000000u) return "";
  char buf[32];
  std::snprintf(buf, sizeof buf, "exception 0x%08lX", static_cast<unsigned long>(code));
  return buf;
}

// An exception nobody handles ends the reader at once with its code: no error box, no
// debugger (Wine would start one), and the parent names the crash from the code.
LONG WINAPI EndOnException(EXCEPTION_POINTERS* info) {
  TerminateProcess(GetCurrentProcess(), info->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

void EndOnAbort(int) { TerminateProcess(GetCurrentProcess(), kAbortExit); }

[[noreturn]] void RunChild(const ReaderJob& job) {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(EndOnException);
  std::signal(SIGABRT, EndOnAbort);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  // Test hook: a reader that crashes, aborts or hangs.
  if (const char* fault = std::getenv("VITRELLE_MODEL_TEST_FAULT")) {
    if (std::strcmp(fault, "crash") == 0) RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    if (std::strcmp(fault, "abort") == 0) std::abort();
    if (std::strcmp(fault, "hang") == 0)
      for (;;) Sleep(INFINITE);
    if (std::strcmp(fault, "memory") == 0)
      for (;;) {  // a reader that takes memory, 16 MB at a time, and uses it
        char* block = new char[16 << 20];
        std::memset(block, 1, 16 << 20);
        Sleep(5);
      }
  }
  std::string reply;
  try {
    reply = job();
  } catch (const std::bad_alloc&) {
    reply = "EM";
  } catch (const std::exception& e) {
    reply = std::string("ER") + e.what();
  }
  // A reader that failed after a block was refused (Assimp reports it as its own error)
  // failed for want of memory, as on Linux.
  if (gBlockRefused && reply.compare(0, 2, "OK") != 0) reply = "EM";
  ExitProcess(WriteAll(out, reply.data(), reply.size()) ? 0 : kWriteFailedExit);
}

// The command line after the program's name, as the system gave it (CommandLineToArgvW's
// rule for the first argument: up to the closing quote, or the first blank).
const wchar_t* ArgumentsAfterProgram(const wchar_t* line) {
  if (*line == L'"') {
    ++line;
    while (*line && *line != L'"') ++line;
    if (*line) ++line;
  } else {
    while (*line && *line != L' ' && *line != L'\t') ++line;
  }
  while (*line == L' ' || *line == L'\t') ++line;
  return line;
}

struct Handle {
  HANDLE h = nullptr;
  Handle() = default;
  explicit Handle(HANDLE v) : h(v) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Close(); }
  void Close() {
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    h = nullptr;
  }
};

}  // namespace

const char kReaderChildArgument[] = "--contained-reader";

void ReportProgress(int percent) {
  if (!gReaderChild) return;
  const char record[2] = {kProgressMark, static_cast<char>(std::clamp(percent, 0, 100))};
  WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), record, sizeof record);
}

bool EnterReaderChild(int& argc, char**& argv) {
  if (argc < 2 || std::strcmp(argv[1], kReaderChildArgument) != 0) return false;
  for (int i = 1; i + 1 < argc; ++i) argv[i] = argv[i + 1];
  argv[--argc] = nullptr;
  gReaderChild = true;
  return true;
}

std::uint64_t PhysicalMemory() {
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

std::string ReaderPath(const std::string& path) { return path; }

void TakeArgumentsAsUtf8(int& argc, char**& argv) {
  static std::vector<std::string> args;
  static std::vector<char*> pointers;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return;
  args.clear();
  for (int i = 0; i < count; ++i) args.push_back(plat::win32::Utf8(wide[i]));
  LocalFree(wide);
  pointers.clear();
  for (std::string& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  argc = count;
  argv = pointers.data();
}

ChildOutcome RunContained(const ReaderJob& job, const ChildLimits& childLimits, const ProgressSink& progress) {
  if (gReaderChild) {
    gBlockLimit = static_cast<std::size_t>(std::min<std::uint64_t>(childLimits.memory, SIZE_MAX));
    RunChild(job);
  }
  const double timeout = childLimits.seconds;
  const std::uint64_t maxMemory = childLimits.memory;
  ChildOutcome result;
  std::string& reply = result.reply;
  const auto cannotStart = [&result] {
    result.end = ChildEnd::kCannotStart;
    result.detail = ErrorText(GetLastError());
    return result;
  };
  wchar_t exe[32768];
  const DWORD exeLength = GetModuleFileNameW(nullptr, exe, sizeof exe / sizeof exe[0]);
  if (exeLength == 0 || exeLength >= sizeof exe / sizeof exe[0]) return cannotStart();
  std::wstring command = L"\"" + std::wstring(exe, exeLength) + L"\" ";
  for (const char* c = kReaderChildArgument; *c; ++c) command += static_cast<wchar_t>(*c);
  command += L" ";
  command += ArgumentsAfterProgram(GetCommandLineW());

  // The reply comes through a pipe; the reader's own printing goes nowhere.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE readRaw = nullptr, writeRaw = nullptr;
  if (!CreatePipe(&readRaw, &writeRaw, &inherit, 1 << 16)) return cannotStart();
  Handle readEnd(readRaw), writeEnd(writeRaw);
  SetHandleInformation(readEnd.h, HANDLE_FLAG_INHERIT, 0);
  Handle null(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                          OPEN_EXISTING, 0, nullptr));
  if (null.h == INVALID_HANDLE_VALUE) return cannotStart();

  Handle jobObject(CreateJobObjectW(nullptr, nullptr));
  if (!jobObject.h) return cannotStart();
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
  if (maxMemory > 0) {
    limits.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    limits.ProcessMemoryLimit = static_cast<SIZE_T>(maxMemory);
  }
  if (!SetInformationJobObject(jobObject.h, JobObjectExtendedLimitInformation, &limits, sizeof limits)) return cannotStart();

  // The reader is made inside the job where the system takes a job list at creation: the
  // tool then has no moment in which it could end and leave the reader behind. Elsewhere
  // it starts suspended and is put in the job before its first instruction runs.
  SIZE_T attributesSize = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &attributesSize);
  std::vector<unsigned char> attributesBuffer(attributesSize);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributesBuffer.data());
  const bool listMade = attributesSize > 0 && InitializeProcThreadAttributeList(attributes, 1, 0, &attributesSize);
  const bool jobListed = listMade && UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST,
                                                               &jobObject.h, sizeof jobObject.h, nullptr, nullptr);
  STARTUPINFOEXW startup = {};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = null.h;
  startup.StartupInfo.hStdOutput = writeEnd.h;
  startup.StartupInfo.hStdError = null.h;
  startup.lpAttributeList = jobListed ? attributes : nullptr;
  PROCESS_INFORMATION process = {};
  std::fflush(nullptr);
  const DWORD flags = CREATE_SUSPENDED | CREATE_NO_WINDOW | (jobListed ? EXTENDED_STARTUPINFO_PRESENT : 0);
  BOOL created = CreateProcessW(exe, command.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                                &startup.StartupInfo, &process);
  if (!created && jobListed) {  // a system that refuses the list: the old way
    startup.StartupInfo.cb = sizeof startup.StartupInfo;
    created = CreateProcessW(exe, command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr,
                             nullptr, &startup.StartupInfo, &process);
  }
  if (listMade) DeleteProcThreadAttributeList(attributes);
  if (!created) return cannotStart();
  Handle child(process.hProcess), thread(process.hThread);
  BOOL inJob = FALSE;
  if ((!IsProcessInJob(child.h, jobObject.h, &inJob) || !inJob) && !AssignProcessToJobObject(jobObject.h, child.h)) {
    cannotStart();
    TerminateProcess(child.h, 1);
    WaitForSingleObject(child.h, INFINITE);
    return result;
  }
  ResumeThread(thread.h);
  thread.Close();
  writeEnd.Close();  // the reader holds the only writing end: its end is the pipe's end
  null.Close();

  // The pipe is drained by a thread of its own, so that a large reply never blocks the
  // reader while this one waits for it to end.
  std::thread drain([&reply, &progress, pipe = readEnd.h] {
    ReaderStream stream;
    char buf[1 << 16];
    DWORD n = 0;
    while (ReadFile(pipe, buf, sizeof buf, &n, nullptr) && n > 0) stream.Take(buf, n, progress);
    reply = std::move(stream.reply);
  });
  // The job refuses memory past the limit where the system keeps job limits; where it
  // does not (Wine), the reader's committed memory is looked at every 50 ms and the
  // reader ended past the limit.
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeout * 1000);
  bool timedOut = false, overLimit = false;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) {
      timedOut = true;
      break;
    }
    if (WaitForSingleObject(child.h, static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 50))) == WAIT_OBJECT_0)
      break;
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (maxMemory > 0 && K32GetProcessMemoryInfo(child.h, &counters, sizeof counters) &&
        counters.PagefileUsage > maxMemory) {
      overLimit = true;
      break;
    }
  }
  if (timedOut || overLimit) {
    TerminateJobObject(jobObject.h, 1);
    WaitForSingleObject(child.h, INFINITE);
  }
  drain.join();

  DWORD code = 0;
  GetExitCodeProcess(child.h, &code);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION used = {};
  const bool memoryKnown =
      QueryInformationJobObject(jobObject.h, JobObjectExtendedLimitInformation, &used, sizeof used, nullptr) != 0;
  // An allocation refused at the limit: the reader says "out of memory", or fails in a
  // way of its own; within a megabyte of the limit, the limit is the reason.
  const bool atLimit =
      overLimit || (maxMemory > 0 && memoryKnown && used.PeakProcessMemoryUsed + (1u << 20) >= maxMemory);
  if (timedOut) {
    result.end = ChildEnd::kTimedOut;
    return result;
  }
  const bool ok = code == 0 && reply.compare(0, 2, "OK") == 0;
  if (!ok && (atLimit || reply.compare(0, 2, "EM") == 0)) {
    result.end = ChildEnd::kOutOfMemory;
    return result;
  }
  if (const std::string crash = CrashName(code); !crash.empty()) {
    result.end = ChildEnd::kCrashed;
    result.detail = crash;
    return result;
  }
  if (code != 0) reply.clear();  // no whole answer
  return result;
}

std::string CheckInput(const std::string& path) {
  const DWORD attributes = Attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return ErrorText(GetLastError());
  if (IsDirectory(attributes)) return "is a directory";
  Handle file(CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.h == INVALID_HANDLE_VALUE) return ErrorText(GetLastError());
  return "";
}

bool WriteAtomically(const std::string& path, const std::string& text, Existing existing, std::string& why,
                     const TemporaryNotice& made) {
  // NAME's temporary sibling is .NAME.XXXXXX, as on Linux.
  const std::size_t slash = path.find_last_of("/\\");
  const std::string stem = slash == std::string::npos ? "." + path + "."
                                                      : path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".";

  // A name nobody has: the process, the clock and a counter, tried until one is new.
  std::string temp;
  Handle file;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "%06lx", static_cast<unsigned long>((GetCurrentProcessId() * 7919u +
                                                                                GetTickCount() + attempt * 104729u) &
                                                                               0xFFFFFF));
    temp = stem + suffix;
    file.h = CreateFileW(Wide(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file.h != INVALID_HANDLE_VALUE) break;
    const DWORD error = GetLastError();
    file.h = nullptr;
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      why = "cannot write in its directory: " + ErrorText(error);
      return false;
    }
  }
  if (!file.h) {
    why = "cannot write in its directory: " + ErrorText(ERROR_FILE_EXISTS);
    return false;
  }
  // Named before anything is written: a tool ended outright (TerminateProcess) leaves the
  // file to whoever was told its name.
  if (made) made(temp);
  const std::size_t half = text.size() / 2;
  bool ok = WriteAll(file.h, text.data(), half);
  if (ok) WritePause(nullptr);
  ok = ok && WriteAll(file.h, text.data() + half, text.size() - half) && FlushFileBuffers(file.h);
  if (!ok) why = LastError("cannot write");
  file.Close();

  if (ok && existing == Existing::kRefuse) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails rather than replace a file.
    if (!MoveFileExW(Wide(temp).c_str(), Wide(path).c_str(), MOVEFILE_WRITE_THROUGH)) {
      const DWORD error = GetLastError();
      ok = false;
      why = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? "exists; use --force to replace it"
                                                                       : "cannot create: " + ErrorText(error);
    }
  } else if (ok) {
    const DWORD attributes = Attributes(path);
    if (existing == Existing::kBackUp && attributes != INVALID_FILE_ATTRIBUTES && !IsDirectory(attributes)) {
      // The previous file stays as NAME.bak: a second name for it where the file system
      // has them, a copy where not.
      // The first file replaced is kept: an existing NAME.bak stays as it is.
      const std::string backup = path + ".bak";
      if (Attributes(backup) != INVALID_FILE_ATTRIBUTES) {
      } else if (!CreateHardLinkW(Wide(backup).c_str(), Wide(path).c_str(), nullptr) &&
                 !CopyFileW(Wide(path).c_str(), Wide(backup).c_str(), TRUE)) {
        ok = false;
        why = LastError(("cannot keep the previous file as " + backup).c_str());
      }
    }
    if (ok && IsDirectory(attributes)) {
      ok = false;
      why = std::string("cannot replace: ") + std::strerror(EISDIR);
    } else if (ok && !MoveFileExW(Wide(temp).c_str(), Wide(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      ok = false;
      why = LastError("cannot replace");
    }
  }
  if (!ok) DeleteFileW(Wide(temp).c_str());
  return ok;
}

}  // namespace vmodel::os

// The program's allocation, with the reader's own look at each block: one larger than the
// reader's whole memory limit is refused at once, as the job's limit refuses it where the
// system keeps job limits. Wine keeps none, and a file whose header claims gigabytes would
// otherwise be filled page by page until the tool's look at the reader's memory stops it.
// Outside the reader (and with no limit) this is the usual allocation.
void* operator new(std::size_t size) {
  using vmodel::os::gBlockLimit;
  using vmodel::os::gBlockRefused;
  if (gBlockLimit > 0 && size > gBlockLimit) {
    gBlockRefused = true;
    throw std::bad_alloc();
  }
  for (;;) {
    if (void* p = std::malloc(size > 0 ? size : 1)) return p;
    if (const std::new_handler handler = std::get_new_handler()) {
      handler();
    } else {
      gBlockRefused = gBlockLimit > 0;
      throw std::bad_alloc();
    }
  }
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
