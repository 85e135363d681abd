// Shared scene state and the mesh model. Every unit of the program reads and writes
// these globals on the one thread; nothing is locked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

class Tmainform;

struct Tvec3 {
  float x, y, z;
};
struct Tvec2 {
  float u, v;
};
struct Tindex3 {
  std::int32_t a, b, c;
  std::int32_t operator[](int j) const { return j == 0 ? a : (j == 1 ? b : c); }
};

// One triangle mesh read from a model text file, drawn in immediate mode with every
// position divided by scale. Each array has one entry more than the file fills.
class Tmodel {
 public:
  Tmodel();  // Create: counts 0, arrays empty, scale 30
  // Reads the file (a name relative to the current directory, '\' allowed, or a full
  // path) and replaces counts and arrays in place. Raises the errors of errors.h; scale
  // is not touched.
  void LoadFromFile(const std::string& name);
  // Same, from bytes already in memory (used by LoadFromFile, the tools and fuzzing).
  void LoadFromText(const char* data, std::size_t size);
  void Draw() const;

  std::int32_t vertexCount = 0;
  std::int32_t faceCount = 0;
  std::int32_t texCoordCount = 0;
  std::int32_t texFaceCount = 0;
  float scale = 30.0f;
  std::vector<Tvec3> vertices;
  std::vector<Tvec3> normals;
  std::vector<Tindex3> faces;
  std::vector<Tindex3> texFaces;
  std::vector<Tvec2> texCoords;
};

// --- input and timing ---
extern bool keys[256];
extern std::int32_t frameCount;
extern double fps;
// The mouse look (app/mouse_look.cpp): the pointer has been over the window since it took
// the focus, and the look has put the cursor at its fixed point since then. Both fall
// when the focus goes; a mouse move turns the heading only while lookCentred holds.
extern bool lookPointerIn;
extern bool lookCentred;

// --- camera (world units, degrees) ---
extern float camX, camZ, camYaw, camPitch, bobPhase;

// --- what is shown ---
extern std::int32_t modelState;
extern bool showHologram;
extern bool helpShown;

// --- window and rendering context ---
extern Tmainform* mainform;
// The heads-up display's coordinate space: the configured window size, written with
// the form's Width and Height when the window is created. The font reads it here,
// below the form.
extern std::int32_t hudWidth, hudHeight;
// The client area the viewport covers, as the viewport was last set (0 before): the
// configured size, or what a resize made of it. The HUD's layout reads it.
extern std::int32_t viewWidth, viewHeight;
extern plat::Handle hWnd;
extern plat::Handle hDC;
extern plat::Handle hRC;
extern std::uint32_t fontBase;

// --- light 0 ---
extern const float lightAmbient[4];
extern const float lightDiffuse[4];
extern const float lightPosition[4];

// --- textures (0 until loaded, 0 for good when the file is missing) ---
extern std::uint32_t texChrome, texGlass, texFloor, texCeiling, texWall, texDoor;
extern std::uint32_t texPicture1, texPicture2, texPicture3, texPicture4, texPicture5;
extern std::uint32_t texNuclear, texAka, texAug, texContr, texButterfly, texPlant, texSteel;

// --- models, created by scene set-up ---
extern Tmodel* displayModel;
extern Tmodel* plantModel;
extern Tmodel* glassBoxModel;

// Puts every shared variable back to its start value (for tests and tools), except
// mainform and the three models: those are objects their makers own and free.
void ResetSharedState();
