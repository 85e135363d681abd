// A picture of the view: the request, the read-back of the scene without the HUD, the
// save's end and the HUD line that tells of it.
#include "app/picture.h"

#include <chrono>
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

struct PictureState {
  bool requested = false;
  bool saving = false;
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

}  // namespace

void RequestPicture() { State().requested = true; }

void TakeRequestedPicture() {
  PictureState& s = State();
  if (!s.requested || s.saving || viewWidth <= 0 || viewHeight <= 0) return;
  // What is drawn so far is the scene alone: the HUD comes after this. Rows of four-byte
  // pixels need no pack alignment of their own.
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(viewWidth) * static_cast<std::size_t>(viewHeight) * 4);
  glReadPixels(0, 0, viewWidth, viewHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  if (plat::StartPictureSave(viewWidth, viewHeight, rgba)) {
    s.requested = false;
    s.saving = true;
  }
}

void PollPicture() {
  PictureState& s = State();
  plat::PictureSaved result;
  if (s.saving && plat::PollPictureSave(result)) {
    s.saving = false;
    s.line = LineFor(result);
    s.lineUntil = Clock::now() + kLineShown;
  }
  if (!s.line.empty() && Clock::now() >= s.lineUntil) s.line.clear();
}

const char* PictureLineShown() {
  const PictureState& s = State();
  return s.line.empty() ? nullptr : s.line.c_str();
}

bool PictureBusy() {
  const PictureState& s = State();
  return s.requested || s.saving || !s.line.empty();
}

void ResetPicture() {
  PictureState& s = State();
  s.requested = false;
  s.line.clear();
}
