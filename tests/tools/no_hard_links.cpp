// Preloaded into vitrelle-model by test_model_import.py: a file system without hard
// links, as FAT and exFAT are on Linux (link() fails with EPERM there).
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

}  // extern "C"
