// Linux backend, termination requests: SIGTERM, SIGINT and SIGHUP ask the window to close
// (the loop then ends as after any close request). While a message box is up the program
// is waiting on it and cannot look at its queue, so a request then ends the box's helper
// process and the program at once, by the signal's own default action. Linux only: on
// Windows the system itself turns a session end into messages to the window.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/sdl/state.h"

namespace plat::sdl {

namespace {

// Outside State on purpose: the handler may touch only these flags and the path made
// ready before it was installed, all of static storage.
volatile std::sig_atomic_t requested = 0;
volatile std::sig_atomic_t boxShowing = 0;
// /proc/<pid>/task/<pid>/children: the processes this thread started (the box's helper).
char childrenPath[64];

void AppendNumber(char*& out, long n) {
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (count > 0) *out++ = digits[--count];
}

// Async-signal-safe: only open, read, kill and close.
void KillChildren() {
  const int fd = ::open(childrenPath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char buf[512];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  long pid = 0;
  for (ssize_t i = 0; i < n; ++i) {
    if (buf[i] >= '0' && buf[i] <= '9') {
      pid = pid * 10 + (buf[i] - '0');
    } else {
      if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
      pid = 0;
    }
  }
  if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
}

void OnTerminationRequest(int sig) {
  if (boxShowing || requested) {
    // A box in front, or a request that is still unanswered: end now. The signal is
    // blocked inside its handler, so it is delivered, with its default action, on return.
    if (boxShowing) KillChildren();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    return;
  }
  requested = 1;
}

}  // namespace

void InstallSignalHandlers() {
  State& s = Get();
  if (s.signalsInstalled) return;
  s.signalsInstalled = true;
  char* out = childrenPath;
  for (const char* p = "/proc/"; *p; ++p) *out++ = *p;
  AppendNumber(out, static_cast<long>(::getpid()));
  for (const char* p = "/task/"; *p; ++p) *out++ = *p;
  AppendNumber(out, static_cast<long>(::getpid()));
  for (const char* p = "/children"; *p; ++p) *out++ = *p;
  *out = '\0';
  struct sigaction sa {};
  sa.sa_handler = OnTerminationRequest;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

bool TakeTerminationRequest() {
  if (!requested) return false;
  requested = 0;
  return true;
}

void SetMessageBoxShowing(bool showing) { boxShowing = showing ? 1 : 0; }

}  // namespace plat::sdl
