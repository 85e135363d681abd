// Linux backend, pictures of the view: the user's folder for pictures (XDG_PICTURES_DIR in
// user-dirs.dirs under $XDG_CONFIG_HOME, by default ~/.config; else ~/Pictures), the local
// time, and the PNG written into the folder whole or not at all: a hidden file of its own
// first, then a hard link under the picture's name, which fails rather than replace a
// file (where the file system has no links, a rename that will not replace, else the
// name taken by an exclusive create and the file renamed over it).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "platform/shared/pictures.h"

namespace plat::shared {

namespace {

std::string Home() {
  const char* home = std::getenv("HOME");
  return home != nullptr ? home : "";
}

// The value of XDG_PICTURES_DIR in a user-dirs.dirs file: "$HOME/..." or an absolute path
// in double quotes, with backslash escapes; "" when the file has none.
std::string UserDirsPictures(const std::string& file) {
  std::ifstream in(file);
  std::string line, found;
  while (std::getline(in, line)) {
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line.compare(i, 17, "XDG_PICTURES_DIR=") != 0) continue;
    i += 17;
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

PictureSaved Failure(int error) {
  PictureSaved r;
  r.code = static_cast<std::uint32_t>(error);
  if (error == ENOSPC || error == EDQUOT || error == EFBIG)
    r.kind = PictureSaved::Kind::NoSpace;
  else if (error == EACCES || error == EPERM || error == EROFS)
    r.kind = PictureSaved::Kind::NoPermission;
  else
    r.kind = PictureSaved::Kind::Failed;
  return r;
}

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

std::tm LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return t;
}

std::string PicturesFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string home = Home();
  const std::string configDir = config != nullptr && config[0] == '/' ? config : home.empty() ? "" : home + "/.config";
  if (!configDir.empty()) {
    const std::string dir = UserDirsPictures(configDir + "/user-dirs.dirs");
    if (!dir.empty()) return dir;
  }
  return home.empty() ? "" : home + "/Pictures";
}

PictureSaved WritePictureInto(const std::string& folder, const std::vector<std::uint8_t>& png, const std::tm& when) {
  if (const int e = MakeFolder(folder); e != 0) return Failure(e);
  std::string temp = folder + "/.Vitrelle-XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return Failure(errno);
  (void)fchmod(fd, 0644);  // mkstemp makes it private; a picture is for looking at
  int error = 0;
  const bool written = WriteAll(fd, png, error);
  if (close(fd) != 0 && written) error = errno;
  if (!written || error != 0) {
    unlink(temp.c_str());
    return Failure(error);
  }
  PictureSaved result;
  for (int n = 1; n <= kMaxPictureNames; ++n) {
    const std::string name = PictureFileName(when, n);
    const int e = PlaceWithoutReplacing(temp, folder + "/" + name);
    if (e == EEXIST) continue;
    if (e != 0) {
      result = Failure(e);
    } else {
      result.kind = PictureSaved::Kind::Saved;
      result.name = name;
    }
    unlink(temp.c_str());  // after a link the picture keeps its name; after a rename it is gone already
    return result;
  }
  unlink(temp.c_str());
  return Failure(EEXIST);
}

}  // namespace plat::shared
