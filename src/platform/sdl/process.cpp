// Linux backend, helper programs: one (the model tool) runs as a child process beside the
// program, its standard error read through a non-blocking pipe and its end seen with
// waitpid(WNOHANG), so the loop never waits for it. The child ends with the program if the
// program is ended first. A cancel asks the child's group to end (SIGTERM), kills it when
// the grace is over, and leaves the reaping to later polls: a child stuck in the kernel
// (a hung mount, a slow stick's fsync) never holds up the loop.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/shared/jobs.h"

namespace plat {

namespace {

// The jobs that run (platform/shared/jobs.h keeps the slots). One runs at a time in practice.
struct Job {
  pid_t pid = 0;
  int errorFd = -1;  // read end of the child's standard error; -1 once it is at its end
  bool exited = false;
  int status = 0;
  int waitError = 0;          // errno of a waitpid that failed: how it ended is unknown
  std::int64_t exitedAt = 0;  // ms, monotonic
  std::int64_t cancelledAt = -1;  // ms, monotonic; -1 while not cancelled
  bool killed = false;
  bool Running() const { return pid > 0; }
};
Job jobs[shared::kMaxJobs];

std::int64_t NowMs() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

Job* Find(Handle job) { return shared::FindJob(jobs, job); }

ProgramEnd StartFailure(int error) {
  return shared::StartFailure(static_cast<std::uint32_t>(error), {ENOENT, ENOTDIR}, {EACCES, EPERM});
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Reads what is there without waiting; false once the writers are all gone.
bool Drain(int fd, std::string& text) {
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

}  // namespace

Handle StartProgram(const std::string& program, const std::vector<std::string>& args, ProgramEnd& failure) {
  std::size_t slot = 0;
  if (!shared::FreeJobSlot(jobs, slot, failure, StartFailure(EAGAIN))) return 0;
  std::vector<std::string> argvText;
  argvText.push_back(program);
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);

  // errorPipe carries the child's standard error; execPipe, closed by a successful exec,
  // carries the errno of one that failed, so that "not found" and "not allowed" are told.
  int errorPipe[2], execPipe[2];
  if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
    failure = StartFailure(errno);
    return 0;
  }
  if (::pipe2(execPipe, O_CLOEXEC) != 0) {
    failure = StartFailure(errno);
    ::close(errorPipe[0]);
    ::close(errorPipe[1]);
    return 0;
  }
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    failure = StartFailure(errno);
    for (int fd : {errorPipe[0], errorPipe[1], execPipe[0], execPipe[1]}) ::close(fd);
    return 0;
  }
  if (pid == 0) {
    // The child: termination requests as usual, nothing blocked, gone with the program.
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) ::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    // A group of its own: a cancel ends the tool and whatever it started (its reader) at once.
    ::setpgid(0, 0);
    const int devNull = ::open("/dev/null", O_RDWR);
    if (devNull >= 0) {
      ::dup2(devNull, 0);
      ::dup2(devNull, 1);
    }
    ::dup2(errorPipe[1], 2);
    ::execv(program.c_str(), argv.data());
    const int error = errno;
    while (::write(execPipe[1], &error, sizeof error) < 0 && errno == EINTR) {
    }
    ::_exit(127);
  }
  ::setpgid(pid, pid);  // as the child does, so that a cancel at once finds the group
  ::close(errorPipe[1]);
  ::close(execPipe[1]);
  // Bounded: the child either execs (the pipe closes) or writes at once and ends.
  int error = 0;
  ssize_t got;
  do {
    got = ::read(execPipe[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  ::close(execPipe[0]);
  if (got == static_cast<ssize_t>(sizeof error)) {
    ::close(errorPipe[0]);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    failure = StartFailure(error);
    return 0;
  }
  ::fcntl(errorPipe[0], F_SETFL, ::fcntl(errorPipe[0], F_GETFL) | O_NONBLOCK);
  jobs[slot] = Job{};
  jobs[slot].pid = pid;
  jobs[slot].errorFd = errorPipe[0];
  return slot + 1;
}

bool PollProgram(Handle job, std::string& text, ProgramEnd& end) {
  Job* j = shared::JobToPoll(jobs, job, end);
  if (j == nullptr) return true;
  if (j->errorFd >= 0 && !Drain(j->errorFd, text)) CloseFd(j->errorFd);
  if (!j->exited) {
    int status = 0;
    const pid_t got = ::waitpid(j->pid, &status, WNOHANG);
    if (got == j->pid || (got < 0 && errno != EINTR)) {
      j->exited = true;
      j->status = status;
      j->waitError = got == j->pid ? 0 : errno;  // ECHILD: SIGCHLD ignored, the child reaped by the system
      j->exitedAt = NowMs();
    } else if (j->cancelledAt >= 0 && !j->killed && NowMs() - j->cancelledAt >= kCancelGraceMs) {
      // Asked and not gone: the whole group is ended outright.
      ::kill(-j->pid, SIGKILL);
      ::kill(j->pid, SIGKILL);
      j->killed = true;
    }
  }
  // A reader the tool started may still hold the pipe for a moment after the tool ended;
  // the end counts once both are seen, or once the grace is over.
  if (!j->exited || !shared::EndCounts(j->errorFd >= 0, NowMs() - j->exitedAt)) return false;
  CloseFd(j->errorFd);
  if (j->waitError != 0) {
    end = ProgramEnd{ProgramEnd::Kind::Failed, static_cast<std::uint32_t>(j->waitError)};
  } else if (WIFSIGNALED(j->status)) {
    end = ProgramEnd{ProgramEnd::Kind::Crashed, static_cast<std::uint32_t>(WTERMSIG(j->status))};
  } else {
    end = ProgramEnd{ProgramEnd::Kind::Exited, static_cast<std::uint32_t>(WEXITSTATUS(j->status))};
  }
  *j = Job{};
  return true;
}

void CancelProgram(Handle job) {
  Job* j = Find(job);
  if (j == nullptr || j->cancelledAt >= 0) return;
  // The whole group: the tool and its reader, which would otherwise wait to notice. The
  // pipe stays open to the end, so that what the tool says while it undoes its write is
  // read, and the child is reaped by the polls that follow.
  j->cancelledAt = NowMs();
  if (!j->exited) {
    ::kill(-j->pid, SIGTERM);
    ::kill(j->pid, SIGTERM);
  }
}

void ReleaseDroppedFile(const std::string&) {}

}  // namespace plat
