// The window procedure: turns messages into input state. Key releases switch the model
// and the two display toggles, take a picture of the view (F12), start the turntable (T)
// and the clips (F9, Shift+F9); the 500 ms timer samples the frame rate.
#include "app/winproc.h"

#include <cmath>
#include <iterator>
#include <string>

#include "app/camera.h"
#include "app/clip.h"
#include "app/mainform.h"
#include "app/mouse_look.h"
#include "app/open_model.h"
#include "app/picture.h"
#include "assets/Alltypes.h"


namespace {

// A digit key's model whose file is still on its way (the page's data that comes after
// its first frame): the room keeps running with the model it shows, and the chosen one
// goes into the plate once its file is in. A newer choice replaces it. A file that stops
// arriving without being there (its download failed; the page says so) is given up, and
// the model shown stays; choosing it again asks for it again.
const ModelKey* arriving = nullptr;

// Shift was held when F9 went down.
bool f9WithShift = false;

void ShowTableModel(const ModelKey& row) {
  arriving = nullptr;
  if (plat::FileArriving(row.file)) {
    arriving = &row;
    return;
  }
  displayModel->LoadFromFile(row.file);
  modelState = row.state;
}

void ChooseTableModel(const ModelKey& row) {
  // The newest choice wins: an import on its way would otherwise replace this model.
  CancelModelImport();
  if (modelState != row.state) {
    ShowTableModel(row);
  } else {
    arriving = nullptr;
  }
}

void KeyReleased(plat::WParam key) {
  // The first held digit in table order decides; a held key is acted on whichever key
  // is released. The key table is read before the released key is cleared.
  for (const ModelKey& row : kModelTable) {
    if (!keys[row.virtualKey]) continue;
    ChooseTableModel(row);
    break;
  }
  if (keys[plat::kVkH]) showHologram = !showHologram;
  if (keys[plat::kVkF1]) helpShown = !helpShown;
  if (keys[plat::kVkF12]) RequestPicture();
  if (keys[plat::kVkT]) ToggleTurntable();
  // F9 acts on its own release only, as Shift+F9 when Shift was down with it: the two
  // keys may come up in either order.
  if ((key & 0xFF) == plat::kVkF9 && keys[plat::kVkF9]) {
    if (f9WithShift)
      ToggleRecordedClip();
    else
      ToggleTurntableClip();
  }
  keys[key & 0xFF] = false;
}

void SampleFrameRate() {
  const std::int32_t n = static_cast<std::int32_t>(static_cast<std::uint32_t>(frameCount) * 1000u);
  fps = std::nearbyint(static_cast<double>(n) / 500.0);
  frameCount = 0;
}

std::uint16_t LowWord(plat::LParam l) { return static_cast<std::uint16_t>(static_cast<std::uintptr_t>(l) & 0xFFFF); }
std::uint16_t HighWord(plat::LParam l) {
  return static_cast<std::uint16_t>((static_cast<std::uintptr_t>(l) >> 16) & 0xFFFF);
}

// The keys that walk or turn the camera take it back from the turntable.
bool WalksOrTurns(plat::WParam key) {
  switch (key & 0xFF) {
    case plat::kVkUp:
    case plat::kVkDown:
    case plat::kVkLeft:
    case plat::kVkRight:
    case plat::kVkW:
    case plat::kVkS:
    case plat::kVkA:
    case plat::kVkD:
      return true;
    default:
      return false;
  }
}

void MouseMoved(plat::LParam lParam) {
  const std::uint16_t x = LowWord(lParam);
  const std::uint16_t y = HighWord(lParam);
  // A move onto the look point is the cursor put back there (Windows tells of that too).
  if (x != mainform->Width / 2 || y != mainform->Height / 2) CameraTakenByUser();
  if (mainform->OnMouseMove) mainform->OnMouseMove(x, y);
  // Moves before the look has taken the pointer (another window's, or the pointer's
  // place at the start) turn nothing, nor does any while F9's clip holds the camera.
  if (!MouseMoveTurns() || CameraHeldByClip()) return;
  const std::int32_t turn = (mainform->Width / 2 - static_cast<std::int32_t>(x)) / 10;
  camYaw = camYaw + static_cast<float>(turn);
  WrapHeading();
}

void MouseButton(plat::LParam lParam, bool down, int buttons) {
  plat::ReleaseMouse();
  plat::CaptureMouse(hWnd);
  const std::uint16_t x = LowWord(lParam);
  const std::uint16_t y = HighWord(lParam);
  const MouseButtonSlot& slot = down ? mainform->OnMouseDown : mainform->OnMouseUp;
  if (slot) slot(x, y, buttons);
}

}  // namespace

void PollArrivingModel() {
  if (arriving == nullptr || plat::FileArriving(arriving->file)) return;
  if (!plat::FileExists(arriving->file)) {
    arriving = nullptr;
    return;
  }
  ShowTableModel(*arriving);
}

void StepModel(int steps) {
  constexpr int kRows = static_cast<int>(std::size(kModelTable));
  // From the one waiting for its file, else the one shown.
  const std::int32_t from = arriving != nullptr ? arriving->state : modelState;
  int at = -1;
  for (int i = 0; i < kRows; ++i)
    if (kModelTable[i].state == from) at = i;
  int next;
  if (at < 0)
    next = steps > 0 ? 0 : kRows - 1;
  else
    next = ((at + steps) % kRows + kRows) % kRows;
  ChooseTableModel(kModelTable[next]);
}

plat::LResult WindowProcedure(plat::Handle wnd, std::uint32_t message, plat::WParam wParam, plat::LParam lParam) {
  switch (message) {
    case plat::kWmCreate:
      return 0;
    case plat::kWmSize:
      ResizeViewport(LowWord(lParam), HighWord(lParam));
      return 0;
    case plat::kWmClose:
      plat::PostQuit(0);
      return 0;
    case plat::kWmKeyDown:
      if ((wParam & 0xFF) == plat::kVkF9 && !keys[plat::kVkF9]) f9WithShift = keys[plat::kVkShift];
      keys[wParam & 0xFF] = true;
      if (WalksOrTurns(wParam)) CameraTakenByUser();
      return 0;
    case plat::kWmKeyUp:
      KeyReleased(wParam);
      return 0;
    case plat::kWmTimer:
      if (wParam == 1) SampleFrameRate();
      return 0;
    case plat::kWmMouseMove:
      MouseMoved(lParam);
      return 0;
    case plat::kWmLButtonDown:
      MouseButton(lParam, true, 1);
      return 0;
    case plat::kWmLButtonUp:
      MouseButton(lParam, false, 0);
      return 0;
    case plat::kWmRButtonDown:
      MouseButton(lParam, true, 2);
      return 0;
    case plat::kWmRButtonUp:
      MouseButton(lParam, false, 0);
      return 0;
    case plat::kWmMouseWheel:
      return 0;
    case plat::kWmDropFiles: {
      // A model file dropped onto the window goes into the plate, as one named at the start.
      const std::string file = plat::DroppedFileName(wParam);
      if (!file.empty()) {
        arriving = nullptr;
        OpenModelFile(file);
      }
      return 0;
    }
    default:
      return plat::DefaultWindowProc(wnd, message, wParam, lParam);
  }
}
