// The shared scene state with its start values.
#include "assets/Alltypes.h"

#include <algorithm>

// Holds the single definition of the globals the header declares extern, through which the units
// exchange state directly. ResetSharedState repeats the start values by hand, so a changed
// initialiser or an added variable needs the same edit there.
bool keys[256] = {};
std::int32_t frameCount = 0;
double fps = 0.0;
bool lookPointerIn = false;
bool lookCentred = false;

float camX = 0.0f, camZ = 0.0f, camYaw = 0.0f, camPitch = 0.0f, bobPhase = 0.0f;

std::int32_t modelState = 1;
bool showHologram = false;
bool helpShown = false;

Tmainform* mainform = nullptr;
// PrintText passes these to glOrtho, which rejects an empty range, so they must be nonzero before
// text is drawn.
std::int32_t hudWidth = 0, hudHeight = 0;
std::int32_t viewWidth = 0, viewHeight = 0;
plat::Handle hWnd = 0;
plat::Handle hDC = 0;
plat::Handle hRC = 0;
// glCallLists adds each text byte to this base: 'A' (65) draws list fontBase + 65.
std::uint32_t fontBase = 0;

const float lightAmbient[4] = {2.0f, 2.0f, 2.0f, 1.0f};
const float lightDiffuse[4] = {0.5f, 0.5f, 0.5f, 1.0f};
// The fourth component, 1, makes the light positional; 0 would make it directional.
const float lightPosition[4] = {0.0f, 0.0f, 3.0f, 1.0f};

std::uint32_t texChrome = 0, texGlass = 0, texFloor = 0, texCeiling = 0, texWall = 0, texDoor = 0;
std::uint32_t texPicture1 = 0, texPicture2 = 0, texPicture3 = 0, texPicture4 = 0, texPicture5 = 0;
std::uint32_t texNuclear = 0, texAka = 0, texAug = 0, texContr = 0, texButterfly = 0, texPlant = 0,
              texSteel = 0;

Tmodel* displayModel = nullptr;
Tmodel* plantModel = nullptr;
Tmodel* glassBoxModel = nullptr;

void ResetSharedState() {
  std::fill(std::begin(keys), std::end(keys), false);
  frameCount = 0;
  fps = 0.0;
  lookPointerIn = lookCentred = false;
  camX = camZ = camYaw = camPitch = bobPhase = 0.0f;
  modelState = 1;
  showHologram = false;
  helpShown = false;
  hudWidth = hudHeight = 0;
  viewWidth = viewHeight = 0;
  // Only the values are cleared; no window, context, glyph list or texture is released here.
  hWnd = hDC = hRC = 0;
  fontBase = 0;
  texChrome = texGlass = texFloor = texCeiling = texWall = texDoor = 0;
  texPicture1 = texPicture2 = texPicture3 = texPicture4 = texPicture5 = 0;
  texNuclear = texAka = texAug = texContr = texButterfly = texPlant = texSteel = 0;
}
