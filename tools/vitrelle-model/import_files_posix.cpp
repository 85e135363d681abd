// The import's file operations with the POSIX calls, for the Linux build and the web
// build (whose worker has a file system of its own in memory): the check of the input and
// the write that never leaves part of a file. A new file takes its name with link(), which
// fails rather than replace one, and a backup is a second name for the old file; where
// the file system has no hard links (FAT and exFAT, the browser's in-memory one) the name
// is taken with an exclusive create and the backup is a copy. A signal that would end the
// tool waits until the write is done or undone.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "import_os.h"
#include "import_posix.h"

namespace vmodel::os {

namespace {

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// What link() says on a file system without hard links: FAT and exFAT (EPERM), others
// (EOPNOTSUPP, ENOSYS), the browser's (EMLINK); EXDEV cannot come from one directory but
// means the same.
bool NoHardLinks(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EXDEV || error == EMLINK;
}

// Copies from to to, which must not exist yet, and flushes it; errno tells why when it
// fails, and nothing is left at to then.
bool CopyFile(const std::string& from, const std::string& to, mode_t mode) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  bool ok = out >= 0;
  char buf[1 << 16];
  while (ok) {
    const ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ok = WriteAll(out, buf, static_cast<std::size_t>(n));
  }
  if (ok) ok = ::fsync(out) == 0;
  int saved = errno;
  ::close(in);
  if (out >= 0 && ::close(out) != 0 && ok) ok = false, saved = errno;
  if (!ok && out >= 0) ::unlink(to.c_str());
  errno = saved;
  return ok;
}

// Gives temp the name path unless path exists: a second name where the file system has
// them, else path made empty and exclusively and then replaced by temp. errno tells why
// when it fails (EEXIST: path exists).
bool TakeNewName(const std::string& temp, const std::string& path, mode_t mode) {
  if (::link(temp.c_str(), path.c_str()) == 0) return true;
  if (!NoHardLinks(errno)) return false;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return false;
  ::close(fd);
  if (::rename(temp.c_str(), path.c_str()) == 0) return true;
  const int saved = errno;
  ::unlink(path.c_str());  // the empty file this call made
  errno = saved;
  return false;
}

// Holds off the signals that end the tool from outside (the program cancelling an import,
// a terminal's Ctrl+C) while it lives: one that comes during the write is delivered when
// the write has finished or been undone, so that no temporary file is left behind.
class HoldEndingSignals {
 public:
  HoldEndingSignals() {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&ending, sig);
    held_ = ::sigprocmask(SIG_BLOCK, &ending, &before_) == 0;
  }
  ~HoldEndingSignals() {
    if (held_) ::sigprocmask(SIG_SETMASK, &before_, nullptr);
  }
  HoldEndingSignals(const HoldEndingSignals&) = delete;
  HoldEndingSignals& operator=(const HoldEndingSignals&) = delete;

 private:
  sigset_t before_;
  bool held_ = false;
};

}  // namespace

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string CheckInput(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0) return std::strerror(errno);
  const bool dir = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  ::close(fd);
  return dir ? "is a directory" : "";
}

bool WriteAtomically(const std::string& path, const std::string& text, Existing existing, std::string& why) {
  const std::size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = dir + "/." + name + ".XXXXXX";
  const HoldEndingSignals hold;
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    why = Errno("cannot write in its directory");
    return false;
  }
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const mode_t mode = 0666 & ~mask;
#ifdef __EMSCRIPTEN__
  // The in-memory file system's umask is no guide (its files are for the worker's reply
  // alone): the file keeps the mode mkstemp gave it, which the reply can read.
  bool ok = WriteAll(fd, text.data(), text.size()) && ::fsync(fd) == 0;
#else
  bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, text.data(), text.size()) && ::fsync(fd) == 0;
#endif
  if (!ok) why = Errno("cannot write");
  if (::close(fd) != 0 && ok) ok = false, why = Errno("cannot write");
  bool renamed = false;
  if (ok && existing == Existing::kRefuse) {
    if (!TakeNewName(temp, path, mode)) {
      ok = false;
      why = errno == EEXIST ? "exists; use --force to replace it" : Errno("cannot create");
    }
  } else if (ok) {
    struct stat st;
    const std::string backup = path + ".bak";
    if (existing == Existing::kBackUp && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::lstat(backup.c_str(), &st) != 0) {
      if (errno != ENOENT ||
          (::link(path.c_str(), backup.c_str()) != 0 && (!NoHardLinks(errno) || !CopyFile(path, backup, mode)))) {
        ok = false;
        why = Errno(("cannot keep the previous file as " + backup).c_str());
      }
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
      ok = false;
      why = Errno("cannot replace");
    }
    renamed = ok;
  }
  if (!renamed) ::unlink(temp.c_str());  // after a link, or on failure
  return ok;
}

}  // namespace vmodel::os
