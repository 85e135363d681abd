// The hologram plate: the plate square, and the pass that shows displayModel inside it
// through a stencil mask, with its chrome overlay, the red glass and the plate's back.
#include "scene/oglunit.h"

#include "assets/Alltypes.h"
#include "base/glinc.h"

namespace {

// The model lies this far behind the plate; it is seen only while the camera is in
// front of the plate by more than the threshold.
constexpr float kModelOffset = -2.0f;
constexpr float kCameraThreshold = -0.3f;
// The back sits just behind the glass, at z = -0.001.
constexpr float kBackOffset = -0.011f;

}  // namespace

std::uint32_t StandTexture(std::int32_t state) {
  switch (state) {
    case 0: return texPlant;
    case 2: return texSteel;
    case 6: return texAka;
    case 7: return texAug;
    case 8: return texContr;
    case 9: return texButterfly;
    default: return texFloor;  // 1, 3, 4, 5 and anything unexpected
  }
}

void DrawChromeOverlay() {
  glBindTexture(GL_TEXTURE_2D, texChrome);
  glColor4f(1.0f, 1.0f, 1.0f, 0.4f);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glEnable(GL_TEXTURE_GEN_S);
  glEnable(GL_TEXTURE_GEN_T);
  displayModel->Draw();
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glDisable(GL_BLEND);
}

void DrawPlate() {
  glBindTexture(GL_TEXTURE_2D, texGlass);
  glBegin(GL_POLYGON);
  // A tenth of a unit normal: normals are never renormalised, so the lit back gets a
  // tenth of the diffuse light.
  glNormal3f(0.0f, 0.0f, 0.1f);
  // The glass is mapped skewed on purpose; t runs past 1 and the texture repeats.
  glTexCoord2f(0.0f, 1.0f);
  glVertex3f(-1.25f, -1.25f, 0.01f);
  glTexCoord2f(0.0f, 2.5f);
  glVertex3f(-1.25f, 1.25f, 0.01f);
  glTexCoord2f(1.0f, 0.0f);
  glVertex3f(1.25f, 1.25f, 0.01f);
  glTexCoord2f(1.0f, 1.0f);
  glVertex3f(1.25f, -1.25f, 0.01f);
  glEnd();
}

void DrawHologram() {
  // The plate's outline into the stencil buffer only. With the depth test off every
  // fragment counts as a depth pass, so the whole outline is marked.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 1, 1);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  glDisable(GL_DEPTH_TEST);
  DrawPlate();
  glEnable(GL_DEPTH_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

  // The model, behind the plate, only where the outline was marked.
  glStencilFunc(GL_EQUAL, 1, 1);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  glPushMatrix();
  if (camZ > kCameraThreshold) {
    glBindTexture(GL_TEXTURE_2D, StandTexture(modelState));
    glTranslatef(0.0f, 0.0f, kModelOffset);
    displayModel->Draw();
    // Inside the plate the last two models go without chrome.
    if (modelState < 8) DrawChromeOverlay();
  }
  glPopMatrix();

  // The red glass: unlit, so only the glass texture's red channel at alpha 0.1 remains.
  // It writes the plate's depth, which hides the full-brightness room drawn later.
  glDisable(GL_STENCIL_TEST);
  glEnable(GL_BLEND);
  glDisable(GL_LIGHTING);
  glColor4f(1.0f, 0.0f, 0.0f, 0.1f);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  DrawPlate();
  glDisable(GL_BLEND);
  glEnable(GL_LIGHTING);

  // The opaque, lit back: hidden by the glass from the front, covering it from behind.
  glPushMatrix();
  glTranslatef(0.0f, 0.0f, kBackOffset);
  DrawPlate();
  glPopMatrix();
}
