// Game controllers: the shared stick and button rules on their own (dead zones, the look
// over time, presses once), then the Linux backend with SDL's virtual joystick as the pad:
// walk, look, each button, a pad plugged in mid-run and pulled out. No display is needed.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/sdl/state.h"
#include "platform/shared/pads.h"

namespace {

using plat::shared::PadReading;

TEST(PadRules, StickPastItsDeadZoneGrowsFromZeroToFull) {
  struct {
    float x, y, zone;
    float outX, outY;
  } const cases[] = {
      {0.0f, 0.2f, 0.25f, 0.0f, 0.0f},        // inside the zone
      {0.15f, 0.2f, 0.25f, 0.0f, 0.0f},       // on its edge (length 0.25)
      {0.0f, 1.0f, 0.25f, 0.0f, 1.0f},        // full
      {0.0f, -0.625f, 0.25f, 0.0f, -0.5f},    // half-way past the zone is half
      {0.6f, 0.8f, 0.2f, 0.6f, 0.8f},         // a full diagonal keeps its direction
      {1.0f, 1.0f, 0.2f, 0.70710677f, 0.70710677f},  // a square pad's corner: at most 1
      {-3.0f, 0.0f, 0.2f, -1.0f, 0.0f},       // out of range counts as full
      {NAN, 0.5f, 0.2f, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " zone " << c.zone);
    float x = 9, y = 9;
    plat::shared::StickPastDeadZone(c.x, c.y, c.zone, x, y);
    EXPECT_NEAR(x, c.outX, 1e-6);
    EXPECT_NEAR(y, c.outY, 1e-6);
  }
}

TEST(PadRules, SticksWalkAndLookButtonsPressOnce) {
  plat::shared::PadMemory memory;
  plat::AnalogInput hand;
  int keys[8];
  int count = 0;
  PadReading r;
  r.leftX = 0.6f;   // no zone: forward and right, a full push
  r.leftY = 0.8f;
  r.rightX = 0.8f;  // turn right and look down
  r.rightY = -0.6f;
  r.buttons = plat::shared::kPadSouth;  // held when the pad came: not a press
  plat::shared::AddPadReading(r, {}, 0.05, memory, hand, keys, count);
  EXPECT_FLOAT_EQ(hand.walkForward, 0.8f);
  EXPECT_FLOAT_EQ(hand.walkRight, 0.6f);
  EXPECT_NEAR(hand.turnLeft, -0.8 * 150.0 * 0.05, 1e-5);
  EXPECT_NEAR(hand.tiltDown, 0.6 * 150.0 * 0.05, 1e-5);
  EXPECT_EQ(count, 0);

  // Each button's press, once while held; A let go and pressed again counts.
  struct {
    std::uint32_t buttons;
    std::vector<int> keys;
    int steps;
  } const presses[] = {
      {plat::shared::kPadSouth, {}, 0},
      {0, {}, 0},
      {plat::shared::kPadSouth | plat::shared::kPadStart, {plat::kVkH, plat::kVkF1}, 0},
      {plat::shared::kPadSouth | plat::shared::kPadStart | plat::shared::kPadNorth, {plat::kVkF12}, 0},
      {plat::shared::kPadRightShoulder, {}, 1},
      {plat::shared::kPadRightShoulder, {}, 0},
      {plat::shared::kPadLeftShoulder, {}, -1},
      {plat::shared::kPadLeftShoulder | plat::shared::kPadRightShoulder, {}, 1},
  };
  for (const auto& p : presses) {
    SCOPED_TRACE(p.buttons);
    plat::AnalogInput h;
    PadReading b;
    b.buttons = p.buttons;
    count = 0;
    plat::shared::AddPadReading(b, {}, 0.0, memory, h, keys, count);
    EXPECT_EQ(std::vector<int>(keys, keys + count), p.keys);
    EXPECT_EQ(h.modelStep, p.steps);
  }
}

TEST(PadRules, TwoPadsAddUpWithinFullAndAStallTurnsNoMoreThanItsCap) {
  plat::shared::PadMemory a, b;
  plat::AnalogInput hand;
  int keys[8];
  int count = 0;
  PadReading r;
  r.leftY = 0.75f;
  plat::shared::AddPadReading(r, {}, 0.0, a, hand, keys, count);
  plat::shared::AddPadReading(r, {}, 0.0, b, hand, keys, count);
  EXPECT_FLOAT_EQ(hand.walkForward, 1.0f);
  EXPECT_DOUBLE_EQ(plat::shared::PadSeconds(1000, 1016), 0.016);
  EXPECT_DOUBLE_EQ(plat::shared::PadSeconds(1000, 9000), plat::shared::kPadLongestGap);
  EXPECT_DOUBLE_EQ(plat::shared::PadSeconds(0xFFFFFFF0u, 4), 0.02);  // the clock wrapped
}

// The Linux backend with SDL's virtual joystick, a pad of the game controller kind.
class SdlPads : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    plat::sdl::ResetMessageState();
    plat::sdl::Get().sdlReady = true;  // its clock runs
    Take();                            // whatever the last case left is let go
  }
  void TearDown() override {
    Unplug();
    Take();
    plat::sdl::Get().sdlReady = false;
    SDL_Quit();
  }

  void Plug() {
    index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                       SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index_, 0) << SDL_GetError();
    joystick_ = SDL_JoystickOpen(index_);
    ASSERT_NE(joystick_, nullptr) << SDL_GetError();
    SDL_PumpEvents();
  }
  void Unplug() {
    if (joystick_ == nullptr) return;
    SDL_JoystickClose(joystick_);
    SDL_JoystickDetachVirtual(index_);
    joystick_ = nullptr;
    SDL_PumpEvents();
  }
  void Axis(SDL_GameControllerAxis axis, Sint16 value) {
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(joystick_, axis, value), 0) << SDL_GetError();
  }
  void Button(SDL_GameControllerButton button, bool down) {
    ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick_, button, down ? 1 : 0), 0) << SDL_GetError();
  }
  static plat::AnalogInput Take() {
    SDL_PumpEvents();
    plat::AnalogInput hand;
    plat::TakeAnalogInput(hand);
    return hand;
  }
  // The key messages waiting, as (message, key).
  static std::vector<std::pair<std::uint32_t, plat::WParam>> Keys() {
    std::vector<std::pair<std::uint32_t, plat::WParam>> got;
    plat::Message m;
    while (plat::sdl::TakeNextMessage(m))
      if (m.message == plat::kWmKeyDown || m.message == plat::kWmKeyUp) got.emplace_back(m.message, m.wParam);
    return got;
  }

  int index_ = -1;
  SDL_Joystick* joystick_ = nullptr;
};

TEST_F(SdlPads, SticksWalkAndLookWithSdlsDeadZoneAndUpNegative) {
  EXPECT_FLOAT_EQ(Take().walkForward, 0.0f) << "no pad, no walk";
  Plug();
  Take();  // found
  struct {
    Sint16 x, y;
    float right, forward;
  } const walks[] = {
      {0, -32767, 0.0f, 1.0f},         // up, negative on SDL, walks forward
      {0, 32767, 0.0f, -1.0f},
      {32767, 0, 1.0f, 0.0f},
      {0, -7000, 0.0f, 0.0f},          // inside SDL's 8000
      {0, -20384, 0.0f, 0.5f},         // half-way past it
  };
  for (const auto& w : walks) {
    SCOPED_TRACE(testing::Message() << w.x << "," << w.y);
    Axis(SDL_CONTROLLER_AXIS_LEFTX, w.x);
    Axis(SDL_CONTROLLER_AXIS_LEFTY, w.y);
    const plat::AnalogInput hand = Take();
    EXPECT_NEAR(hand.walkForward, w.forward, 1e-3);
    EXPECT_NEAR(hand.walkRight, w.right, 1e-3);
  }
  Axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
  Axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
  // The right stick pushed right and up for a while: the heading turns right, the view
  // tilts up, by the rate over the time between reads.
  Axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
  Axis(SDL_CONTROLLER_AXIS_RIGHTY, -32767);
  Take();
  double turned = 0.0, tilted = 0.0;
  const Uint32 start = SDL_GetTicks();
  while (SDL_GetTicks() - start < 60) {
    const plat::AnalogInput hand = Take();
    turned += hand.turnLeft;
    tilted += hand.tiltDown;
  }
  const double seconds = (SDL_GetTicks() - start) / 1000.0;
  EXPECT_LT(turned, 0.0);
  EXPECT_NEAR(turned, tilted, 1e-3);
  EXPECT_GE(-turned, 150.0 * (seconds - 0.03));
  EXPECT_LE(-turned, 150.0 * (seconds + 0.03));
}

TEST_F(SdlPads, ButtonsPressTheirKeysAndShouldersStepTheModel) {
  Plug();
  Take();
  Keys();
  struct {
    SDL_GameControllerButton button;
    int vk;  // 0: a model step
    int step;
  } const cases[] = {
      {SDL_CONTROLLER_BUTTON_A, plat::kVkH, 0},
      {SDL_CONTROLLER_BUTTON_START, plat::kVkF1, 0},
      {SDL_CONTROLLER_BUTTON_Y, plat::kVkF12, 0},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0, 1},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0, -1},
      {SDL_CONTROLLER_BUTTON_B, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    Button(c.button, true);
    const plat::AnalogInput hand = Take();
    EXPECT_EQ(hand.modelStep, c.step);
    std::vector<std::pair<std::uint32_t, plat::WParam>> want;
    if (c.vk != 0) want = {{plat::kWmKeyDown, c.vk}, {plat::kWmKeyUp, c.vk}};
    EXPECT_EQ(Keys(), want);
    EXPECT_EQ(Take().modelStep, 0) << "held, it pressed once";
    EXPECT_TRUE(Keys().empty());
    Button(c.button, false);
    Take();
  }
}

TEST_F(SdlPads, APadPulledOutWalksNoMoreAndPluggedInAgainWalks) {
  Plug();
  Axis(SDL_CONTROLLER_AXIS_LEFTY, -32767);
  EXPECT_FLOAT_EQ(Take().walkForward, 1.0f);
  Unplug();
  EXPECT_FLOAT_EQ(Take().walkForward, 0.0f);
  Plug();
  Button(SDL_CONTROLLER_BUTTON_A, true);  // held as it comes: no press
  Axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
  const plat::AnalogInput hand = Take();
  EXPECT_FLOAT_EQ(hand.walkRight, 1.0f);
  EXPECT_TRUE(Keys().empty());
}

}  // namespace
