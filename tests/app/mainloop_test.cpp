// The program body and the loop against the scripted platform: idle-frame order, mouse
// look with truncating division, pitch clamp, Escape, quit, and the unhandled-error box.
#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "app/mainform.h"
#include "app/mainloop.h"
#include "app/winproc.h"
#include "assets/Alltypes.h"
#include "platform/null/offscreen.h"
#include "support/fake_platform.h"
#include "support/temp_dir.h"

namespace {

class MainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedState();
    fake::Reset();
    form_ = std::make_unique<Tmainform>();
    form_->Width = 1024;
    form_->Height = 768;
    mainform = form_.get();
    hudWidth = 1024;
    hudHeight = 768;
    plat::RegisterWindowClass("OpenGL", WindowProcedure, plat::ModuleInstance());
    // Empty models: the frames drawn here show the room only.
    displayModel = &models_[0];
    plantModel = &models_[1];
    glassBoxModel = &models_[2];
    // The look is running: the window has the focus and the cursor was put at the fixed
    // point by an earlier frame.
    lookPointerIn = lookCentred = true;
  }
  void TearDown() override {
    mainform = nullptr;
    displayModel = plantModel = glassBoxModel = nullptr;
  }

  Tmodel models_[3];
  OsMesaContext gl_{32, 32};
  std::unique_ptr<Tmainform> form_;
};

TEST_F(MainLoopTest, IdleFrameCountsDrawsPresentsAndRecentres) {
  fake::cursorX = 700;
  fake::cursorY = 100;
  EXPECT_FALSE(RunIdleFrame());
  EXPECT_EQ(frameCount, 1);
  EXPECT_TRUE(fake::Called("SwapWindowBuffers"));
  EXPECT_EQ(fake::cursorX, 512);
  EXPECT_EQ(fake::cursorY, 384);
}

// The offset is divided by 20 and yaw takes the negated quotient: -39 gives -1 and a turn of +1,
// where rounding down would have given -2. Offsets below 20 either way turn nothing.
TEST_F(MainLoopTest, MouseLookTruncatesTowardZero) {
  struct Case {
    int dx, dy;  // cursor offset from the fixed point
    float yawTurn, pitchTurn;
  };
  const Case cases[] = {
      {-39, 39, 1.0f, 1.0f},   {39, -39, -1.0f, -1.0f}, {40, -40, -2.0f, -2.0f},
      {-19, 19, 0.0f, 0.0f},   {-20, 20, 1.0f, 1.0f},   {0, 0, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    // The frame adds to both angles, so each case starts them afresh.
    camYaw = 100.0f;
    camPitch = 0.0f;
    fake::cursorX = 512 + c.dx;
    fake::cursorY = 384 + c.dy;
    RunIdleFrame();
    EXPECT_FLOAT_EQ(camYaw, 100.0f + c.yawTurn) << c.dx;
    EXPECT_FLOAT_EQ(camPitch, c.pitchTurn) << c.dy;
  }
}

// The fixed point is half the form's size in whole pixels: 1023 / 2 = 511 and 767 / 2 = 383.
TEST_F(MainLoopTest, OddWidthHalvesDown) {
  form_->Width = 1023;
  form_->Height = 767;
  RunIdleFrame();
  EXPECT_EQ(fake::cursorX, 511);
  EXPECT_EQ(fake::cursorY, 383);
}

// The clamp comes after the turn: 58 + 80 / 20 = 62 becomes 60, and -59 - 2 = -61 becomes -60. A
// pitch already on the limit stays there.
TEST_F(MainLoopTest, PitchIsClampedToSixtyDegrees) {
  struct Case {
    float start;
    int dy;
    float expected;
  };
  const Case cases[] = {{59.0f, 20, 60.0f}, {58.0f, 80, 60.0f}, {60.0f, 0, 60.0f},
                        {-59.0f, -40, -60.0f}, {-60.0f, 0, -60.0f}};
  for (const Case& c : cases) {
    camPitch = c.start;
    fake::cursorX = 512;
    fake::cursorY = 384 + c.dy;
    RunIdleFrame();
    EXPECT_FLOAT_EQ(camPitch, c.expected) << c.start << " + " << c.dy;
  }
}

// The hand in a frame: its look after the mouse's (one turn on the other), its walk
// after the keys'; the looks are used once, the walk holds from frame to frame.
TEST_F(MainLoopTest, HandLooksAfterTheMouseAndWalksAfterTheKeys) {
  fps = 15.0;
  camYaw = 10.0f;
  fake::cursorX = 512 - 40;  // the mouse turns 2 left
  fake::cursorY = 384;
  fake::hand.turnLeft = 0.5f;
  fake::hand.tiltDown = 70.0f;  // past the bound the mouse keeps too
  fake::hand.walkForward = 0.5f;
  keys[plat::kVkW] = true;
  EXPECT_FALSE(RunIdleFrame());
  EXPECT_FLOAT_EQ(camYaw, 12.5f);
  EXPECT_FLOAT_EQ(camPitch, 60.0f);
  const double rad = 12.5 * M_PI / 180.0;
  EXPECT_NEAR(camX, -1.5 * std::sin(rad), 1e-5);
  EXPECT_NEAR(camZ, -1.5 * std::cos(rad), 1e-5);
  keys[plat::kVkW] = false;
  RunIdleFrame();
  EXPECT_FLOAT_EQ(camYaw, 12.5f) << "a look is used once";
  EXPECT_NEAR(camX, -2.0 * std::sin(rad), 1e-5) << "the walk holds";
}

// With Escape held the frame is still drawn and presented, and true tells the loop to stop. Yaw
// goes from 10 to 12, as the offset of -40 gives two degrees.
TEST_F(MainLoopTest, EscapeEndsAfterTheFrameWithoutWalking) {
  keys[plat::kVkEscape] = true;
  keys[plat::kVkW] = true;  // W would walk
  camX = 1.0f;
  camZ = 1.0f;
  fake::cursorX = 512 - 40;
  fake::cursorY = 384;
  camYaw = 10.0f;
  EXPECT_TRUE(RunIdleFrame());
  EXPECT_TRUE(fake::Called("SwapWindowBuffers"));
  EXPECT_FLOAT_EQ(camYaw, 12.0f);  // the mouse look still applies
  EXPECT_FLOAT_EQ(camX, 1.0f);
  EXPECT_FLOAT_EQ(camZ, 1.0f);
}

TEST_F(MainLoopTest, TheLookTakesThePointerOnlyWithTheFocusAndStartsFromItsOwnPoint) {
  // Frame by frame: what the platform answers, where the cursor is before the frame, and
  // what the frame must do. The fixed point is (512, 384); cursor (0, 0) is far from it.
  struct Step {
    const char* what;
    bool focused, pointerOver;
    int x, y;
    bool puts;  // the cursor goes to the fixed point
    float yaw, pitch;
  };
  const Step steps[] = {
      {"windowed, the pointer outside at the start", true, false, 0, 0, false, 100.0f, 0.0f},
      {"the pointer comes in: the first look turns nothing", true, true, 300, 200, true, 100.0f, 0.0f},
      {"a move from the fixed point turns", true, true, 512 - 40, 384 + 20, true, 102.0f, 1.0f},
      {"the pointer left the window with the focus: the look goes on", true, false, 512 - 40, 384, true, 104.0f, 1.0f},
      {"the focus goes: the pointer is left where it is", false, true, 900, 700, false, 104.0f, 1.0f},
      {"still without the focus", false, true, 0, 0, false, 104.0f, 1.0f},
      {"the focus is back, the pointer elsewhere", true, false, 900, 700, false, 104.0f, 1.0f},
      {"it comes in: the first look again turns nothing", true, true, 10, 10, true, 104.0f, 1.0f},
      {"then turns as before", true, true, 512 + 20, 384, true, 103.0f, 1.0f},
  };
  lookPointerIn = lookCentred = false;  // a run's first frame
  camYaw = 100.0f;
  for (const Step& s : steps) {
    fake::focused = s.focused;
    fake::pointerOver = s.pointerOver;
    fake::cursorX = s.x;
    fake::cursorY = s.y;
    const int puts = fake::cursorPuts;
    RunIdleFrame();
    EXPECT_EQ(fake::cursorPuts - puts, s.puts ? 1 : 0) << s.what;
    if (s.puts) {
      EXPECT_EQ(fake::cursorX, 512) << s.what;
      EXPECT_EQ(fake::cursorY, 384) << s.what;
    } else {
      EXPECT_EQ(fake::cursorX, s.x) << s.what;
    }
    EXPECT_FLOAT_EQ(camYaw, s.yaw) << s.what;
    EXPECT_FLOAT_EQ(camPitch, s.pitch) << s.what;
  }
}

TEST_F(MainLoopTest, FirstLookTurnsNeitherByTheFrameNorByTheMouseMovesBeforeIt) {
  // The window appears under a pointer 128 pixels right of and below its centre: the
  // move the platform reports for that, and the first frame, leave the start view.
  lookPointerIn = lookCentred = false;
  camYaw = 3.6f;
  fake::cursorX = 640;
  fake::cursorY = 512;
  fake::Post(plat::kWmMouseMove, 0, plat::MakeLParam(640, 512));
  fake::Post(plat::kWmKeyDown, plat::kVkEscape);
  RunMainLoop();
  EXPECT_FLOAT_EQ(camYaw, 3.6f);
  EXPECT_FLOAT_EQ(camPitch, 0.0f);
  EXPECT_EQ(fake::cursorX, 512);
  EXPECT_EQ(fake::cursorY, 384);
}

TEST_F(MainLoopTest, AWindowThatCannotBeSeenWaitsForMessagesBetweenRareFrames) {
  // Messages keep coming while the window is unseen: each is handled at once, but no
  // second frame comes before a quarter of a second has passed since the first.
  fake::canBeSeen = false;
  fake::waitScript = [] {
    if (fake::waits.size() < 20)
      fake::Post(plat::kWmKeyDown, plat::kVkW);
    else
      fake::Post(plat::kWmQuit);
  };
  RunMainLoop();
  EXPECT_EQ(frameCount, 1);
  ASSERT_EQ(fake::waits.size(), 20u);
  for (std::uint32_t ms : fake::waits) {
    EXPECT_GT(ms, 0u);
    EXPECT_LE(ms, 250u);
  }
  EXPECT_TRUE(keys[plat::kVkW]);  // what came during the waits was dispatched
}

TEST_F(MainLoopTest, WaitingQuitEndsTheLoopBeforeAnyFrame) {
  fake::Post(plat::kWmKeyDown, plat::kVkW);
  fake::Post(plat::kWmQuit);
  fake::Post(plat::kWmKeyDown, plat::kVkA);
  RunMainLoop();
  EXPECT_FALSE(fake::Called("SwapWindowBuffers"));
  EXPECT_EQ(frameCount, 0);
  EXPECT_TRUE(keys[plat::kVkW]);   // messages before the quit were dispatched
  EXPECT_FALSE(keys[plat::kVkA]);  // none after it
}

// No quit is posted, so it is Escape, held after the third message, that makes the first frame end
// the loop.
TEST_F(MainLoopTest, EveryWaitingMessageComesBeforeTheNextFrame) {
  fake::Post(plat::kWmKeyDown, plat::kVkEscape);
  fake::Post(plat::kWmKeyUp, plat::kVkEscape);
  fake::Post(plat::kWmKeyDown, plat::kVkEscape);  // held when the queue runs dry
  RunMainLoop();
  EXPECT_EQ(frameCount, 1);
}

TEST(UnhandledErrorText, FormatsKindModuleAddressAndMessage) {
  struct Case {
    const char* message;
    const char* expected;
  };
  // A point is added unless the message already ends with one, so an empty message leaves a lone
  // point. The address is padded to eight hexadecimal digits.
  const Case cases[] = {
      {"File not found", "Exception FileIoError in module vitrelle at 0040A1B2.\nFile not found.\n"},
      {"Ends with a point.", "Exception FileIoError in module vitrelle at 0040A1B2.\nEnds with a point.\n"},
      {"", "Exception FileIoError in module vitrelle at 0040A1B2.\n.\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UnhandledErrorText("FileIoError", "vitrelle", 0x40A1B2, c.message), c.expected);
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedState();
    fake::Reset();
    // Windowed mode is why the close test expects no RestoreDisplayMode call.
    dir_.Write("config.ini", "[MAIN]\nfulscreen=0\nwidth=64\nheight=48\n");
    WriteAllModels(dir_);
  }
  void TearDown() override { fake::glContext.reset(); }
  TempCurrentDir dir_;
};

TEST_F(ProgramTest, CloseRequestEndsWithZeroAndTearsDown) {
  fake::Post(plat::kWmClose);
  EXPECT_EQ(ProgramMain(), 0);
  EXPECT_TRUE(fake::boxes.empty());
  for (const char* step : {"MakeGlContextCurrent(none)", "DeleteGlContext", "ReleaseWindowDeviceContext",
                           "DestroyPopupWindow", "UnregisterWindowClass"})
    EXPECT_TRUE(fake::Called(step)) << step;
  EXPECT_FALSE(fake::Called("RestoreDisplayMode"));
  EXPECT_EQ(fake::cursorCount, 0);  // hidden once before the loop, shown once after
}

TEST_F(ProgramTest, MissingModelShowsApplicationErrorAndEndsWithOne) {
  dir_.Remove("model/box.txt");
  EXPECT_EQ(ProgramMain(), 1);
  ASSERT_EQ(fake::boxes.size(), 1u);
  const fake::Box& box = fake::boxes[0];
  EXPECT_EQ(box.title, "Application Error");
  EXPECT_EQ(box.flags, 0x2010u);
  // The module name and address are left out of the comparison; only the start and the end of the
  // text are fixed.
  EXPECT_EQ(box.text.rfind("Exception FileIoError in module ", 0), 0u) << box.text;
  const std::string tail = "\nFile not found.\n";
  ASSERT_GE(box.text.size(), tail.size());
  EXPECT_EQ(box.text.substr(box.text.size() - tail.size()), tail);
  EXPECT_FALSE(fake::Called("SwapWindowBuffers"));
}

// Started in a folder without its data (and none beside the test program), with or without
// a model file: one box names the folder and the file looked for, before any window or
// display mode, and the program ends with 1. A model folder without the start model is
// data all the same: its load fails with the usual Application Error.
TEST_F(ProgramTest, NoDataAnywhereIsOneBoxThatSaysWhere) {
  struct Case {
    const char* name;
    const char* remove;  // what of the data goes
    std::string file;
  };
  const Case cases[] = {
      {"no model folder", "model", ""},
      {"started with a model file", "model", "boat.obj"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempCurrentDir dir;
    dir.Write("config.ini", "[MAIN]\nfulscreen=1\n");
    WriteAllModels(dir);
    std::filesystem::remove_all(dir.path() / c.remove);
    fake::Reset();
    EXPECT_EQ(ProgramMain(c.file), 1);
    ASSERT_EQ(fake::boxes.size(), 1u);
    const fake::Box& box = fake::boxes[0];
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.flags, plat::kMbOkIconError);
    EXPECT_NE(box.text.find("model/teaport.txt in " + std::filesystem::current_path().string() + ","),
              std::string::npos) << box.text;
    const std::string self = plat::ModuleFileName();
    EXPECT_NE(box.text.find("beside the program in " + self.substr(0, self.rfind('/')) + "."), std::string::npos)
        << box.text;
    EXPECT_FALSE(fake::Called("SwitchDisplayMode"));
    EXPECT_FALSE(fake::Called("RegisterWindowClass"));
  }
}

TEST_F(ProgramTest, AModelFolderWithoutTheStartModelIsTheLoadsError) {
  dir_.Remove("model/teaport.txt");
  EXPECT_EQ(ProgramMain(), 1);
  ASSERT_EQ(fake::boxes.size(), 1u);
  EXPECT_EQ(fake::boxes[0].title, "Application Error");
  EXPECT_NE(fake::boxes[0].text.find("\nFile not found.\n"), std::string::npos) << fake::boxes[0].text;
}

TEST_F(ProgramTest, FailedSwitchAtAKeyEndsWithOne) {
  // The last index of the only face is no number, so the load started by the key release throws,
  // and the error has to travel through the loop to ProgramMain.
  dir_.Write("model/sphere.txt", "3 1 0 0 0 1 0 0 0 1 0 0 1 zz");
  fake::Post(plat::kWmKeyDown, plat::kVkDigit0 + 3);
  fake::Post(plat::kWmKeyUp, plat::kVkDigit0 + 3);
  EXPECT_EQ(ProgramMain(), 1);
  ASSERT_EQ(fake::boxes.size(), 1u);
  EXPECT_NE(fake::boxes[0].text.find("Invalid numeric input."), std::string::npos) << fake::boxes[0].text;
}

// The waiting key message must stay undispatched and the cursor must not be hidden, which shows
// that the loop was not reached.
TEST_F(ProgramTest, FailedCreationNeverEntersTheLoop) {
  fake::failAt = "CreateGlContext";
  fake::Post(plat::kWmKeyDown, plat::kVkW);
  EXPECT_EQ(ProgramMain(), 1);
  EXPECT_FALSE(fake::Called("SwapWindowBuffers"));
  EXPECT_FALSE(keys[plat::kVkW]);
  EXPECT_FALSE(fake::Called("ShowCursor(false)"));
}

}  // namespace
