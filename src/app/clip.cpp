// A clip of the view: its two gestures, its clock, the frames read back before the HUD,
// and the HUD lines that tell of it.
#include "app/clip.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/camera.h"
#include "app/turntable.h"
#include "assets/Alltypes.h"
#include "base/cp1251.h"
#include "base/glinc.h"
#include "platform/platform.h"

namespace {

// Each text is converted from UTF-8 once, at compile time, so the bytes are already in code page
// 1251 and can be joined to other HUD bytes without a further conversion.
constexpr auto kTurntableLine = Cp1251(u8"Облёт камеры (\"T\" - стоп)");
constexpr auto kTurntableClipLine = Cp1251(u8"Облёт камеры для ролика (\"F9\" - стоп)");
constexpr auto kRecording = Cp1251(u8"\u2022 Запись ролика: ");
constexpr auto kSeconds = Cp1251(u8" с");
constexpr auto kSaved = Cp1251(u8"Ролик сохранён: ");
constexpr auto kSavedIn = Cp1251(u8" в ");
constexpr auto kShared = Cp1251(u8"Ролик передан: ");
constexpr auto kNoSpace = Cp1251(u8"Ролик не сохранён: нет места на диске");
constexpr auto kNoPermission = Cp1251(u8"Ролик не сохранён: нет доступа к папке видео");
constexpr auto kFailed = Cp1251(u8"Ролик не сохранён: ошибка ");
constexpr auto kStillSaving = Cp1251(u8"Ролик не начат: прежний ещё сохраняется");

// How long a line about a save stays.
constexpr std::chrono::milliseconds kLineShown{6000};

using Clock = std::chrono::steady_clock;

// None means only that nothing records now. An earlier clip may still be on its way to disk, which
// the separate saving flag tells.
enum class Mode { None, Turntable, Recorded };

// The one record of the clip in progress, of the save that follows it and of the line shown
// afterwards. The camera fields hold meaningful values only while mode is Turntable.
struct ClipState {
  Mode mode = Mode::None;
  bool saving = false;  // finished, its end not polled yet
  int width = 0, height = 0;
  int frames = 0;
  // The user's camera, handed back when the turntable clip ends.
  float x = 0, z = 0, yaw = 0, pitch = 0, bob = 0;
  std::vector<std::uint8_t> pixels;  // the read-back, its buffer reused frame to frame
  std::vector<std::uint8_t> rows;    // a view smaller than the clip: its part, before padding
  std::string line;                  // code page 1251
  Clock::time_point lineUntil{};
  char recordingText[64] = {};
};

ClipState& State() {
  static ClipState state;
  return state;
}

// A new line replaces the one shown and starts its six seconds afresh. The steady clock keeps that
// time right even if the system's date is changed meanwhile.
void ShowLine(std::string line) {
  ClipState& s = State();
  s.line = std::move(line);
  s.lineUntil = Clock::now() + kLineShown;
}

// A folder's name, which every backend gives in UTF-8, in the HUD's code page; what the
// code page cannot show becomes '?'.
std::string InHudCodePage(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    char32_t c = b;
    int more = 0;
    if (b >= 0xF0) {
      c = b & 0x07;
      more = 3;
    } else if (b >= 0xE0) {
      c = b & 0x0F;
      more = 2;
    } else if (b >= 0xC0) {
      c = b & 0x1F;
      more = 1;
    } else if (b >= 0x80) {
      more = -1;
    }
    ++i;
    for (int k = 0; k < more && i < utf8.size(); ++k, ++i) c = (c << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
    const int byte = more < 0 ? -1 : Cp1251FromUnicode(c);
    out += byte < 0 ? '?' : static_cast<char>(byte);
  }
  return out;
}

// Only the folder goes through InHudCodePage; the file's name is appended as it comes. A kind
// without a return of its own falls to the last line, which adds the numeric code.
std::string LineFor(const plat::ClipSaved& r) {
  using Kind = plat::ClipSaved::Kind;
  switch (r.kind) {
    case Kind::Saved:
      return kSaved.c_str() + r.name + (r.folder.empty() ? "" : kSavedIn.c_str() + InHudCodePage(r.folder));
    case Kind::Shared:
      return kShared.c_str() + r.name;
    case Kind::NoSpace:
      return kNoSpace.c_str();
    case Kind::NoPermission:
      return kNoPermission.c_str();
    case Kind::Failed:
      break;
  }
  return kFailed.c_str() + std::to_string(r.code);
}

// Returns true only when the platform accepted the clip. Nothing in the state but the HUD line
// changes before that, so a refusal leaves no half-started clip. A view of 801 x 601 gives a clip
// of 800 x 600; one under 2 pixels either way is refused without a line.
bool Start(Mode mode) {
  ClipState& s = State();
  // The clip's size is the window's now, rounded down to even numbers, and stays so.
  const int w = viewWidth & ~1, h = viewHeight & ~1;
  if (w < 2 || h < 2) return false;
  if (s.saving || !plat::StartClip(w, h)) {
    ShowLine(kStillSaving.c_str());
    return false;
  }
  s.mode = mode;
  s.width = w;
  s.height = h;
  s.frames = 0;
  s.line.clear();
  UseClipClock(true);
  return true;
}

// Ends recording but not the save: saving stays true until PollClip receives the result, and until
// then Start refuses a new clip. The mode is cleared last because the camera's return depends on
// it.
void Finish() {
  ClipState& s = State();
  if (s.mode == Mode::None) return;
  plat::FinishClip();
  s.saving = true;
  UseClipClock(false);
  if (s.mode == Mode::Turntable) {
    EndTurntable();
    camX = s.x;
    camZ = s.z;
    camYaw = s.yaw;
    camPitch = s.pitch;
    bobPhase = s.bob;
  }
  s.mode = Mode::None;
}

}  // namespace

// Any clip that records is ended first, even one begun by ToggleRecordedClip, so a second press is
// needed to start the turntable clip. The camera is copied before the turntable can move it and
// stored only once the clip has really started.
void ToggleTurntableClip() {
  ClipState& s = State();
  if (s.mode != Mode::None) return Finish();
  const float x = camX, z = camZ, yaw = camYaw, pitch = camPitch, bob = bobPhase;
  if (!Start(Mode::Turntable)) return;
  s.x = x;
  s.z = z;
  s.yaw = yaw;
  s.pitch = pitch;
  s.bob = bob;
  StartTurntable();
}

void ToggleRecordedClip() {
  if (State().mode != Mode::None) return Finish();
  Start(Mode::Recorded);
}

// A clip of the user's own actions does not block this, so the turntable can be switched on and
// off within such a recording.
void ToggleTurntable() {
  if (State().mode == Mode::Turntable) return;
  if (TurntableRunning())
    EndTurntable();
  else
    StartTurntable();
}

void CameraTakenByUser() {
  if (State().mode != Mode::Turntable) EndTurntable();
}

bool CameraHeldByClip() { return State().mode == Mode::Turntable; }

bool ClipRecording() { return State().mode != Mode::None; }

// Must run after the scene is drawn and before the HUD, or the HUD's text would be in the clip.
// Rows stay in OpenGL's order, bottom row first.
void TakeClipFrame() {
  ClipState& s = State();
  if (s.mode == Mode::None) return;
  const std::size_t w = static_cast<std::size_t>(s.width), h = static_cast<std::size_t>(s.height);
  s.pixels.resize(w * h * 4);
  // A window resized during the clip: the clip keeps its size, with the view's lower left
  // part in it and black where the view has shrunk away.
  const int rw = viewWidth < s.width ? viewWidth : s.width;
  const int rh = viewHeight < s.height ? viewHeight : s.height;
  if (rw == s.width && rh == s.height) {
    glReadPixels(0, 0, s.width, s.height, GL_RGBA, GL_UNSIGNED_BYTE, s.pixels.data());
  } else {
    // The buffer still holds the previous frame, so it is cleared before a smaller view is copied
    // in. With a clip 800 wide and a view 640 wide, rows of 2560 bytes are placed 3200 bytes
    // apart.
    std::memset(s.pixels.data(), 0, s.pixels.size());
    if (rw > 0 && rh > 0) {
      s.rows.resize(static_cast<std::size_t>(rw) * static_cast<std::size_t>(rh) * 4);
      glReadPixels(0, 0, rw, rh, GL_RGBA, GL_UNSIGNED_BYTE, s.rows.data());
      for (int y = 0; y < rh; ++y)
        std::memcpy(s.pixels.data() + static_cast<std::size_t>(y) * w * 4,
                    s.rows.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(rw) * 4,
                    static_cast<std::size_t>(rw) * 4);
    }
  }
  plat::AddClipFrame(s.pixels);
  ++s.frames;
}

// While a clip records, SpeedFactor gives 0.5, so the turntable moves on by 0.5 / 15 = 1/30
// second. The limits count frames taken, not time passed: 240 frames make 8 seconds of clip, 900
// make 30, however slowly they were drawn.
void AdvanceClip() {
  ClipState& s = State();
  AdvanceTurntable(static_cast<double>(SpeedFactor()) / 15.0);
  if ((s.mode == Mode::Turntable && s.frames >= kTurntableClipFrames) ||
      (s.mode == Mode::Recorded && s.frames >= kLongestClipFrames))
    Finish();
}

// The platform is asked only while a save is pending, and its answer clears the flag that holds
// back the next clip.
void PollClip() {
  ClipState& s = State();
  plat::ClipSaved result;
  if (s.saving && plat::PollClipSave(result)) {
    s.saving = false;
    ShowLine(LineFor(result));
  }
  if (!s.line.empty() && Clock::now() >= s.lineUntil) s.line.clear();
}

// Unlike Finish, this leaves saving alone, since an abandoned clip has no result to wait for, and
// does not put the user's camera back.
void AbandonRunningClip() {
  ClipState& s = State();
  if (s.mode == Mode::None) return;
  plat::AbandonClip();
  UseClipClock(false);
  if (s.mode == Mode::Turntable) EndTurntable();
  s.mode = Mode::None;
}

const char* TurntableLineShown() {
  if (!TurntableRunning()) return nullptr;
  return State().mode == Mode::Turntable ? kTurntableClipLine.c_str() : kTurntableLine.c_str();
}

// Whole seconds only: 59 frames show 1, 60 show 2. The text lives in the shared state and is
// overwritten by the next call.
const char* RecordingLineShown() {
  ClipState& s = State();
  if (s.mode == Mode::None) return nullptr;
  std::snprintf(s.recordingText, sizeof s.recordingText, "%s%d%s", kRecording.c_str(), s.frames / kClipRate,
                kSeconds.c_str());
  return s.recordingText;
}

// The pointer is good only until the line is next replaced or cleared, so it should be used within
// the frame.
const char* ClipLineShown() {
  const ClipState& s = State();
  return s.line.empty() ? nullptr : s.line.c_str();
}

bool ClipBusy() {
  const ClipState& s = State();
  return s.mode != Mode::None || s.saving || !s.line.empty();
}

// The clip clock and the turntable keep their state outside ClipState, so each is switched off
// separately.
void ResetClip() {
  ClipState& s = State();
  s = ClipState{};
  UseClipClock(false);
  EndTurntable();
}
