// Linux backend, files: the program file's name, the current directory, the file
// existence test and whole-file reading with Win32-numbered error codes; absolute paths,
// changing directory, the programs beside this one and temporary files. A '\' in the
// program's own data names is a directory separator here, so names like
// "model\teapot.txt" work as on Windows; a path the user gave and the current
// directory's own name are taken as they stand, whatever characters they hold. The web
// build takes this file as it is: its POSIX calls reach Emscripten's in-memory file
// system, where the data package (the run folder) lies at /vitrelle, the current
// directory at the start.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"

#ifdef VITRELLE_WEB_ARRIVALS
extern "C" void vitrelle_web_wait_for_arrival(const char* path);
extern "C" int vitrelle_web_file_arriving(const char* path);
extern "C" int vitrelle_web_file_coming(const char* path);
#endif

namespace plat {

namespace {

std::string CurrentDirectoryName() {
  char buf[PATH_MAX];
  if (::getcwd(buf, sizeof buf) == nullptr) return ".";
  return buf;
}

// The program's own data names ("model\teapot.txt", "bmp\wall.bmp") are relative, or the
// current directory joined with one by '/' or '\'; their backslashes are separators, as on
// Windows. Every other name is a path the user gave (the program makes those absolute)
// and stands as it is, backslashes and all; so does a name of the first kind that names
// a file as it stands (a user's file in the current directory).
// (SeparatedPath: that path, without waiting for a file still on its way to the page.)
std::string SeparatedPath(const std::string& name, bool& separated) {
  separated = false;
  std::size_t from = 0;
  if (!name.empty() && name[0] == '/') {
    const std::string cwd = CurrentDirectoryName();
    if (name.compare(0, cwd.size(), cwd) != 0 || name.size() <= cwd.size() ||
        (name[cwd.size()] != '\\' && name[cwd.size()] != '/'))
      return name;
    from = cwd.size();
  }
  if (name.find('\\', from) == std::string::npos) return name;
  struct stat st;
  if (::stat(name.c_str(), &st) == 0) return name;
  std::string path = name;
  for (std::size_t i = from; i < path.size(); ++i)
    if (path[i] == '\\') path[i] = '/';
  separated = true;
  return path;
}

std::string NativePath(const std::string& name) {
  bool separated = false;
  std::string path = SeparatedPath(name, separated);
#ifdef VITRELLE_WEB_ARRIVALS
  // In the page, a data file still on its way waits for its bytes (web/arrivals.cpp).
  if (separated) vitrelle_web_wait_for_arrival(path.c_str());
#endif
  return path;
}

bool ParentDirectoryExists(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return true;
  std::string dir = slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// errno in the numbering the program reports (that of the Windows system codes).
int SystemCode(int err, const std::string& path) {
  switch (err) {
    case ENOENT:
      return ParentDirectoryExists(path) ? 2 : 3;
    case ENOTDIR:
    case ENAMETOOLONG:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
      return 5;
    default:
      return err;
  }
}

}  // namespace

std::string ModuleFileName() {
#ifdef __EMSCRIPTEN__
  // The page's program file is taken to lie in the run folder, so that the model tool
  // (a worker beside the page) is "beside" it.
  return "/vitrelle/vitrelle";
#else
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "vitrelle";
  return std::string(buf, static_cast<std::size_t>(n));
#endif
}

std::string CurrentDirectory() { return CurrentDirectoryName(); }

bool FileExists(const char* name) {
  if (name == nullptr) return false;
  struct stat st;
  return ::stat(NativePath(name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::int64_t FileSize(const std::string& name) {
  bool separated = false;
  struct stat st;
  if (::stat(SeparatedPath(name, separated).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool FileArriving(const std::string& name) {
#ifdef VITRELLE_WEB_ARRIVALS
  bool separated = false;
  return vitrelle_web_file_arriving(SeparatedPath(name, separated).c_str()) != 0;
#else
  (void)name;
  return false;  // a file here is there or not
#endif
}

bool FileComing(const std::string& name) {
#ifdef VITRELLE_WEB_ARRIVALS
  bool separated = false;
  return vitrelle_web_file_coming(SeparatedPath(name, separated).c_str()) != 0;
#else
  (void)name;
  return false;
#endif
}

int ReadWholeFile(const std::string& name, std::vector<char>& contents) {
  const std::string path = NativePath(name);
  contents.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SystemCode(errno, path);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int code = SystemCode(errno, path);
    ::close(fd);
    return code;
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return 5;
  }
  // Read straight into the result: the size is known, and a file that grows or shrinks
  // meanwhile is read to its end all the same. One byte more than the size, so the read
  // that finds the end needs no growth (growing copies the whole file).
  std::size_t used = 0;
  contents.resize(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 1);
  for (;;) {
    if (used == contents.size()) contents.resize(contents.size() + (1 << 16));
    ssize_t n = ::read(fd, contents.data() + used, contents.size() - used);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      int code = SystemCode(errno, path);
      ::close(fd);
      contents.clear();
      return code;
    }
    used += static_cast<std::size_t>(n);
  }
  contents.resize(used);
  if (::close(fd) != 0) return SystemCode(errno, path);
  return 0;
}

std::string AbsolutePath(const std::string& name) {
  if (name.empty()) return "";
  if (name[0] == '/') return name;
  char buf[PATH_MAX];
  if (::getcwd(buf, sizeof buf) == nullptr) return "";
  std::string dir = buf;
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir + name;
}

bool DirectoryExists(const std::string& name) {
  struct stat st;
  return ::stat(NativePath(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ChangeCurrentDirectory(const std::string& dir) { return ::chdir(dir.c_str()) == 0; }

std::string ProgramBesideThisOne(const char* name) {
  const std::string self = ModuleFileName();
  const std::size_t slash = self.find_last_of('/');
  return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/" + name;
}

namespace {

std::string TemporaryFolder() {
  const char* env = std::getenv("TMPDIR");
  std::string path = (env != nullptr && env[0] != '\0') ? env : "/tmp";
  if (path.back() != '/') path += '/';
  return path;
}

// When the process began, in clock ticks since the boot (/proc/PID/stat's 22nd field):
// with the process id it names one process, however soon ids come round again. false
// when there is no such process.
bool ProcessStart(long pid, unsigned long long& start) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[1024];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return false;
  buf[n] = '\0';
  // The name in parentheses may hold spaces and parentheses itself: the fields follow the last ')'.
  const char* p = std::strrchr(buf, ')');
  if (p == nullptr) return false;
  ++p;
  for (int field = 3; field < 22; ++field) {
    p = std::strchr(p + 1, ' ');
    if (p == nullptr) return false;
  }
  char* end = nullptr;
  start = std::strtoull(p + 1, &end, 10);
  return end != p + 1;
}

}  // namespace

std::string CreateTemporaryFile(const char* suffix) {
  // "vitrelle-PID-START-XXXXXX": whose it is, for the next start's clearing up.
  unsigned long long start = 0;
  const long pid = static_cast<long>(::getpid());
  ProcessStart(pid, start);
  char owner[64];
  std::snprintf(owner, sizeof owner, "vitrelle-%ld-%llx-", pid, start);
  std::string path = TemporaryFolder() + owner + "XXXXXX" + suffix;
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  const int fd = ::mkostemps(name.data(), static_cast<int>(std::strlen(suffix)), O_CLOEXEC);
  if (fd < 0) return "";
  ::close(fd);
  return name.data();
}

void RemoveLeftoverTemporaryFiles() {
#ifndef __EMSCRIPTEN__  // the page's file system is new with every visit
  unsigned long long ownStart = 0;
  if (!ProcessStart(static_cast<long>(::getpid()), ownStart)) return;  // no /proc: no way to tell
  const std::string folder = TemporaryFolder();
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.') ++name;  // the model tool's file beside ours: .vitrelle-...txt.XXXXXX
    long pid = 0;
    unsigned long long start = 0;
    int used = 0;
    if (std::sscanf(name, "vitrelle-%ld-%llx-%n", &pid, &start, &used) != 2 || used == 0 || pid <= 0) continue;
    unsigned long long now = 0;
    if (ProcessStart(pid, now) && now == start) continue;  // its process lives
    const std::string path = folder + entry->d_name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) continue;
    ::unlink(path.c_str());
  }
  ::closedir(dir);
#endif
}

bool RemoveFile(const std::string& name) { return ::unlink(name.c_str()) == 0; }

}  // namespace plat
