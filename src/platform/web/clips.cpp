// Web backend, clips of the view: each frame goes to the page (page/vitrelle-clip.js),
// which encodes it with the browser's VideoEncoder as the program goes on (H.264 in an MP4,
// or VP9 in a WebM where the browser has no H.264 encoder) and, when the clip ends,
// downloads it and offers it to "Save clip" and "Share clip". The name is the desktop's,
// after the local time the browser gives; the page gives it its extension.
#include <emscripten.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/shared/pictures.h"

namespace plat {

namespace {

// 1: the page took the clip, 0: the page has no clip hook or no encoder.
EM_JS(int, StartClipOnPage, (const char* stem, int width, int height), {
  var hooks = typeof window != "undefined" ? window.vitrelle : null;
  if (!hooks || !hooks.clipStart) return 0;
  return hooks.clipStart(UTF8ToString(stem), width, height) ? 1 : 0;
});
// The page copies the pixels before it returns: the buffer is the program's again.
EM_JS(void, ClipFrameToPage, (const std::uint8_t* rgba, int bytes), {
  window.vitrelle.clipFrame(HEAPU8.subarray(rgba, rgba + bytes));
});
EM_JS(void, FinishClipOnPage, (), { window.vitrelle.clipFinish(); });
EM_JS(void, AbandonClipOnPage, (), {
  var hooks = typeof window != "undefined" ? window.vitrelle : null;
  if (hooks && hooks.clipAbandon) hooks.clipAbandon();
});
// The finished clip's end: -1 while the page still encodes or writes it, else the
// ClipSaved::Kind, the file's name into name (at most size bytes with its end).
EM_JS(int, ClipResultFromPage, (char* name, int size), {
  var r = window.vitrelle.clipResult();
  if (!r) return -1;
  stringToUTF8(r.name || "", name, size);
  return r.kind;
});

enum class Phase { Idle, Recording, Finishing, Failed };
Phase phase = Phase::Idle;
int clipWidth = 0, clipHeight = 0;

}  // namespace

bool StartClip(int width, int height) {
  if (phase != Phase::Idle || width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0) return false;
  const std::time_t now = std::time(nullptr);
  std::tm when{};
  localtime_r(&now, &when);
  std::string stem = shared::PictureFileName(when, 1);
  stem.erase(stem.size() - 4);  // the page adds ".mp4" or ".webm"
  clipWidth = width;
  clipHeight = height;
  // A page that cannot encode still gives the clip its end, a failure, at the next poll.
  phase = StartClipOnPage(stem.c_str(), width, height) != 0 ? Phase::Recording : Phase::Failed;
  return true;
}

void AddClipFrame(std::vector<std::uint8_t>& rgba) {
  const std::size_t bytes = static_cast<std::size_t>(clipWidth) * clipHeight * 4;
  if (phase != Phase::Recording || rgba.size() < bytes) return;
  ClipFrameToPage(rgba.data(), static_cast<int>(bytes));
}

void FinishClip() {
  if (phase != Phase::Recording) return;
  FinishClipOnPage();
  phase = Phase::Finishing;
}

void AbandonClip() {
  if (phase == Phase::Recording || phase == Phase::Finishing) AbandonClipOnPage();
  phase = Phase::Idle;
}

bool PollClipSave(ClipSaved& result) {
  if (phase == Phase::Failed) {
    phase = Phase::Idle;
    result = ClipSaved{};
    result.kind = ClipSaved::Kind::Failed;
    return true;
  }
  if (phase != Phase::Finishing) return false;
  char name[256] = {};
  const int kind = ClipResultFromPage(name, static_cast<int>(sizeof name));
  if (kind < 0) return false;
  phase = Phase::Idle;
  result = ClipSaved{};
  result.kind = kind <= static_cast<int>(ClipSaved::Kind::Failed) ? static_cast<ClipSaved::Kind>(kind) : ClipSaved::Kind::Failed;
  if (result.kind == ClipSaved::Kind::Saved || result.kind == ClipSaved::Kind::Shared) result.name = name;
  return true;
}

}  // namespace plat
