// The rendering window's creation and teardown against the scripted platform: the
// settings reach the window and pixel format, each failing step tears down first and
// then reports, and the teardown reports its own failures in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "app/mainform.h"
#include "assets/Alltypes.h"
#include "support/fake_platform.h"
#include "support/temp_dir.h"

namespace {

// Each test starts from reset shared state, a reset scripted platform and a directory holding the
// models but no config.ini. A test that wants other settings must write that file before
// CreateRenderWindow, because the values are read during creation.
class CreateRenderWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedState();
    fake::Reset();
    WriteAllModels(dir_);
    form_ = std::make_unique<Tmainform>();
    // The global has to name the same form the test calls, and TearDown clears it before form_ is
    // destroyed, so it doesn't outlive the object.
    mainform = form_.get();
  }
  void TearDown() override {
    fake::glContext.reset();
    mainform = nullptr;
  }
  // Returns the messages in the order they were shown, checking the title and flags of each box on
  // the way. Comparing the whole vector therefore also proves that no extra box appeared.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const fake::Box& b : fake::boxes) {
      texts.push_back(b.text);
      EXPECT_EQ(b.title, "Error");
      EXPECT_EQ(b.flags, 0x10u);
    }
    return texts;
  }
  // Members are destroyed in reverse order, so the form goes before the directory its files were
  // written to.
  TempCurrentDir dir_;
  std::unique_ptr<Tmainform> form_;
};

TEST_F(CreateRenderWindowTest, NoSettingsFileMeansFullScreenDefaults) {
  ASSERT_TRUE(form_->CreateRenderWindow());
  EXPECT_EQ(form_->Width, 1024);
  EXPECT_EQ(form_->Height, 768);
  EXPECT_EQ(form_->PixelDepth, 32);
  EXPECT_EQ(form_->Frequency, 85);
  EXPECT_STREQ(form_->Caption, "Project: Vitrelle");
  EXPECT_TRUE(fake::Called("SwitchDisplayMode"));
  EXPECT_EQ(fake::lastExStyle, 0x40000u);
  // The count starts at 0 and one hide takes it to -1; a window leaves it at 0.
  EXPECT_EQ(fake::cursorCount, -1);
  EXPECT_EQ(fake::lastPixelFormat.colorBits, 32);
  EXPECT_EQ(fake::lastPixelFormat.depthBits, 32);
  EXPECT_EQ(fake::lastPixelFormat.stencilBits, 1);
  EXPECT_TRUE(fake::lastPixelFormat.doubleBuffer);
  EXPECT_TRUE(fake::boxes.empty());
}

TEST_F(CreateRenderWindowTest, WindowedSettingsPlaceThePopup) {
  // Section and key are matched whatever their case, and numbers may be decimal, 0x hex or $ hex:
  // 0x280 is 640 and $118 is 280.
  dir_.Write("config.ini", "[main]\nFULSCREEN=0\nwidth=0x280\nheight=480\nleft=10\ntop=-5\npixeldepth=288\n"
                           "depthbits=$118\n");
  ASSERT_TRUE(form_->CreateRenderWindow());
  EXPECT_FALSE(fake::Called("SwitchDisplayMode"));
  EXPECT_EQ(fake::lastExStyle, 0x40100u);
  EXPECT_EQ(fake::cursorCount, 0);
  EXPECT_EQ(fake::windowX, 10);
  EXPECT_EQ(fake::windowY, -5);
  EXPECT_EQ(fake::windowWidth, 640);
  EXPECT_EQ(fake::windowHeight, 480);
  // The HUD space is the configured size, handed down to the font with the window.
  EXPECT_EQ(hudWidth, 640);
  EXPECT_EQ(hudHeight, 480);
  EXPECT_EQ(form_->PixelDepth, 288);
  // 288 - 256 = 32, while the form itself keeps the full 288 checked above.
  EXPECT_EQ(fake::lastPixelFormat.colorBits, 32);  // low 8 bits
  // 280 - 256 = 24, cut to 8 bits in the same way.
  EXPECT_EQ(fake::lastPixelFormat.depthBits, 24);
  // The scene is set up: the teapot file is loaded and the camera stands at its start.
  EXPECT_EQ(displayModel->vertexCount, 3);
  EXPECT_FLOAT_EQ(camX, 1.4f);
  EXPECT_FLOAT_EQ(camZ, 7.0f);
  EXPECT_FLOAT_EQ(camYaw, 3.6f);
  EXPECT_FLOAT_EQ(plantModel->scale, 10.0f);
  EXPECT_FLOAT_EQ(glassBoxModel->scale, 2.0f);
  EXPECT_FLOAT_EQ(displayModel->scale, 30.0f);
}

// The switch asks the configured rate first; anything but success is asked once more at
// the display's own rate; only a second refusal gives the message and a window.
struct SwitchCase {
  const char* name;
  std::vector<std::int32_t> results;  // per call, the last repeating
  // A second entry of 0 stands for the display's own rate; a single entry means that the first
  // answer was accepted.
  std::vector<int> ratesAsked;
  bool fullScreen;
};

TEST_F(CreateRenderWindowTest, RefusedModeIsAskedAgainAtTheDisplaysRate) {
  const SwitchCase cases[] = {
      {"the asked rate is there", {0}, {85}, true},
      {"rejected at 85 Hz, there at the display's rate", {-2, 0}, {85, 0}, true},
      {"failed at 85 Hz, there at the display's rate", {-1, 0}, {85, 0}, true},
      {"rejected at both rates", {-2}, {85, 0}, false},
      {"failed at both rates", {-1}, {85, 0}, false},
      {"bad mode, then failed", {-2, -1}, {85, 0}, false},
  };
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases run inside one test, so the fixture is taken down and set up by hand. Otherwise
    // the form, the recorded calls and the boxes of one case would carry over into the next.
    TearDown();
    SetUp();
    // Must follow SetUp, whose fake::Reset starts the script afresh. With {-2} both calls get -2;
    // with {-2, 0} the second succeeds.
    fake::displaySwitchResults = c.results;
    // Creation succeeds even when both rates are refused, since the fallback is a window and not a
    // failure.
    ASSERT_TRUE(form_->CreateRenderWindow());
    EXPECT_EQ(fake::displaySwitchRates, c.ratesAsked);
    if (c.fullScreen) {
      EXPECT_TRUE(fake::boxes.empty());
      EXPECT_EQ(fake::lastExStyle, 0x40000u);
      EXPECT_EQ(fake::cursorCount, -1);
    } else {
      EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Unable to switch to fullscreen!"});
      EXPECT_EQ(fake::lastExStyle, 0x40100u);
      EXPECT_EQ(fake::cursorCount, 0);
    }
  }
}

TEST_F(CreateRenderWindowTest, AConfiguredRateOfZeroIsAskedOnce) {
  dir_.Write("config.ini", "[MAIN]\nfrequency=0\n");
  // The configured 0 already is the display's own rate, so a second request would only repeat the
  // first. One refusal is enough for the message.
  fake::displaySwitchResults = {-2};
  ASSERT_TRUE(form_->CreateRenderWindow());
  EXPECT_EQ(fake::displaySwitchRates, std::vector<int>{0});
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Unable to switch to fullscreen!"});
}

struct FailureCase {
  const char* failAt;
  const char* message;
  // The lists grow with the step reached, newest resource released first. The context is deleted
  // only once it exists, so a failing CreateGlContext has no DeleteGlContext here.
  std::vector<std::string> teardown;  // window-system calls after the failing one, in order
};

TEST_F(CreateRenderWindowTest, EachFailingStepTearsDownThenReports) {
  const FailureCase cases[] = {
      {"RegisterWindowClass", "Failed to register the window class!", {}},
      {"CreatePopupWindow", "Unable to create window!", {"UnregisterWindowClass"}},
      {"GetWindowDeviceContext",
       "Unable to get a device context!",
       {"DestroyPopupWindow", "UnregisterWindowClass"}},
      {"ChoosePixelFormatFor",
       "Unable to find a suitable pixel format",
       {"ReleaseWindowDeviceContext", "DestroyPopupWindow", "UnregisterWindowClass"}},
      {"SetPixelFormatOf",
       "Unable to set the pixel format",
       {"ReleaseWindowDeviceContext", "DestroyPopupWindow", "UnregisterWindowClass"}},
      {"CreateGlContext",
       "Unable to create an OpenGL rendering context",
       {"ReleaseWindowDeviceContext", "DestroyPopupWindow", "UnregisterWindowClass"}},
      {"MakeGlContextCurrent",
       "Unable to activate OpenGL rendering context",
       {"MakeGlContextCurrent(none)", "DeleteGlContext", "ReleaseWindowDeviceContext", "DestroyPopupWindow",
        "UnregisterWindowClass"}},
  };
  // Windowed, so that no display mode or cursor calls mix into the expected teardown lists.
  dir_.Write("config.ini", "[MAIN]\nfulscreen=0\n");
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.failAt);
    ResetSharedState();
    fake::Reset();
    fake::failAt = c.failAt;
    Tmainform form;
    mainform = &form;
    EXPECT_FALSE(form.CreateRenderWindow());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.message});
    // The names must match exactly, so the later "MakeGlContextCurrent(none)" isn't taken for the
    // failing call.
    auto failed = std::find(fake::calls.begin(), fake::calls.end(), c.failAt);
    ASSERT_NE(failed, fake::calls.end());
    std::vector<std::string> after(failed + 1, fake::calls.end());
    // Guards pop_back, which is undefined on an empty vector. The box being the last call is what
    // shows that the teardown came before the report.
    ASSERT_FALSE(after.empty());
    after.pop_back();  // the message box itself
    EXPECT_EQ(after, c.teardown);
    EXPECT_FALSE(fake::Called("StartTimer"));
  }
}

TEST_F(CreateRenderWindowTest, FullScreenFailureRestoresTheModeFirst) {
  fake::failAt = "GetWindowDeviceContext";
  EXPECT_FALSE(form_->CreateRenderWindow());
  auto restore = std::find(fake::calls.begin(), fake::calls.end(), "RestoreDisplayMode");
  ASSERT_NE(restore, fake::calls.end());
  // Compares neighbouring entries: the cursor is shown directly after the mode is restored,
  // bringing its count from -1 back to 0.
  EXPECT_EQ(*(restore + 1), "ShowCursor(true)");
  EXPECT_EQ(fake::cursorCount, 0);
}

TEST_F(CreateRenderWindowTest, TeardownReportsAFailedStepAndClearsOnlyItsHandle) {
  ASSERT_TRUE(form_->CreateRenderWindow());
  fake::boxes.clear();
  // Set only after creation has succeeded, so that the failure falls in the teardown.
  fake::failAt = "ReleaseWindowDeviceContext";
  // Creation was full screen here, yet with false the display mode is left as it is, as the last
  // check shows.
  form_->DestroyRenderWindow(false);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Release of device context failed!"});
  EXPECT_EQ(hDC, 0u);
  EXPECT_NE(hWnd, 0u);  // released successfully, so it keeps its value
  EXPECT_FALSE(fake::Called("RestoreDisplayMode"));
}

}  // namespace
