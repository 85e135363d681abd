// The program body: creates the form and its window, runs the message loop with one
// frame whenever no message is waiting, tears down at the end, and turns an error that
// nothing handled into the "Application Error" box and exit code 1.
#include "app/mainloop.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include "app/camera.h"
#include "app/clip.h"
#include "app/frame.h"
#include "app/mainform.h"
#include "app/mouse_look.h"
#include "app/open_model.h"
#include "app/picture.h"
#include "app/scene_setup.h"
#include "app/winproc.h"
#include "assets/Alltypes.h"
#include "assets/errors.h"
#include "platform/platform.h"

namespace {

// An import still running when the program ends, by Escape, a close request or an error,
// ends with it: the tool, its reader and its file go before any box or teardown.
// A clip that records then is given up: nothing is left under its name.
struct ImportGuard {
  ~ImportGuard() {
    EndModelImports();
    AbandonRunningClip();
  }
};

// Creates the window and runs the loop; false when the window could not be created
// (the failure has been reported and nothing is left to tear down). A model file named
// at the start opens once the window shows the start model.
bool RunProgramBody(const std::string& file, const std::string& name) {
  mainform = new Tmainform();
  if (!mainform->CreateRenderWindow()) return false;
  ImportGuard guard;
  if (!file.empty()) OpenModelFile(file, name);
  plat::ShowMouseCursor(false);
  RunMainLoop();
  EndModelImports();
  AbandonRunningClip();
  mainform->DestroyRenderWindow(false);
  plat::ShowMouseCursor(true);
  return true;
}

std::string BaseName(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

void ShowApplicationError(const char* kind, std::uint32_t address, const std::string& message) {
  const std::string text = UnhandledErrorText(kind, BaseName(plat::ModuleFileName()), address, message);
  plat::ShowMessageBox(text.c_str(), "Application Error", plat::kMbIconStopTaskModal);
}

// The time between two frames of a window that cannot be seen: four a second keep the
// frame rate, an import's progress and a picture's end moving without a busy processor.
constexpr std::chrono::milliseconds kUnseenFrameGap{250};

}  // namespace

bool RunIdleFrame() {
  PollModelImport();
  PollPicture();
  PollClip();
  PollArrivingTextures();
  PollArrivingModel();
  frameCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(frameCount) + 1u);
  RenderFrame();
  // (Told before the present, so that what a page shows around the frame changes with it.)
  const char* importName = nullptr;
  int importPercent = 0;
  plat::ReportShownState(modelState, showHologram, helpShown, ModelImportShown(importName, importPercent));
  plat::SwapWindowBuffers(hDC);

  LookWithMouse();

  // The hand (the page's stick and finger, a game controller) looks after the mouse and
  // walks after the keys; either ends the turntable as the keys and the mouse do.
  plat::AnalogInput hand;
  plat::TakeAnalogInput(hand);
  if (hand.walkForward != 0.0f || hand.walkRight != 0.0f || hand.turnLeft != 0.0f || hand.tiltDown != 0.0f ||
      hand.dragRight != 0.0f || hand.dragDown != 0.0f)
    CameraTakenByUser();
  LookByHand(hand);
  if (hand.modelStep != 0) StepModel(hand.modelStep);

  if (keys[plat::kVkEscape]) return true;
  UpdateMovement(hand);
  AdvanceClip();
  return false;
}

void RunMainLoop() {
  // Measuring setting (bench/import_frames.py, bench/picture_frames.py): VITRELLE_FRAME_GAPS
  // set makes the loop time the frames that start while a model import runs, a picture of
  // the view is taken, saved or told of, or a clip records, is saved or told of ("during
  // imports" counts them all), and say the longest
  // and the mean gap between two of them on standard error when it ends.
  const bool measure = std::getenv("VITRELLE_FRAME_GAPS") != nullptr;
  using Clock = std::chrono::steady_clock;
  Clock::time_point last{};
  bool framed = false;  // the first frame has no frame before it: its start-up is no gap
  double longest = 0.0, total = 0.0;
  long measured = 0;
  Clock::time_point unseenDue{};
  constexpr auto kClipFrame = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 30.0));
  Clock::time_point nextClipFrame{};
  plat::Message msg;
  bool done = false;
  while (!done) {
    if (plat::PeekNextMessage(msg)) {
      if (msg.message == plat::kWmQuit) {
        done = true;
      } else {
        plat::TranslateKeyMessage(msg);
        plat::DispatchToWindow(msg);
      }
    } else {
      // A window that cannot be seen draws at most a few frames a second: until the next
      // is due the loop waits for a message instead of drawing, and handles it first.
      const bool unseen = !plat::WindowCanBeSeen(hWnd);
      if (unseen) {
        const Clock::time_point now = Clock::now();
        if (now < unseenDue) {
          const auto wait = std::chrono::ceil<std::chrono::milliseconds>(unseenDue - now).count();
          plat::WaitForMessage(static_cast<std::uint32_t>(wait));
          continue;
        }
      }
      const char* name = nullptr;
      int percent = 0;
      // While a clip records, a frame is a 30th of a second of it: a faster loop waits for
      // the frame's time, a message coming first.
      if (ClipRecording()) {
        const Clock::time_point now = Clock::now();
        if (now < nextClipFrame) {
          plat::WaitForMessage(static_cast<std::uint32_t>(
              std::chrono::ceil<std::chrono::milliseconds>(nextClipFrame - now).count()));
          continue;
        }
        nextClipFrame =
            nextClipFrame == Clock::time_point{} ? now + kClipFrame : std::max(nextClipFrame + kClipFrame, now);
      }
      const bool importing = measure && (ModelImportShown(name, percent) || PictureBusy() || ClipBusy());
      done = RunIdleFrame();
      if (unseen) unseenDue = Clock::now() + kUnseenFrameGap;
      if (!ClipRecording()) nextClipFrame = Clock::time_point{};
      if (measure) {
        const Clock::time_point now = Clock::now();
        if (importing && framed) {
          const double gap = std::chrono::duration<double, std::milli>(now - last).count();
          longest = std::max(longest, gap);
          total += gap;
          ++measured;
        }
        last = now;
        framed = true;
      }
    }
  }
  if (measure)
    std::fprintf(stderr, "vitrelle: %ld frames during imports, longest gap %.1f ms, mean %.1f ms\n", measured, longest,
                 measured > 0 ? total / static_cast<double>(measured) : 0.0);
}

int ProgramMain(const std::string& modelFile) {
  plat::MaskFloatingPointExceptions();
  // An earlier run killed during an import left its temporary file.
  plat::RemoveLeftoverTemporaryFiles();
  try {
    // A model named at the start is found before the data folder may change; it opens
    // in the running window (one that cannot be shown is reported there).
    std::string file;
    if (!modelFile.empty()) file = plat::AbsolutePath(modelFile);
    // Without its data the program has nothing to show: the box has said where it looked.
    if (!UseDataBesideProgram()) return 1;
    // A window that could not be created ends the program as a failure.
    return RunProgramBody(file, modelFile) ? 0 : 1;
  } catch (const VitrelleError& e) {
    ShowApplicationError(e.kind(), e.address(), e.what());
  } catch (const std::bad_alloc&) {
    ShowApplicationError("OutOfMemoryError", 0, "Out of memory");
  } catch (const std::exception& e) {
    ShowApplicationError("Exception", 0, e.what());
  }
  return 1;
}

std::string UnhandledErrorText(const char* kind, const std::string& moduleName, std::uint32_t address,
                               const std::string& message) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(address));
  std::string text = std::string("Exception ") + kind + " in module " + moduleName + " at " + hex + ".\n";
  text += message;
  if (message.empty() || message.back() != '.') text += '.';
  text += '\n';
  return text;
}
