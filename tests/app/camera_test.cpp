// The walking camera: speed factor, each key rule with its clamp, the heading wrap and
// the head-bob guard, as a table of one-call cases.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "app/camera.h"
#include "assets/Alltypes.h"
#include "platform/platform.h"

namespace {

constexpr int kCtrl = plat::kVkControl, kLeft = plat::kVkLeft, kUp = plat::kVkUp, kRight = plat::kVkRight,
              kDown = plat::kVkDown;
constexpr int kA = plat::kVkA, kD = plat::kVkD, kS = plat::kVkS, kW = plat::kVkW;

struct Pose {
  float x, z, yaw, bob;
};

struct MoveCase {
  const char* name;
  double fps;
  std::initializer_list<int> held;
  Pose start;
  Pose expected;
};

// Steps go through sin/cos, so positions are compared with a small tolerance; clamps
// and wraps are checked exactly in their own tests below.
const MoveCase kCases[] = {
    // Speed factor: s = 15 / fps from 0.75 upward, 1 otherwise.
    {"fps 0 gives s 1", 0.0, {kW}, {0, 0, 0, 0}, {0, -1, 0, 0.1f}},
    {"fps 0.5 gives s 1", 0.5, {kW}, {0, 0, 0, 0}, {0, -1, 0, 0.1f}},
    {"fps 0.75 gives s 20", 0.75, {kLeft}, {0, 0, 100, 0}, {0, 0, 300, 0}},
    {"fps 0.74 gives s 1", 0.74, {kLeft}, {0, 0, 100, 0}, {0, 0, 110, 0}},
    {"negative fps gives s 1", -1.0, {kLeft}, {0, 0, 100, 0}, {0, 0, 110, 0}},
    {"fps 15 gives s 1", 15.0, {kLeft}, {0, 0, 100, 0}, {0, 0, 110, 0}},
    {"fps 60 W at heading 0", 60.0, {kW}, {0, 0, 0, 0}, {0, -0.25f, 0, 0.025f}},

    // Walking forward and back.
    {"Up arrow forward", 15.0, {kUp}, {0, 0, 0, 0}, {0, -1, 0, 0.1f}},
    {"W at heading 90 walks -x", 15.0, {kW}, {0, 0, 90, 0}, {-1, 0, 90, 0.1f}},
    {"S backward", 15.0, {kS}, {0, 0, 0, 0}, {0, 1, 0, -0.1f}},
    {"Down arrow backward", 15.0, {kDown}, {0, 0, 0, 0}, {0, 1, 0, -0.1f}},
    {"W and Up count once", 15.0, {kW, kUp}, {0, 0, 0, 0}, {0, -1, 0, 0.1f}},
    {"W and S cancel", 15.0, {kW, kS}, {2, 3, 30, 1}, {2, 3, 30, 1}},

    // Turning.
    {"Left turns left", 15.0, {kLeft}, {0, 0, 30, 0}, {0, 0, 40, 0}},
    {"Right turns right", 15.0, {kRight}, {0, 0, 30, 0}, {0, 0, 20, 0}},
    {"both arrows keep the heading", 15.0, {kLeft, kRight}, {0, 0, 30, 0}, {0, 0, 30, 0}},

    // Side steps; A and D ignore Ctrl.
    {"A at heading 0", 15.0, {kA}, {0, 0, 0, 0}, {-1, 0, 0, 0}},
    {"D at heading 0", 15.0, {kD}, {0, 0, 0, 0}, {1, 0, 0, 0}},
    {"A at heading 90", 15.0, {kA}, {0, 0, 90, 0}, {0, 1, 90, 0}},
    {"D at heading 90 walks -z", 15.0, {kD}, {0, 0, 90, 0}, {0, -1, 90, 0}},
    {"Ctrl with A still steps", 15.0, {kCtrl, kA}, {0, 0, 0, 0}, {-1, 0, 0, 0}},

    // Ctrl with the arrows moves instead of turning; the z term has the other sign.
    {"Ctrl Left at heading 0", 15.0, {kCtrl, kLeft}, {0, 0, 0, 0}, {-1, 0, 0, 0}},
    {"Ctrl Right at heading 0", 15.0, {kCtrl, kRight}, {0, 0, 0, 0}, {1, 0, 0, 0}},
    {"Ctrl Left at heading 90", 15.0, {kCtrl, kLeft}, {0, 0, 90, 0}, {0, -1, 90, 0}},
    {"Ctrl Right at heading 90", 15.0, {kCtrl, kRight}, {0, 0, 90, 0}, {0, 1, 90, 0}},

    // Rules run in order: W uses the old heading, a turn steers the later side step.
    {"W then turn", 15.0, {kW, kLeft}, {0, 0, 90, 0}, {-1, 0, 100, 0.1f}},
    {"turn then A", 15.0, {kLeft, kA}, {0, 0, 80, 0}, {0, 1, 90, 0}},
};

class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSharedState(); }
  void TearDown() override { ResetSharedState(); }

  static void Place(const Pose& p) {
    camX = p.x;
    camZ = p.z;
    camYaw = p.yaw;
    bobPhase = p.bob;
  }
  static void Hold(std::initializer_list<int> held) {
    for (int k : held) keys[k] = true;
  }
};

TEST_F(CameraTest, KeyRulesTable) {
  for (const MoveCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ResetSharedState();
    fps = c.fps;
    camPitch = 12.5f;
    Place(c.start);
    Hold(c.held);
    UpdateMovement();
    EXPECT_NEAR(camX, c.expected.x, 1e-5);
    EXPECT_NEAR(camZ, c.expected.z, 1e-5);
    EXPECT_NEAR(camYaw, c.expected.yaw, 1e-4);
    EXPECT_NEAR(bobPhase, c.expected.bob, 1e-6);
    EXPECT_EQ(camPitch, 12.5f) << "the pitch belongs to the mouse";
  }
}

// The hand's walk vector against the keys: full deflection is the key's step, half is
// half; the sum of both, and a deflection beyond 1 or not a number.
TEST_F(CameraTest, HandWalksByItsShareOfTheKeysStep) {
  struct HandCase {
    const char* name;
    double fps;
    float forward, right;
    std::initializer_list<int> held;
    Pose start;
    Pose expected;
  };
  const HandCase cases[] = {
      {"full forward is W", 15.0, 1, 0, {}, {0, 0, 0, 0}, {0, -1, 0, 0.1f}},
      {"half forward at 60 fps", 60.0, 0.5f, 0, {}, {0, 0, 0, 0}, {0, -0.125f, 0, 0.0125f}},
      {"full back is S", 15.0, -1, 0, {}, {0, 0, 90, 0}, {1, 0, 90, -0.1f}},
      {"full right is D at heading 90", 15.0, 0, 1, {}, {0, 0, 90, 0}, {0, -1, 90, 0}},
      {"half left is half A", 15.0, 0, -0.5f, {}, {0, 0, 0, 0}, {-0.5f, 0, 0, 0}},
      {"a diagonal", 15.0, 0.5f, 0.5f, {}, {0, 0, 0, 0}, {0.5f, -0.5f, 0, 0.05f}},
      {"beyond full counts as full", 15.0, 3, -2, {}, {0, 0, 0, 0}, {-1, -1, 0, 0.1f}},
      {"not a number walks nothing", 15.0, std::nanf(""), std::nanf(""), {}, {2, 3, 0, 0}, {2, 3, 0, 0}},
      {"with W held, both", 15.0, 0.5f, 0, {kW}, {0, 0, 0, 0}, {0, -1.5f, 0, 0.15f}},
      {"after the keys' turn", 15.0, 1, 0, {kLeft}, {0, 0, 80, 0}, {-1, 0, 90, 0.1f}},
      {"into the wall it stops at the bound", 15.0, 1, 0, {}, {0, -18.3f, 0, 0}, {0, -18.58f, 0, 0.1f}},
  };
  for (const HandCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSharedState();
    fps = c.fps;
    camPitch = 12.5f;
    Place(c.start);
    Hold(c.held);
    plat::AnalogInput hand;
    hand.walkForward = c.forward;
    hand.walkRight = c.right;
    UpdateMovement(hand);
    EXPECT_NEAR(camX, c.expected.x, 1e-5);
    EXPECT_NEAR(camZ, c.expected.z, 1e-5);
    EXPECT_NEAR(camYaw, c.expected.yaw, 1e-4);
    EXPECT_NEAR(bobPhase, c.expected.bob, 1e-6);
    EXPECT_EQ(camPitch, 12.5f);
  }
}

// The hand's looks: degrees exactly, a drag by the view's field of view per width (the
// scene follows the finger: right turns left, down tilts up), the tilt held within 60.
TEST_F(CameraTest, HandLooksByItsDegreesAndTheDragByTheFieldOfView) {
  const double across = 2.0 * std::atan(std::tan(22.5 * M_PI / 180.0) * 4.0 / 3.0) * 180.0 / M_PI;
  struct LookCase {
    const char* name;
    int viewW, viewH;
    float turnLeft, tiltDown, dragRight, dragDown;
    float startYaw, startPitch;
    double yaw, pitch;
  };
  const LookCase cases[] = {
      {"degrees as given", 1024, 768, 1.25f, -0.5f, 0, 0, 10, 5, 11.25, 4.5},
      {"a tenth of the width to the right", 1024, 768, 0, 0, 0.1f, 0, 10, 0, 10 + across * 0.1f, 0},
      {"a drag down tilts up by the same angle a pixel", 1024, 768, 0, 0, 0, 0.05f, 10, 0, 10, -across * 0.05f},
      {"upright phone: the window's width of view", 390, 844, 0, 0, -0.25f, 0, 10, 0, 10 - across * 0.25f, 0},
      {"wide screen: 45 degrees upright", 1600, 800, 0, 0, 0.5f, 0, 0,
       0, 0.5 * 2.0 * std::atan(std::tan(22.5 * M_PI / 180.0) * 2.0) * 180.0 / M_PI, 0},
      {"tilt stops at 60 down", 1024, 768, 0, 30, 0, 0, 0, 45, 0, 60},
      {"tilt stops at 60 up", 1024, 768, 0, 0, 0, 2, 0, -10, 0, -60},
      {"not a number turns nothing", 1024, 768, std::nanf(""), std::nanf(""), 0, 0, 7, 3, 7, 3},
  };
  for (const LookCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSharedState();
    viewWidth = c.viewW;
    viewHeight = c.viewH;
    camYaw = c.startYaw;
    camPitch = c.startPitch;
    camX = 1.5f;
    plat::AnalogInput hand;
    hand.turnLeft = c.turnLeft;
    hand.tiltDown = c.tiltDown;
    hand.dragRight = c.dragRight;
    hand.dragDown = c.dragDown;
    LookByHand(hand);
    EXPECT_NEAR(camYaw, c.yaw, 1e-4);
    EXPECT_NEAR(camPitch, c.pitch, 1e-4);
    EXPECT_EQ(camX, 1.5f) << "a look walks nowhere";
  }
}

TEST_F(CameraTest, ClampHoldsTheBoundExactly) {
  const float bound = 18.58f;
  struct ClampCase {
    const char* name;
    int key;
    Pose start;
    float x, z;
  };
  const ClampCase cases[] = {
      {"W facing +x at the wall", kW, {bound, 0, 270, 0}, bound, 0},
      {"S backing into -z", kS, {0, -18.3f, 180, 0}, 0, -bound},
      {"D into +x", kD, {18.0f, 5, 0, 0}, bound, 5},
      {"A into -x", kA, {-18.0f, 5, 0, 0}, -bound, 5},
  };
  for (const ClampCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetSharedState();
    fps = 15.0;
    Place(c.start);
    keys[c.key] = true;
    UpdateMovement();
    EXPECT_NEAR(camX, c.x, 1e-5);
    EXPECT_NEAR(camZ, c.z, 1e-5);
  }
  // The axis that hits the bound is held at exactly the nearest Single to 18.58.
  ResetSharedState();
  fps = 15.0;
  Place({bound, 0, 270, 0});
  keys[kW] = true;
  UpdateMovement();
  EXPECT_EQ(camX, bound);
}

TEST_F(CameraTest, WalkingIntoAWallAtAnAngleSlidesAlongIt) {
  fps = 15.0;
  Place({18.58f, 0, 315, 0});  // looking along (+0.707, -0.707)
  keys[kW] = true;
  UpdateMovement();
  EXPECT_EQ(camX, 18.58f);
  EXPECT_NEAR(camZ, -std::sqrt(0.5), 1e-5);
}

TEST_F(CameraTest, HeadingWrapsOnce) {
  struct {
    float before, after;
  } const cases[] = {
      {361, 1}, {-1, 359}, {360, 360}, {0, 0}, {720, 360}, {-400, -40}, {359.5f, 359.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    ResetSharedState();
    camYaw = c.before;
    UpdateMovement();
    EXPECT_FLOAT_EQ(camYaw, c.after);
  }
  // A turn past 360 in the same call is brought back too.
  ResetSharedState();
  fps = 15.0;
  camYaw = 355.0f;
  keys[kLeft] = true;
  UpdateMovement();
  EXPECT_FLOAT_EQ(camYaw, 5.0f);
}

TEST_F(CameraTest, HeadBobGuard) {
  struct {
    float bob;
    int key;  // 0: none
    float after;
  } const cases[] = {
      {10000.0f, 0, 10000.0f},   {-10000.0f, 0, -10000.0f}, {10000.5f, 0, 0.0f},
      {-10000.5f, 0, 0.0f},      {9999.95f, kW, 0.0f},      {-9999.95f, kS, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bob);
    ResetSharedState();
    fps = 15.0;
    bobPhase = c.bob;
    if (c.key) keys[c.key] = true;
    UpdateMovement();
    EXPECT_EQ(bobPhase, c.after);
  }
}

}  // namespace
