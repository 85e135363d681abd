// The room on real Mesa: how many polygons one call sends, what it leaves behind, and
// which texture and which way up each surface shows.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <cstdint>
#include <vector>

#include "assets/Alltypes.h"
#include "base/glinc.h"
#include "platform/null/offscreen.h"
#include "scene/room.h"

namespace {

constexpr int kW = 160, kH = 120;

GLuint MakeTexture(int size, const std::uint8_t* rgb) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, size, size, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  return name;
}

GLuint SolidTexture(std::uint32_t rgb) {
  const std::uint8_t px[3] = {std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb)};
  return MakeTexture(1, px);
}

// 2 x 2 texels: (s, t) near (0, 0) red, (1, 0) green, (0, 1) blue, (1, 1) yellow.
constexpr std::uint32_t kRed = 0xff0000, kGreen = 0x00ff00, kBlue = 0x0000ff, kYellow = 0xffff00;
GLuint QuadrantTexture() {
  const std::uint8_t px[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
  return MakeTexture(2, px);
}

class RoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedState();
    ctx_ = std::make_unique<OsMesaContext>(kW, kH);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);
    glViewport(0, 0, kW, kH);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, double(kW) / kH, 1.0, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  void TearDown() override {
    glFinish();  // Mesa crashes destroying a context with vertices still queued
    ctx_.reset();
    ResetSharedState();
  }

  // Every slot of the room gets its own solid colour.
  struct Slot {
    std::uint32_t* slot;
    std::uint32_t rgb;
  };
  std::vector<Slot> SolidSlots() {
    return {{&texFloor, 0x102030},    {&texCeiling, 0x203040},  {&texWall, 0x304050},
            {&texDoor, 0x405060},     {&texPicture1, 0x506070}, {&texPicture2, 0x607080},
            {&texPicture3, 0x708090}, {&texPicture4, 0x8090a0}, {&texPicture5, 0x90a0b0},
            {&texNuclear, 0xa0b0c0}};
  }
  void FillSlots() {
    for (const Slot& s : SolidSlots()) *s.slot = SolidTexture(s.rgb);
  }

  // Unlit and white, so every pixel shows its texture as it is.
  void DrawFrom(float ex, float ey, float ez, float tx, float ty, float tz) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    gluLookAt(ex, ey, ez, tx, ty, tz, 0, 1, 0);
    DrawRoom();
    glFinish();
  }

  // Colour (0xRRGGBB) where the world point lands on screen.
  std::uint32_t ColourAt(float x, float y, float z) {
    GLdouble mv[16], pr[16], wx, wy, wz;
    GLint vp[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, pr);
    glGetIntegerv(GL_VIEWPORT, vp);
    gluProject(x, y, z, mv, pr, vp, &wx, &wy, &wz);
    return ctx_->Pixel(int(wx), int(wy)) >> 8;
  }

  std::unique_ptr<OsMesaContext> ctx_;
};

// Feedback sees every primitive before rasterisation. A huge ortho keeps all of the
// room inside the clip volume, since a clipped polygon would not be reported. Mesa
// hands each polygon to feedback as two triangles.
TEST_F(RoomTest, OneCallSends3239QuadsAndKeepsTheMatrix) {
  std::vector<GLfloat> buffer(200000);
  glFeedbackBuffer(GLsizei(buffer.size()), GL_2D, buffer.data());
  glRenderMode(GL_FEEDBACK);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-100, 100, -100, 100, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRotatef(30, 1, 0, 0);
  glTranslatef(0.5f, 0.25f, -1.0f);

  std::array<GLfloat, 16> before{}, after{};
  GLint depthBefore = 0, depthAfter = 0;
  glGetFloatv(GL_MODELVIEW_MATRIX, before.data());
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
  DrawRoom();
  glGetFloatv(GL_MODELVIEW_MATRIX, after.data());
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
  const GLint used = glRenderMode(GL_RENDER);
  ASSERT_GT(used, 0) << "feedback buffer overflowed";

  int triangles = 0, others = 0;
  for (GLint i = 0; i < used;) {
    if (buffer[i] == GL_POLYGON_TOKEN) {
      const int n = int(buffer[i + 1]);
      if (n == 3) ++triangles; else ++others;
      i += 2 + 2 * n;
    } else {
      ++others;
      ++i;
    }
  }
  EXPECT_EQ(triangles, 2 * 3239);
  EXPECT_EQ(others, 0);
  EXPECT_EQ(before, after);
  EXPECT_EQ(depthBefore, depthAfter);
}

TEST_F(RoomTest, LeavesThePosterTextureBound) {
  FillSlots();
  DrawRoom();
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(std::uint32_t(bound), texNuclear);
}

// Looking straight at the middle of each surface from inside the room.
TEST_F(RoomTest, EachSurfaceShowsItsOwnTexture) {
  FillSlots();
  struct View {
    const char* name;
    float eye[3], at[3];
    std::uint32_t rgb;
  };
  const View views[] = {
      {"floor", {0, 1, 0}, {0, -2, -1}, 0x102030},
      {"ceiling", {0, 1, 0}, {0, 6, -1}, 0x203040},
      {"wall z=-20", {0, 2, 0}, {0, 2, -20}, 0x304050},
      {"wall z=+20", {-10, 2, 0}, {-10, 2, 20}, 0x304050},
      {"wall x=-20", {0, 2, -16}, {-20, 2, -16}, 0x304050},
      {"wall x=+20", {0, 2, 0}, {20, 2, 0}, 0x304050},
      {"door", {-10, 0, 11.25f}, {-19.99f, 0, 11.25f}, 0x405060},
      {"picture 1", {-10, 2.25f, 5.5f}, {-19.99f, 2.25f, 5.5f}, 0x506070},
      {"picture 2", {-10, 2.25f, -1.5f}, {-19.99f, 2.25f, -1.5f}, 0x607080},
      {"picture 3", {-10, 2.25f, -7.25f}, {-19.99f, 2.25f, -7.25f}, 0x708090},
      {"picture 5", {-10, 2.25f, -12.25f}, {-19.99f, 2.25f, -12.25f}, 0x90a0b0},
      {"picture 4", {4, 1.5f, 10}, {4, 1.5f, 19.9f}, 0x8090a0},
      {"poster", {10, 2, 11.25f}, {19.99f, 2, 11.25f}, 0xa0b0c0},
  };
  for (const View& v : views) {
    SCOPED_TRACE(v.name);
    DrawFrom(v.eye[0], v.eye[1], v.eye[2], v.at[0], v.at[1], v.at[2]);
    EXPECT_EQ(ColourAt(v.at[0], v.at[1], v.at[2]), v.rgb);
  }
}

// A corner of each mapping shows the texel the texture coordinates put there.
TEST_F(RoomTest, TexturesAreMappedTheRightWayRound) {
  texFloor = texWall = texPicture1 = texNuclear = QuadrantTexture();
  struct Probe {
    const char* name;
    float eye[3], at[3];
    float point[3];
    std::uint32_t rgb;
  };
  const Probe probes[] = {
      // floor tile (0..1, 0..1): (0,-2,0) has (s,t) = (0,1), (1,-2,1) has (1,0)
      {"floor near (0,0)", {0.5f, 1, 2}, {0.5f, -2, 0.5f}, {0.1f, -2, 0.1f}, kBlue},
      {"floor near (1,1)", {0.5f, 1, 2}, {0.5f, -2, 0.5f}, {0.9f, -2, 0.9f}, kGreen},
      // wall z=-20 panel 0..5: bottom at x=0 is (1,0), top at x=5 is (0,1)
      {"wall bottom left", {2.5f, 2, -10}, {2.5f, 2, -20}, {0.3f, -1.7f, -20}, kGreen},
      {"wall top right", {2.5f, 2, -10}, {2.5f, 2, -20}, {4.7f, 5.7f, -20}, kBlue},
      // picture 1: (z=8, y=1) is (0,0), (z=3, y=3.5) is (1,1)
      {"picture 1 at z=8 bottom", {-10, 2.25f, 5.5f}, {-19.99f, 2.25f, 5.5f}, {-19.99f, 1.2f, 7.7f}, kRed},
      {"picture 1 at z=3 top", {-10, 2.25f, 5.5f}, {-19.99f, 2.25f, 5.5f}, {-19.99f, 3.3f, 3.3f}, kYellow},
      // poster: (z=13.5, y=-1) is (1,0), (z=9, y=5) is (0,1)
      {"poster at z=13.5 bottom", {10, 2, 11.25f}, {19.99f, 2, 11.25f}, {19.99f, -0.7f, 13.2f}, kGreen},
      {"poster at z=9 top", {10, 2, 11.25f}, {19.99f, 2, 11.25f}, {19.99f, 4.7f, 9.3f}, kBlue},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.name);
    DrawFrom(p.eye[0], p.eye[1], p.eye[2], p.at[0], p.at[1], p.at[2]);
    EXPECT_EQ(ColourAt(p.point[0], p.point[1], p.point[2]), p.rgb);
  }
}

// A texture whose file was missing leaves its slot at 0: that surface is drawn in the
// current colour, the rest of the room as usual.
TEST_F(RoomTest, SlotHoldingZeroDrawsUntextured) {
  FillSlots();
  texDoor = 0;
  glColor3f(1.0f, 0.5f, 0.25f);
  DrawFrom(-10, 0, 11.25f, -19.99f, 0, 11.25f);
  EXPECT_EQ(ColourAt(-19.99f, 0, 11.25f), 0xff8040u);
  // The wall beside the door is textured and tinted by the same colour.
  EXPECT_EQ(ColourAt(-20, 0, 13.5f), 0x302014u);
}

}  // namespace
