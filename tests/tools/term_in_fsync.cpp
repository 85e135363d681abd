// Preloaded into vitrelle-model by test_model_import.py: the tool is sent SIGTERM while it
// writes its output (from inside the fsync of the file it writes), as when the program
// cancels an import at that moment.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

extern "C" {

int fsync(int fd) {
  using Fsync = int (*)(int);
  static const Fsync real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
  ::kill(::getpid(), SIGTERM);
  return real ? real(fd) : 0;
}

}  // extern "C"
