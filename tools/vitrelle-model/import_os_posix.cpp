// The import's operating-system parts on Linux: the reader is a fork, limited by
// setrlimit and ended with the tool by its parent-death signal, whose progress and reply
// come back through a pipe. Its files are written as the web build's are
// (import_files_posix.cpp).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "import_os.h"
#include "import_posix.h"

namespace vmodel::os {

namespace {

// Set in the child once an allocation has failed: a crash after that is taken for want
// of memory (an abort in a reader that cannot handle the failure, say).
volatile sig_atomic_t gAllocationFailed = 0;
int gReplyFd = -1;

void OnAllocationFailure() {
  gAllocationFailed = 1;
  std::set_new_handler(nullptr);  // the allocation is tried once more, then throws
}

void OnFatalSignal(int sig) {
  if (gAllocationFailed && gReplyFd >= 0) {
    const char kMark[] = "EM";
    [[maybe_unused]] const ssize_t n = ::write(gReplyFd, kMark, 2);
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

[[noreturn]] void RunChild(const ReaderJob& job, std::uint64_t maxMemory, int out, pid_t tool) {
  // The reader ends with the tool, whatever ends the tool; a tool that ended before this
  // was set is seen as a parent that is no longer the tool.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != tool) ::_exit(4);
  // No core file, and nothing of the reader's own printing reaches the terminal.
  const rlimit noCore = {0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  const int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    ::dup2(null, 0), ::dup2(null, 1), ::dup2(null, 2);
    if (null > 2) ::close(null);
  }
  gReplyFd = out;
  std::set_new_handler(OnAllocationFailure);
  for (const int sig : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE}) ::signal(sig, OnFatalSignal);
  if (maxMemory > 0) {
    const rlimit space = {static_cast<rlim_t>(maxMemory), static_cast<rlim_t>(maxMemory)};
    ::setrlimit(RLIMIT_AS, &space);
  }
  // Test hook: a reader that crashes, aborts, hangs or wants all the memory there is.
  if (const char* fault = std::getenv("VITRELLE_MODEL_TEST_FAULT")) {
    if (std::strcmp(fault, "crash") == 0) ::raise(SIGSEGV);
    if (std::strcmp(fault, "abort") == 0) std::abort();
    if (std::strcmp(fault, "hang") == 0)
      for (;;) ::pause();
    if (std::strcmp(fault, "greedy") == 0) {
      // Grows until an allocation fails, then aborts as a reader that cannot cope does.
      std::vector<std::vector<char>> hoard;
      try {
        for (;;) hoard.emplace_back(std::size_t{64} << 20, '\1');
      } catch (const std::bad_alloc&) {
        std::abort();
      }
    }
  }
  std::string reply;
  try {
    reply = job();
  } catch (const std::bad_alloc&) {
    gAllocationFailed = 1;
  } catch (const std::exception& e) {
    reply = std::string("ER") + e.what();
  }
  // A reader that failed after an allocation failed (Assimp reports it as its own error)
  // failed for want of memory.
  if (gAllocationFailed && reply.compare(0, 2, "OK") != 0) reply = "EM";
  ::_exit(WriteAll(out, reply.data(), reply.size()) ? 0 : 3);
}

double Now() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

const char kReaderChildArgument[] = "";

void ReportProgress(int percent) {
  if (gReplyFd < 0) return;
  const char record[2] = {kProgressMark, static_cast<char>(std::clamp(percent, 0, 100))};
  WriteAll(gReplyFd, record, sizeof record);  // one write below PIPE_BUF: never split
}

void TakeArgumentsAsUtf8(int&, char**&) {}

bool EnterReaderChild(int&, char**&) { return false; }

std::string ReaderPath(const std::string& path) { return path; }

std::uint64_t PhysicalMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), size = ::sysconf(_SC_PAGE_SIZE);
  return pages > 0 && size > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size) : 0;
}

ChildOutcome RunContained(const ReaderJob& job, const ChildLimits& limits, const ProgressSink& progress) {
  ChildOutcome result;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    result.end = ChildEnd::kCannotStart;
    result.detail = std::strerror(errno);
    return result;
  }
  std::fflush(nullptr);
  const pid_t tool = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    result.end = ChildEnd::kCannotStart;
    result.detail = std::strerror(errno);
    ::close(fds[0]), ::close(fds[1]);
    return result;
  }
  if (pid == 0) {
    ::close(fds[0]);
    RunChild(job, limits.memory, fds[1], tool);
  }
  ::close(fds[1]);
  const double deadline = Now() + limits.seconds;
  bool timedOut = false;
  ReaderStream stream;
  char buf[1 << 16];
  for (;;) {
    const double left = deadline - Now();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd p = {fds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min(left * 1000 + 1, 60000.0)));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    stream.Take(buf, static_cast<std::size_t>(n), progress);
  }
  result.reply = std::move(stream.reply);
  ::close(fds[0]);
  if (timedOut) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timedOut) {
    result.end = ChildEnd::kTimedOut;
  } else if (result.reply.compare(0, 2, "EM") == 0) {
    result.end = ChildEnd::kOutOfMemory;
  } else if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    const char* name = ::sigabbrev_np(sig);
    result.end = ChildEnd::kCrashed;
    result.detail = name ? "SIG" + std::string(name) : "signal " + std::to_string(sig);
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    result.reply.clear();  // no whole answer
  }
  return result;
}

}  // namespace vmodel::os
