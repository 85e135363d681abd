// A picture of the view: the request, the read-back of the scene without the HUD, the
// save's end and the HUD line that tells of it.
#include "app/picture.h"

#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "assets/Alltypes.h"
#include "base/cp1251.h"
#include "base/glinc.h"
#include "platform/platform.h"

namespace {

constexpr auto kSaved = Cp1251(u8"Снимок сохранён: ");
constexpr auto kShared = Cp1251(u8"Снимок передан: ");
constexpr auto kShareFailed = Cp1251(u8"Снимок не передан: ");
constexpr auto kShareNotAllowed = Cp1251(u8"браузер не разрешил");
constexpr auto kSharePictureRefused = Cp1251(u8"браузер не принял снимок");
constexpr auto kSharePictureNotMade = Cp1251(u8"снимок не получился");
constexpr auto kShareFailedOther = Cp1251(u8"ошибка браузера");
constexpr auto kNoSpace = Cp1251(u8"Снимок не сохранён: нет места на диске");
constexpr auto kNoPermission = Cp1251(u8"Снимок не сохранён: нет доступа к папке снимков");
constexpr auto kFailed = Cp1251(u8"Снимок не сохранён: ошибка ");

// How long the line stays.
constexpr std::chrono::milliseconds kLineShown{4000};

using Clock = std::chrono::steady_clock;

// Views read back and waiting for the save before them; a release beyond these waits,
// still counted, for a later frame, so that a burst of presses costs bounded memory.
constexpr std::size_t kMostWaiting = 8;

struct Waiting {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

struct PictureState {
  int requested = 0;  // releases whose view is not read yet
  bool saving = false;
  std::deque<Waiting> waiting;
  std::string line;  // code page 1251
  Clock::time_point lineUntil{};
};

PictureState& State() {
  static PictureState state;
  return state;
}

std::string LineFor(const plat::PictureSaved& r) {
  using Kind = plat::PictureSaved::Kind;
  switch (r.kind) {
    case Kind::Saved:
      return kSaved.c_str() + r.name;
    case Kind::Shared:
      return kShared.c_str() + r.name;
    case Kind::ShareCancelled:
      return "";  // the user's own choice: no line
    case Kind::ShareFailed:
      switch (r.code) {
        case plat::kShareNotAllowed:
          return kShareFailed.c_str() + std::string(kShareNotAllowed.c_str());
        case plat::kSharePictureRefused:
          return kShareFailed.c_str() + std::string(kSharePictureRefused.c_str());
        case plat::kSharePictureNotMade:
          return kShareFailed.c_str() + std::string(kSharePictureNotMade.c_str());
        default:
          return kShareFailed.c_str() + std::string(kShareFailedOther.c_str());
      }
    case Kind::NoSpace:
      return kNoSpace.c_str();
    case Kind::NoPermission:
      return kNoPermission.c_str();
    case Kind::Failed:
      break;
  }
  return kFailed.c_str() + std::to_string(r.code);
}

// The first waiting view goes to the save when none runs.
void StartNextSave(PictureState& s) {
  if (s.saving || s.waiting.empty()) return;
  Waiting& next = s.waiting.front();
  if (!plat::StartPictureSave(next.width, next.height, next.rgba)) return;
  s.waiting.pop_front();
  s.saving = true;
}

}  // namespace

void RequestPicture() { ++State().requested; }

void TakeRequestedPicture() {
  PictureState& s = State();
  if (s.requested > 0 && viewWidth > 0 && viewHeight > 0 && s.waiting.size() < kMostWaiting) {
    // What is drawn so far is the scene alone: the HUD comes after this. Rows of four-byte
    // pixels need no pack alignment of their own. Releases since the last frame all
    // picture this view.
    Waiting view{viewWidth, viewHeight, {}};
    view.rgba.resize(static_cast<std::size_t>(viewWidth) * static_cast<std::size_t>(viewHeight) * 4);
    glReadPixels(0, 0, viewWidth, viewHeight, GL_RGBA, GL_UNSIGNED_BYTE, view.rgba.data());
    for (; s.requested > 1 && s.waiting.size() + 1 < kMostWaiting; --s.requested) s.waiting.push_back(view);
    s.waiting.push_back(std::move(view));
    --s.requested;
  }
  StartNextSave(s);
}

void PollPicture() {
  PictureState& s = State();
  plat::PictureSaved result;
  if (s.saving && plat::PollPictureSave(result)) {
    s.saving = false;
    s.line = LineFor(result);
    s.lineUntil = Clock::now() + kLineShown;
    StartNextSave(s);
  }
  if (!s.line.empty() && Clock::now() >= s.lineUntil) s.line.clear();
}

const char* PictureLineShown() {
  const PictureState& s = State();
  return s.line.empty() ? nullptr : s.line.c_str();
}

bool PictureBusy() {
  const PictureState& s = State();
  return s.requested > 0 || s.saving || !s.waiting.empty() || !s.line.empty();
}

void ResetPicture() {
  PictureState& s = State();
  s.requested = 0;
  s.waiting.clear();
  s.line.clear();
}
