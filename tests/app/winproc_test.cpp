// The window procedure against the scripted platform: key table, model switch order,
// display toggles, frame-rate sample, mouse turn, capture, resize and close.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "app/mainform.h"
#include "app/open_model.h"
#include "app/winproc.h"
#include "assets/Alltypes.h"
#include "assets/errors.h"
#include "base/glinc.h"
#include "platform/null/offscreen.h"
#include "support/fake_platform.h"
#include "support/temp_dir.h"

namespace {

// Sends messages straight to WindowProcedure and checks the globals, the shown model and the calls
// made to the scripted platform. A key-down marks its entry in keys; toggles and model switches
// wait for a key-up, which acts while the released key is still marked and then clears it. The
// fixture writes model files whose vertex counts differ by state, so the count in displayModel
// tells which one was loaded. Drops, timer, mouse, resize and close messages enter by the same
// function.
constexpr int Digit(int n) { return plat::kVkDigit0 + n; }

// Vertex count of each model file written by WriteAllModels, by state.
int VerticesOfState(int state) { return state == 0 ? 12 : state + 2; }

class WindowProcedureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedState();
    fake::Reset();
    WriteAllModels(dir_);
    form_ = std::make_unique<Tmainform>();
    form_->Width = 1024;
    form_->Height = 768;
    mainform = form_.get();
    model_ = std::make_unique<Tmodel>();
    model_->LoadFromFile("model\\teaport.txt");
    displayModel = model_.get();
    // No model tool: the case's own folder has none, whatever another test writes.
    modelToolFile = (dir_.path() / "vitrelle-model").string();
  }
  void TearDown() override {
    modelToolFile.clear();
    mainform = nullptr;
    displayModel = nullptr;
  }

  plat::LResult Send(std::uint32_t message, plat::WParam wParam = 0, plat::LParam lParam = 0) {
    return WindowProcedure(0x100, message, wParam, lParam);
  }
  void Release(int vk) { Send(plat::kWmKeyUp, static_cast<plat::WParam>(vk)); }

  TempCurrentDir dir_;
  std::unique_ptr<Tmainform> form_;
  std::unique_ptr<Tmodel> model_;
};

TEST_F(WindowProcedureTest, KeyDownSetsAndKeyUpClears) {
  EXPECT_EQ(Send(plat::kWmKeyDown, plat::kVkW), 0);
  EXPECT_TRUE(keys[plat::kVkW]);
  Send(plat::kWmKeyDown, plat::kVkW);  // auto-repeat
  EXPECT_TRUE(keys[plat::kVkW]);
  EXPECT_EQ(Send(plat::kWmKeyUp, plat::kVkW), 0);
  EXPECT_FALSE(keys[plat::kVkW]);
}

struct SwitchCase {
  const char* name;
  std::vector<int> held;
  int released;
  int startState;
  int expectedState;
};

TEST_F(WindowProcedureTest, ModelSwitchFollowsTableOrder) {
  // A release looks through the digits in the order 1 to 9, then 0, and takes the first one held,
  // whichever key was let go. So releasing 0 with 9 still held gives 9, and releasing W with 2
  // held gives 2.
  const SwitchCase cases[] = {
      {"digit 5 released", {Digit(5)}, Digit(5), 1, 5},
      {"digit 0 picks the plant", {Digit(0)}, Digit(0), 1, 0},
      {"3 and 5 held, 5 released: 3 is first", {Digit(3), Digit(5)}, Digit(5), 1, 3},
      {"3 and 5 held, 3 released", {Digit(3), Digit(5)}, Digit(3), 1, 3},
      {"0 and 9 held: 9, since 0 comes last", {Digit(0), Digit(9)}, Digit(0), 1, 9},
      {"2 held, W released", {Digit(2), plat::kVkW}, plat::kVkW, 1, 2},
      {"keypad 5 switches nothing", {plat::kVkNumpad0 + 5}, plat::kVkNumpad0 + 5, 1, 1},
      {"no digit held", {plat::kVkW}, plat::kVkW, 4, 4},
  };
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A digit held but not released in one case, such as 3 in the third, would otherwise still
    // count in the next.
    std::fill(std::begin(keys), std::end(keys), false);
    modelState = c.startState;
    for (int k : c.held) Send(plat::kWmKeyDown, static_cast<plat::WParam>(k));
    Release(c.released);
    EXPECT_EQ(modelState, c.expectedState);
    EXPECT_FALSE(keys[c.released]);
    // Without a switch nothing is loaded, and the model may still be the one from the case before.
    if (c.expectedState != c.startState) {
      EXPECT_EQ(displayModel->vertexCount, VerticesOfState(c.expectedState));
    }
  }
}

TEST_F(WindowProcedureTest, ModelStepsGoRoundTheTableInKeyOrder) {
  struct {
    const char* name;
    int startState;
    int steps;
    int expectedState;
  } const cases[] = {
      {"next from 1", 1, 1, 2},
      {"next from 9 is the plant, key 0", 9, 1, 0},
      {"next from 0 comes round to 1", 0, 1, 1},
      {"previous from 1 is 0", 1, -1, 0},
      {"two back from 2", 2, -2, 0},
      {"from an opened model, next is the first", -1, 1, 1},
      {"from an opened model, previous is the last", -1, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    modelState = c.startState;
    StepModel(c.steps);
    EXPECT_EQ(modelState, c.expectedState);
    EXPECT_EQ(displayModel->vertexCount, VerticesOfState(c.expectedState));
  }
}

TEST_F(WindowProcedureTest, DigitOfTheShownModelLoadsNothing) {
  modelState = 3;
  displayModel->vertexCount = 99;  // a reload would replace it
  Send(plat::kWmKeyDown, Digit(3));
  Release(Digit(3));
  EXPECT_EQ(modelState, 3);
  EXPECT_EQ(displayModel->vertexCount, 99);
}

// The state changes only after a load succeeds, so an error leaves it at 1 while the exception
// passes through the window procedure.
TEST_F(WindowProcedureTest, FailedSwitchEscapesAndKeepsTheState) {
  dir_.Remove("model/sphere.txt");
  Send(plat::kWmKeyDown, Digit(3));
  try {
    Release(Digit(3));
    FAIL() << "the load error must reach the caller";
  } catch (const FileIoError& e) {
    EXPECT_STREQ(e.what(), "File not found");
  }
  EXPECT_EQ(modelState, 1);
}

// A model file dropped onto the window goes into the plate; every digit key loads its own
// model afterwards, and a file that cannot be shown leaves the current model and says why.
struct DropCase {
  const char* name;
  const char* file;      // written into the directory under this name ("" : not written)
  const char* contents;
  bool shown;
  const char* boxText;   // the box's text, when one is shown
};

TEST_F(WindowProcedureTest, DroppedModelFileGoesIntoThePlate) {
  const DropCase cases[] = {
      {"a model text file", "mine.txt", "4 1 0 0 0 30 0 0 0 30 0 5 5 5 0 1 2", true, nullptr},
      {"upper-case extension", "MINE.TXT", "4 1 0 0 0 30 0 0 0 30 0 5 5 5 0 1 2", true, nullptr},
      {"a malformed model", "bad.txt", "3 1 0 0 zz",
       false, "Unable to show the model bad.txt: the file is damaged or cut short.\nInvalid numeric input."},
      {"a missing file", "", "", false, "Unable to show the model gone.txt: the file could not be read.\nFile not found."},
      // Counts of zero, or faces of zeros where the text was cut off: nothing to show.
      {"an empty model text", "empty.txt", "", false, "Unable to show the model empty.txt: the file is empty."},
      {"a cut-off model text", "cut.txt", "4 1 0 0 0 30 0", false,
       "Unable to show the model cut.txt: the file holds no triangles."},
      // Any other format goes to the model tool, which this case does not have.
      {"no model tool to import with", "boat.stl", "solid boat\n", false,
       "Unable to show the model boat.stl: the import could not be done.\nThe model tool is not there ("},
  };
  for (const DropCase& c : cases) {
    SCOPED_TRACE(c.name);
    fake::Reset();
    modelState = 4;
    model_->LoadFromFile("model\\teaport.txt");
    const int before = displayModel->vertexCount;
    std::string name = c.file[0] != '\0' ? c.file : "gone.txt";
    if (c.file[0] != '\0') dir_.Write(c.file, c.contents);
    fake::droppedFile = name;
    Send(plat::kWmDropFiles, 1);
    if (c.shown) {
      EXPECT_EQ(displayModel->vertexCount, 4);
      EXPECT_EQ(modelState, -1);
      EXPECT_TRUE(fake::boxes.empty());
      // Any digit, even the one of the state before, loads its own model again.
      Send(plat::kWmKeyDown, Digit(4));
      Release(Digit(4));
      EXPECT_EQ(modelState, 4);
      EXPECT_EQ(displayModel->vertexCount, VerticesOfState(4));
    } else {
      EXPECT_EQ(displayModel->vertexCount, before);
      EXPECT_EQ(modelState, 4);
      ASSERT_EQ(fake::boxes.size(), 1u);
      EXPECT_EQ(fake::boxes[0].title, "Vitrelle");
      EXPECT_EQ(fake::boxes[0].flags, 0x10u);
      EXPECT_EQ(fake::boxes[0].text.substr(0, std::string(c.boxText).size() - 1),
                std::string(c.boxText).substr(0, std::string(c.boxText).size() - 1));
    }
  }
  // A drop whose file was already taken, or a foreign wParam, changes nothing.
  fake::Reset();
  Send(plat::kWmDropFiles, 7);
  EXPECT_TRUE(fake::boxes.empty());
}

// Every key release flips the hologram while H is held, not just the release of H. Releasing W
// turns it from on to off, and releasing H then turns it on again; repeated key-downs flip
// nothing.
TEST_F(WindowProcedureTest, HologramAndHelpTogglesFlipOncePerRelease) {
  for (int i = 0; i < 5; ++i) Send(plat::kWmKeyDown, plat::kVkH);  // auto-repeat
  Release(plat::kVkH);
  EXPECT_TRUE(showHologram);
  EXPECT_FALSE(keys[plat::kVkH]);

  Send(plat::kWmKeyDown, plat::kVkH);
  Send(plat::kWmKeyDown, plat::kVkW);
  Release(plat::kVkW);  // any key released while H is held flips it
  EXPECT_FALSE(showHologram);
  Release(plat::kVkH);
  EXPECT_TRUE(showHologram);

  Send(plat::kWmKeyDown, plat::kVkF1);
  Release(plat::kVkF1);
  EXPECT_TRUE(helpShown);

  Send(plat::kWmKeyDown, plat::kVkH);
  Send(plat::kWmKeyDown, plat::kVkF1);
  // H is still marked from the message before, so this one release acts on both toggles.
  Release(plat::kVkF1);  // F1 released while H held: both flip
  EXPECT_FALSE(helpShown);
  EXPECT_FALSE(showHologram);
}

TEST_F(WindowProcedureTest, TimerSamplesTheFrameRate) {
  // Timer 1 doubles the count, 37 to 74.0, and starts it again from zero. Timer 2 touches neither
  // number.
  frameCount = 37;
  EXPECT_EQ(Send(plat::kWmTimer, 1), 0);
  EXPECT_DOUBLE_EQ(fps, 74.0);
  EXPECT_EQ(frameCount, 0);

  frameCount = 12;
  Send(plat::kWmTimer, 2);
  EXPECT_DOUBLE_EQ(fps, 74.0);
  EXPECT_EQ(frameCount, 12);
}

TEST_F(WindowProcedureTest, QuietMessagesChangeNothing) {
  camYaw = 10.0f;
  frameCount = 5;
  // These are answered with 0 and must not be handed on to default processing.
  for (std::uint32_t m : {plat::kWmMouseWheel, plat::kWmCreate}) {
    EXPECT_EQ(Send(m, 1, 1), 0);
  }
  EXPECT_EQ(camYaw, 10.0f);
  EXPECT_EQ(frameCount, 5);
  EXPECT_FALSE(fake::Called("DefaultWindowProc"));
}

TEST_F(WindowProcedureTest, SystemKeysAndOthersGoToDefaultProcessing) {
  for (std::uint32_t m : {plat::kWmSysKeyDown, plat::kWmSysKeyUp, plat::kWmMButtonDown, plat::kWmChar}) {
    // Cleared for each message, so that a call made for an earlier one cannot satisfy the check.
    fake::calls.clear();
    Send(m, plat::kVkH);
    EXPECT_TRUE(fake::Called("DefaultWindowProc")) << m;
  }
  EXPECT_FALSE(keys[plat::kVkH]);
  EXPECT_FALSE(showHologram);
}

TEST_F(WindowProcedureTest, MouseMoveTurnsAndWrapsOnce) {
  struct Case {
    float yaw;
    int x;
    float expected;
  };
  const Case cases[] = {
      {100.0f, 512 - 25, 102.0f}, {100.0f, 512 + 25, 98.0f}, {100.0f, 512 - 9, 100.0f},
      {100.0f, 512 + 9, 100.0f},  {358.0f, 512 - 50, 3.0f},  {2.0f, 512 + 50, 357.0f},
      {360.0f, 512, 360.0f},      {0.0f, 512, 0.0f},
  };
  lookCentred = true;  // the look has the pointer: moves turn
  for (const Case& c : cases) {
    camYaw = c.yaw;
    Send(plat::kWmMouseMove, 0, plat::MakeLParam(static_cast<unsigned>(c.x), 300));
    EXPECT_FLOAT_EQ(camYaw, c.expected) << "yaw " << c.yaw << " x " << c.x;
  }
}

TEST_F(WindowProcedureTest, MouseMoveBeforeTheLookHasThePointerTurnsNothing) {
  // The pointer's place at the start, or a move while another window had the focus.
  camYaw = 100.0f;
  Send(plat::kWmMouseMove, 0, plat::MakeLParam(512 - 250, 300));
  EXPECT_FLOAT_EQ(camYaw, 100.0f);
}

TEST_F(WindowProcedureTest, EveryButtonMessageRecapturesTheMouse) {
  for (std::uint32_t m : {plat::kWmLButtonDown, plat::kWmLButtonUp, plat::kWmRButtonDown, plat::kWmRButtonUp}) {
    fake::calls.clear();
    EXPECT_EQ(Send(m, 0, plat::MakeLParam(10, 20)), 0);
    // Stops the test here unless there are exactly two calls, since the next lines index both. The
    // order matters too: the old capture is released before the new one is taken.
    ASSERT_EQ(fake::calls.size(), 2u);
    EXPECT_EQ(fake::calls[0], "ReleaseMouse");
    EXPECT_EQ(fake::calls[1], "CaptureMouse");
  }
  // Empty slots are skipped.
  form_->OnMouseDown = {};
  form_->OnMouseUp = {};
  Send(plat::kWmLButtonDown, 0, plat::MakeLParam(1, 2));
  Send(plat::kWmRButtonUp, 0, plat::MakeLParam(1, 2));
}

// Closing only queues the quit message; the window must still exist when the loop ends, because
// ProgramMain tears it down afterwards.
TEST_F(WindowProcedureTest, CloseRequestPostsQuitWithoutDestroying) {
  EXPECT_EQ(Send(plat::kWmClose), 0);
  EXPECT_EQ(fake::quitCode, 0);
  EXPECT_FALSE(fake::Called("DestroyPopupWindow"));
  ASSERT_FALSE(fake::queue.empty());
  EXPECT_EQ(fake::queue.back().message, plat::kWmQuit);
}

// A height of 0 would make the aspect ratio a division by zero, so it is raised to 1 and the
// aspect becomes 640 / 1.
TEST_F(WindowProcedureTest, SizeSetsTheViewportWithHeightAtLeastOne) {
  // The fixture has no GL context, and both the resize and the queries below need a current one.
  OsMesaContext gl(64, 64);
  Send(plat::kWmSize, 0, plat::MakeLParam(640, 0));
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 640);
  EXPECT_EQ(viewport[3], 1);
  GLdouble projection[16];
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  // gluPerspective puts f / aspect in [0] and f in [5]: their ratio is the aspect.
  EXPECT_NEAR(projection[5] / projection[0], 640.0, 1e-3);
  GLint mode;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  // The projection is set in its own matrix mode, so the mode has to be switched back or later
  // model transforms would change the projection.
  EXPECT_EQ(mode, GL_MODELVIEW);
}

// The projection at a client size: a 4:3 window's is gluPerspective(45, 4/3) itself; a
// wider one keeps the 45 degrees upright; a narrower one (a phone upright) keeps the 4:3
// window's width of view and sees more above and below.
TEST_F(WindowProcedureTest, ProjectionKeepsAtLeastTheWindowsWidthOfView) {
  OsMesaContext gl(64, 64);
  const auto projectionAt = [this](int w, int h) {
    Send(plat::kWmSize, 0, plat::MakeLParam(static_cast<unsigned>(w), static_cast<unsigned>(h)));
    std::array<GLdouble, 16> m{};
    glGetDoublev(GL_PROJECTION_MATRIX, m.data());
    return m;
  };
  const auto perspective = [](double fovY, double aspect) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(fovY, aspect, 1.0, 100.0);
    std::array<GLdouble, 16> m{};
    glGetDoublev(GL_PROJECTION_MATRIX, m.data());
    glMatrixMode(GL_MODELVIEW);
    return m;
  };
  EXPECT_EQ(projectionAt(1024, 768), perspective(45.0, 4.0 / 3.0)) << "a 4:3 window's projection changed";
  EXPECT_EQ(projectionAt(800, 600), perspective(45.0, 800.0 / 600.0));
  EXPECT_EQ(projectionAt(1600, 900), perspective(45.0, 1600.0 / 900.0));
  const std::array<GLdouble, 16> window = perspective(45.0, 4.0 / 3.0);
  struct {
    int w, h;
  } const narrow[] = {{390, 844}, {320, 568}, {820, 1180}, {1000, 768}, {1, 300}};
  for (const auto& c : narrow) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    const std::array<GLdouble, 16> m = projectionAt(c.w, c.h);
    // [0] is 1 / tan of half the horizontal field: the window's exactly.
    EXPECT_NEAR(m[0], window[0], 1e-6);  // GL keeps its matrices in Singles
    EXPECT_NEAR(m[5] / m[0] / (double(c.w) / c.h), 1.0, 1e-6) << "the aspect";
    EXPECT_NEAR(HorizontalFieldOfView(c.w, c.h), HorizontalFieldOfView(1024, 768), 1e-9);
    EXPECT_GT(VerticalFieldOfView(c.w, c.h), 45.0);
  }
  EXPECT_NEAR(HorizontalFieldOfView(1024, 768), 2.0 * std::atan(std::tan(22.5 * M_PI / 180.0) * 4.0 / 3.0) * 180.0 / M_PI,
              1e-9);
}

}  // namespace
