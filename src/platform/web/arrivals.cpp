// Web backend, files on their way: the models and pictures the first frame does not need
// come after it, in the background (the page's vitrelle-offline.js). The program asks
// whether a file is still on its way (FileArriving) and keeps drawing until it is in; a
// file call on one of them waits here, giving the browser its turns, until its bytes are
// in the in-memory file system. The page says meanwhile what it is loading, each time it
// is asked. The wait is bounded by the page: a download that fails or stalls ends it, and
// the file is then simply not there. The program asking again whether such a file is on
// its way (a new choice of its model) sets the page's download going once more; a file
// call never does, so it cannot wait again.
#include <emscripten.h>
#include <unistd.h>

#include <climits>
#include <string>

// Whether the page still waits for the bytes of this absolute path; asking: FileArriving's
// question (which may fetch a missing file again), not a file call's.
EM_JS(int, vitrelle_web_arriving, (const char* path, int asking), {
  var arriving = Module['vitrelleArriving'];
  return arriving && arriving(UTF8ToString(path), asking !== 0) ? 1 : 0;
});

namespace {

std::string FullPath(const char* path) {
  std::string full = path;
  if (full.empty() || full[0] != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) != nullptr) full = std::string(cwd) + "/" + full;
  }
  return full;
}

}  // namespace

// Called by the file calls (src/platform/sdl/files.cpp) with the path they are about to use.
extern "C" void vitrelle_web_wait_for_arrival(const char* path);
extern "C" void vitrelle_web_wait_for_arrival(const char* path) {
  const std::string full = FullPath(path);
  while (vitrelle_web_arriving(full.c_str(), 0)) emscripten_sleep(20);
}

// Whether the page's later data holds this absolute path, not yet in, asked without a
// line or a new download.
EM_JS(int, vitrelle_web_coming, (const char* path), {
  var coming = Module['vitrelleComing'];
  return coming && coming(UTF8ToString(path)) ? 1 : 0;
});

// FileComing's answer for that path (src/platform/sdl/files.cpp).
extern "C" int vitrelle_web_file_coming(const char* path);
extern "C" int vitrelle_web_file_coming(const char* path) { return vitrelle_web_coming(FullPath(path).c_str()); }

// FileArriving's answer for that path (src/platform/sdl/files.cpp).
extern "C" int vitrelle_web_file_arriving(const char* path);
extern "C" int vitrelle_web_file_arriving(const char* path) { return vitrelle_web_arriving(FullPath(path).c_str(), 1); }
