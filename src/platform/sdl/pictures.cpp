// Linux backend, pictures of the view: the user's folder for pictures (XDG_PICTURES_DIR in
// user-dirs.dirs under $XDG_CONFIG_HOME, by default ~/.config; else ~/Pictures), the local
// time, and the PNG written into the folder whole or not at all: a hidden file of its own
// first, then a hard link under the picture's name, which fails rather than replace a
// file (where the file system has no links, a rename that will not replace, else the
// name taken by an exclusive create and the file renamed over it). The clips (clips.cpp)
// are placed in their folder the same way (placement.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>

#include "platform/sdl/placement.h"
#include "platform/shared/pictures.h"

namespace plat {

namespace sdl {

namespace {

std::string Home() {
  const char* home = std::getenv("HOME");
  return home != nullptr ? home : "";
}

// The value of key (XDG_PICTURES_DIR, ...) in a user-dirs.dirs file: "$HOME/..." or an
// absolute path in double quotes, with backslash escapes; "" when the file has none.
std::string UserDirsValue(const std::string& file, const std::string& key) {
  std::ifstream in(file);
  std::string line, found;
  const std::string assignment = key + "=";
  while (std::getline(in, line)) {
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line.compare(i, assignment.size(), assignment) != 0) continue;
    i += assignment.size();
    if (i >= line.size() || line[i] != '"') continue;
    std::string value;
    bool closed = false;
    for (++i; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        value += line[++i];
      } else if (line[i] == '"') {
        closed = true;
        break;
      } else {
        value += line[i];
      }
    }
    if (!closed) continue;
    if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
      value = Home() + value.substr(5);
    } else if (value.empty() || value[0] != '/') {
      continue;
    }
    found = value;  // the last assignment holds, as in the shell
  }
  return found;
}

}  // namespace

// Makes the folder and the folders above it that are missing.
int MakeFolder(const std::string& folder) {
  struct stat st {};
  if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  const std::size_t cut = folder.find_last_of('/');
  if (cut != std::string::npos && cut > 0) {
    if (const int e = MakeFolder(folder.substr(0, cut)); e != 0) return e;
  }
  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return errno;
  return 0;
}

namespace {

bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes, int& error) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
    error = errno;
    return false;
  }
  return true;
}

// What link() says on a file system without hard links: FAT and exFAT (EPERM), others
// (EOPNOTSUPP, ENOSYS), a full link count (EMLINK).
bool NoHardLinks(int error) { return error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == ENOSYS; }

// Puts the written file under `to` unless a file of that name exists: 0, EEXIST, or
// another error.
int PlaceWithoutReplacing(const std::string& from, const std::string& to) {
  if (link(from.c_str(), to.c_str()) == 0) return 0;
  const int linkError = errno;
  if (linkError == EEXIST) return EEXIST;
  if (!NoHardLinks(linkError)) return linkError;
#ifdef RENAME_NOREPLACE
  // No hard links here (FAT, some network file systems): a rename that fails on an
  // existing name, where the system and the file system have one.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno == EEXIST) return EEXIST;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
#endif
  // Neither (a FUSE or FAT stick on an older system): the name is taken by an exclusive
  // create, and the written file replaces the empty one this made, so that the name holds
  // either nothing yet or the whole picture.
  const int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  close(fd);
  if (rename(from.c_str(), to.c_str()) == 0) return 0;
  const int renameError = errno;
  unlink(to.c_str());  // the empty file made above
  return renameError;
}

}  // namespace

SaveError KindOfError(int error) {
  if (error == ENOSPC || error == EDQUOT || error == EFBIG) return SaveError::NoSpace;
  if (error == EACCES || error == EPERM || error == EROFS) return SaveError::NoPermission;
  return SaveError::Other;
}

std::string UserFolder(const char* key, const char* fallback) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string home = Home();
  const std::string configDir = config != nullptr && config[0] == '/' ? config : home.empty() ? "" : home + "/.config";
  if (!configDir.empty()) {
    const std::string dir = UserDirsValue(configDir + "/user-dirs.dirs", key);
    if (!dir.empty()) return dir;
  }
  return home.empty() ? "" : home + "/" + fallback;
}

int WriteNewFile(const std::string& folder, const std::vector<std::uint8_t>& bytes,
                 const std::function<std::string(int)>& nameFor, int names, std::string& placed) {
  if (const int e = MakeFolder(folder); e != 0) return e;
  std::string temp = folder + "/.Vitrelle-XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return errno;
  (void)fchmod(fd, 0644);  // mkstemp makes it private; a picture or a clip is for looking at
  int error = 0;
  const bool written = WriteAll(fd, bytes, error);
  if (close(fd) != 0 && written) error = errno;
  if (!written || error != 0) {
    unlink(temp.c_str());
    return error;
  }
  for (int n = 1; n <= names; ++n) {
    const std::string name = nameFor(n);
    const int e = PlaceWithoutReplacing(temp, folder + "/" + name);
    if (e == EEXIST) continue;
    if (e == 0) placed = name;
    unlink(temp.c_str());  // after a link the file keeps its name; after a rename it is gone already
    return e;
  }
  unlink(temp.c_str());
  return EEXIST;
}

}  // namespace sdl

namespace shared {

std::tm LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return t;
}

std::string PicturesFolder() { return sdl::UserFolder("XDG_PICTURES_DIR", "Pictures"); }

PictureSaved WritePictureInto(const std::string& folder, const std::vector<std::uint8_t>& png, const std::tm& when) {
  PictureSaved result;
  const int e = sdl::WriteNewFile(
      folder, png, [&when](int n) { return PictureFileName(when, n); }, kMaxPictureNames, result.name);
  if (e == 0) {
    result.kind = PictureSaved::Kind::Saved;
    return result;
  }
  result.name.clear();
  result.code = static_cast<std::uint32_t>(e);
  switch (sdl::KindOfError(e)) {
    case sdl::SaveError::NoSpace:
      result.kind = PictureSaved::Kind::NoSpace;
      break;
    case sdl::SaveError::NoPermission:
      result.kind = PictureSaved::Kind::NoPermission;
      break;
    case sdl::SaveError::Other:
      result.kind = PictureSaved::Kind::Failed;
      break;
  }
  return result;
}

}  // namespace shared

}  // namespace plat
