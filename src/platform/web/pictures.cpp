// Web backend, pictures of the view: the pixels go to the page (page/vitrelle-picture.js),
// which makes the PNG in the browser (a canvas's toBlob, off the program's turn) and hands
// it to a download, or to the share sheet when the page's Share asked for the picture. A
// download ends when it is handed over; a share when the sheet has closed, shared,
// cancelled or failed, which the page tells when asked. The name is the desktop's, after
// the local time the browser gives.
#include <emscripten.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/shared/pictures.h"

namespace plat {

namespace {

// 1: the page downloads it, 2: the page shares it, 0: the page has no picture hook.
EM_JS(int, HandPictureToPage, (const char* name, int width, int height, const std::uint8_t* rgba), {
  var hooks = typeof window != "undefined" ? window.vitrelle : null;
  if (!hooks || !hooks.takePicture) return 0;
  var pixels = HEAPU8.slice(rgba, rgba + width * height * 4);
  return hooks.takePicture(UTF8ToString(name), width, height, pixels) === "share" ? 2 : 1;
});

// The share's end, once the sheet has closed: -1 while it is open, 0 shared, 1 cancelled,
// 2 + a ShareFailure when it failed.
EM_JS(int, PageShareOutcome, (), {
  var hooks = typeof window != "undefined" ? window.vitrelle : null;
  return hooks && hooks.shareOutcome ? hooks.shareOutcome() : 2;
});

bool pending = false;
bool sharing = false;  // the outcome waits for the share sheet
PictureSaved outcome;

}  // namespace

bool StartPictureSave(int width, int height, std::vector<std::uint8_t>& rgba) {
  if (pending || width <= 0 || height <= 0 || rgba.size() < static_cast<std::size_t>(width) * height * 4)
    return false;
  const std::time_t now = std::time(nullptr);
  std::tm when{};
  localtime_r(&now, &when);
  outcome = PictureSaved{};
  outcome.name = shared::PictureFileName(when, 1);
  const int how = HandPictureToPage(outcome.name.c_str(), width, height, rgba.data());
  if (how == 0) outcome.kind = PictureSaved::Kind::Failed;
  sharing = how == 2;
  rgba.clear();
  pending = true;
  return true;
}

bool PollPictureSave(PictureSaved& result) {
  if (!pending) return false;
  if (sharing) {
    const int end = PageShareOutcome();
    if (end < 0) return false;
    sharing = false;
    if (end == 0) {
      outcome.kind = PictureSaved::Kind::Shared;
    } else if (end == 1) {
      outcome.kind = PictureSaved::Kind::ShareCancelled;
    } else {
      outcome.kind = PictureSaved::Kind::ShareFailed;
      outcome.code = static_cast<std::uint32_t>(end - 2);
    }
  }
  pending = false;
  result = outcome;
  return true;
}

}  // namespace plat
