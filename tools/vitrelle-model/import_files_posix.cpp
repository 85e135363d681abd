// The import's file operations with the POSIX calls, for the Linux build and the web
// build (whose worker has a file system of its own in memory): the check of the input and
// the write that never leaves part of a file. A new file takes its name with link(), which
// fails rather than replace one, and a backup is a second name for the old file; where
// the file system has no hard links (FAT and exFAT, the browser's in-memory one) the name
// is taken with an exclusive create and the backup is a copy. A file that replaces another
// keeps the other's mode (the program's temporary file is its user's alone). A signal that
// would end the tool during the write undoes it first: the temporary file goes, the output
// is left as it was, and then the signal ends the tool.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// The signals that end the tool from outside (the program cancelling an import, a
// terminal's Ctrl+C) are noted while it lives instead of ending the tool at once: the write
// looks for one between its steps and undoes itself, and the signal is raised again when
// this goes, with the handling it had before, so that the tool ends by it as it would have.
volatile sig_atomic_t gEndingSignal = 0;
void NoteEndingSignal(int sig) { gEndingSignal = sig; }

class CatchEndingSignals {
 public:
  CatchEndingSignals() {
    gEndingSignal = 0;
    struct sigaction note = {};
    note.sa_handler = NoteEndingSignal;
    sigemptyset(&note.sa_mask);
    for (std::size_t i = 0; i < kCount; ++i) {
      caught_[i] = ::sigaction(kSignals[i], nullptr, &before_[i]) == 0 && before_[i].sa_handler != SIG_IGN &&
                   ::sigaction(kSignals[i], &note, nullptr) == 0;
    }
  }
  ~CatchEndingSignals() {
    for (std::size_t i = 0; i < kCount; ++i)
      if (caught_[i]) ::sigaction(kSignals[i], &before_[i], nullptr);
    if (gEndingSignal != 0) ::raise(gEndingSignal);
  }
  CatchEndingSignals(const CatchEndingSignals&) = delete;
  CatchEndingSignals& operator=(const CatchEndingSignals&) = delete;

  static bool Ending() { return gEndingSignal != 0; }

 private:
  static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
  static constexpr std::size_t kCount = sizeof kSignals / sizeof kSignals[0];
  struct sigaction before_[kCount];
  bool caught_[kCount] = {};
};

// Writes text in steps, looking between them for a signal that ends the tool (then false,
// with errno EINTR); halfway, the test pause.
bool WriteUnlessEnding(int fd, const std::string& text) {
  constexpr std::size_t kStep = std::size_t{1} << 20;
  const std::size_t half = text.size() / 2;
  for (std::size_t at = 0; at < text.size();) {
    if (CatchEndingSignals::Ending()) return errno = EINTR, false;
    const std::size_t n = std::min(kStep, (at < half ? half : text.size()) - at);
    if (!WriteAll(fd, text.data() + at, n)) return false;
    at += n;
    if (at == half) WritePause(CatchEndingSignals::Ending);
  }
  return !CatchEndingSignals::Ending() || (errno = EINTR, false);
}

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

bool WriteAtomically(const std::string& path, const std::string& text, Existing existing, std::string& why,
                     const TemporaryNotice& made) {
  const std::size_t slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = dir + "/." + name + ".XXXXXX";
  const CatchEndingSignals catching;
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    why = Errno("cannot write in its directory");
    return false;
  }
  if (made) made(temp);
  // A file it replaces gives its mode; a new one takes the umask's.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  mode_t mode = 0666 & ~mask;
  struct stat old;
  if (existing != Existing::kRefuse && ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) mode = old.st_mode & 07777;
#ifdef __EMSCRIPTEN__
  // The in-memory file system's modes are no guide (its files are for the worker's reply
  // alone): the file keeps the mode mkstemp gave it, which the reply can read.
  bool ok = WriteUnlessEnding(fd, text) && ::fsync(fd) == 0;
#else
  bool ok = ::fchmod(fd, mode) == 0 && WriteUnlessEnding(fd, text) && ::fsync(fd) == 0;
#endif
  if (!ok) why = Errno("cannot write");
  if (::close(fd) != 0 && ok) ok = false, why = Errno("cannot write");
  if (ok && CatchEndingSignals::Ending()) ok = false, why = "ended by a signal";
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
