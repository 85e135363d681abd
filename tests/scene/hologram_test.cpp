// The hologram pass on real Mesa: the stencil cut along the plate's outline, the camera
// threshold, the red glass and the opaque back, the stand textures and what the pass
// leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "assets/Alltypes.h"
#include "base/glinc.h"
#include "platform/null/offscreen.h"
#include "scene/oglunit.h"
#include "support/scene_support.h"

namespace {

constexpr int kW = 200, kH = 150;

struct Rgb {
  int r, g, b;
};

class HologramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedState();
    ctx_ = std::make_unique<OsMesaContext>(kW, kH);
    // The standing state the scene set-up establishes.
    SetStandingGlState();
    glViewport(0, 0, kW, kH);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, double(kW) / kH, 1.0, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    texGlass = SolidTexture(0xffffff);
    texChrome = SolidTexture(0x000000);  // adds nothing unless a test wants to see it
    texFloor = texPlant = texSteel = texAka = texAug = texContr = texButterfly = SolidTexture(0x00c800);
    displayModel = new Tmodel;
    const std::string text = SquareModelText(4.0f);
    displayModel->LoadFromText(text.data(), text.size());
  }
  void TearDown() override {
    delete displayModel;
    displayModel = nullptr;
    glFinish();  // Mesa crashes destroying a context with vertices still queued
    ctx_.reset();
    ResetSharedState();
  }

  void Look(float ex, float ey, float ez) {
    glLoadIdentity();
    gluLookAt(ex, ey, ez, 0, 0, 0, 0, 1, 0);
  }
  void DrawPass() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    DrawHologram();
    glFinish();
  }
  Rgb At(int x, int y) {
    const std::uint32_t p = ctx_->Pixel(x, y);
    return {int(p >> 24), int((p >> 16) & 255), int((p >> 8) & 255)};
  }
  // Window position of a world point under the current matrices.
  void Project(double x, double y, double z, double& wx, double& wy) {
    GLdouble mv[16], pr[16], wz;
    GLint vp[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, mv);
    glGetDoublev(GL_PROJECTION_MATRIX, pr);
    glGetIntegerv(GL_VIEWPORT, vp);
    gluProject(x, y, z, mv, pr, vp, &wx, &wy, &wz);
  }

  std::unique_ptr<OsMesaContext> ctx_;
};

// The model square is far larger than the plate, so without the mask it would fill the
// points just outside every edge too.
TEST_F(HologramTest, ModelShowsOnlyInsideThePlateOutline) {
  camZ = 5.0f;
  Look(1.5f, 0.8f, 5.0f);  // oblique, so the outline is no axis-aligned rectangle
  DrawPass();

  const double corners[4][2] = {{-1.25, -1.25}, {-1.25, 1.25}, {1.25, 1.25}, {1.25, -1.25}};
  double sx[4], sy[4];
  for (int i = 0; i < 4; ++i) Project(corners[i][0], corners[i][1], 0.01, sx[i], sy[i]);
  double cx = 0, cy = 0;
  for (int i = 0; i < 4; ++i) cx += sx[i] / 4, cy += sy[i] / 4;

  const Rgb centre = At(int(cx), int(cy));
  EXPECT_GT(centre.g, 60) << "the model shows through the plate";
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    // Edge midpoint and its outward normal on screen.
    const double mx = (sx[i] + sx[j]) / 2, my = (sy[i] + sy[j]) / 2;
    double nx = sy[j] - sy[i], ny = -(sx[j] - sx[i]);
    const double len = std::sqrt(nx * nx + ny * ny);
    nx /= len, ny /= len;
    if ((cx - mx) * nx + (cy - my) * ny > 0) nx = -nx, ny = -ny;
    for (double along : {-0.3, 0.0, 0.3}) {
      const double px = mx + along * (sx[j] - sx[i]), py = my + along * (sy[j] - sy[i]);
      SCOPED_TRACE("edge " + std::to_string(i) + " at " + std::to_string(along));
      const Rgb inside = At(int(std::lround(px - 2.5 * nx)), int(std::lround(py - 2.5 * ny)));
      const Rgb outside = At(int(std::lround(px + 2.5 * nx)), int(std::lround(py + 2.5 * ny)));
      EXPECT_GT(inside.g, 60);
      EXPECT_EQ(outside.g, 0);
      EXPECT_EQ(outside.r, 0) << "nothing of the plate is drawn outside its outline";
    }
  }
}

// The model is drawn only while the camera is in front of the plate by more than 0.3;
// the glass is drawn either way, and from the front the back never shows.
TEST_F(HologramTest, CameraThresholdDecidesTheModel) {
  struct {
    float camZ;
    bool model;
  } const cases[] = {{7.0f, true}, {-0.29f, true}, {-0.3f, false}, {-5.0f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.camZ);
    camZ = c.camZ;
    Look(0, 0, 6);
    DrawPass();
    const Rgb centre = At(kW / 2, kH / 2);
    if (c.model) {
      EXPECT_GT(centre.g, 60);
    } else {
      // Red glass at alpha 0.1 over the black clear colour: 0.1 * 255.
      EXPECT_NEAR(centre.r, 25, 2);
      EXPECT_EQ(centre.g, 0);
      EXPECT_EQ(centre.b, 0);
    }
  }
}

TEST_F(HologramTest, FromBehindThePlateShowsItsOpaqueBack) {
  camZ = -6.0f;
  Look(0, 0, -6);
  DrawPass();
  const Rgb centre = At(kW / 2, kH / 2);
  // The lit white glass texture, grey, not the red glass.
  EXPECT_GT(centre.r, 60);
  EXPECT_EQ(centre.r, centre.g);
  EXPECT_EQ(centre.g, centre.b);
}

TEST_F(HologramTest, ChromeOverlayOnlyForStatesBelow8) {
  glDeleteTextures(1, &texChrome);
  texChrome = SolidTexture(0x0000ff);
  camZ = 6.0f;
  for (int state = 0; state <= 9; ++state) {
    SCOPED_TRACE(state);
    modelState = state;
    Look(0, 0, 6);
    DrawPass();
    const Rgb centre = At(kW / 2, kH / 2);
    EXPECT_GT(centre.g, 60);
    if (state < 8)
      EXPECT_GT(centre.b, 60);
    else
      EXPECT_EQ(centre.b, 0);
  }
}

TEST_F(HologramTest, LeavesTheDocumentedState) {
  camZ = 6.0f;
  Look(0, 0, 6);
  GLfloat before[16], after[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, before);
  DrawPass();
  glGetFloatv(GL_MODELVIEW_MATRIX, after);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(before[i], after[i]);

  EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
  GLint v = 0;
  glGetIntegerv(GL_STENCIL_FUNC, &v);
  EXPECT_EQ(v, GL_EQUAL);
  glGetIntegerv(GL_STENCIL_REF, &v);
  EXPECT_EQ(v, 1);
  glGetIntegerv(GL_STENCIL_VALUE_MASK, &v);
  EXPECT_EQ(v & 0xff, 1);
  for (GLenum op : {GL_STENCIL_FAIL, GL_STENCIL_PASS_DEPTH_FAIL, GL_STENCIL_PASS_DEPTH_PASS}) {
    glGetIntegerv(op, &v);
    EXPECT_EQ(v, GL_KEEP);
  }
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  for (GLboolean m : mask) EXPECT_TRUE(m);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  glGetIntegerv(GL_BLEND_SRC, &v);
  EXPECT_EQ(v, GL_SRC_ALPHA);
  glGetIntegerv(GL_BLEND_DST, &v);
  EXPECT_EQ(v, GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T));
  GLfloat colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_FLOAT_EQ(colour[0], 1.0f);
  EXPECT_FLOAT_EQ(colour[1], 0.0f);
  EXPECT_FLOAT_EQ(colour[2], 0.0f);
  EXPECT_NEAR(colour[3], 0.1f, 1e-6);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &v);
  EXPECT_EQ(GLuint(v), texGlass);

  // The plate's mark stays in the stencil buffer until the next clear.
  GLubyte inside = 9, outside = 9;
  glReadPixels(kW / 2, kH / 2, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &inside);
  glReadPixels(2, 2, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &outside);
  EXPECT_EQ(inside, 1);
  EXPECT_EQ(outside, 0);
}

TEST_F(HologramTest, PlateBindsGlassAndChangesNoEnable) {
  DrawPlate();
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(GLuint(bound), texGlass);
  GLfloat normal[3];
  glGetFloatv(GL_CURRENT_NORMAL, normal);
  EXPECT_FLOAT_EQ(normal[2], 0.1f) << "a tenth of a unit normal";
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST(HologramStandTexture, ChosenByModelState) {
  ResetSharedState();
  texPlant = 100, texFloor = 101, texSteel = 102, texAka = 106, texAug = 107, texContr = 108,
  texButterfly = 109;
  const std::uint32_t expected[] = {100, 101, 102, 101, 101, 101, 106, 107, 108, 109};
  for (int state = 0; state <= 9; ++state) EXPECT_EQ(StandTexture(state), expected[state]) << state;
  for (int state : {-1, 10, 1000}) EXPECT_EQ(StandTexture(state), 101u) << state;
  ResetSharedState();
}

}  // namespace
