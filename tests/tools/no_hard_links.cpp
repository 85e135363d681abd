// Preloaded into vitrelle-model by test_model_import.py and into the program by
// test_picture.py: a file system without hard links, as FAT and exFAT are on Linux (link()
// fails with EPERM there), that also has no rename that refuses to replace (renameat2 with
// flags fails with EINVAL, as on many FUSE file systems).
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

extern "C" {

int link(const char*, const char*) {
  errno = EPERM;
  return -1;
}

int linkat(int, const char*, int, const char*, int) {
  errno = EPERM;
  return -1;
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  if (flags != 0) {
    errno = EINVAL;
    return -1;
  }
  return static_cast<int>(syscall(SYS_renameat, fromDir, from, toDir, to));
}

}  // extern "C"
