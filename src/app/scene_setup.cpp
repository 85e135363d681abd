// Scene set-up, once at start-up: the OpenGL state every frame starts from, light 0,
// the font, the eighteen textures, sphere-map generation modes, the timer, the camera
// and the three models.
#include "app/scene_setup.h"

#include <iterator>

#include "assets/Alltypes.h"
#include "assets/BMP.h"
#include "assets/FontUnit.h"
#include "base/glinc.h"
#include "platform/platform.h"

const TextureRow kTextureTable[18] = {
    {"bmp\\chrom.bmp", &texChrome},        {"bmp\\floor.bmp", &texFloor},       {"bmp\\glass.bmp", &texGlass},
    {"bmp\\potolok.bmp", &texCeiling},     {"bmp\\wall.bmp", &texWall},         {"bmp\\door.bmp", &texDoor},
    {"bmp\\picture1.bmp", &texPicture1},   {"bmp\\picture2.bmp", &texPicture2}, {"bmp\\picture3.bmp", &texPicture3},
    {"bmp\\picture4.bmp", &texPicture4},   {"bmp\\picture5.bmp", &texPicture5}, {"bmp\\nuclear.bmp", &texNuclear},
    {"bmp\\aka.bmp", &texAka},             {"bmp\\aug.bmp", &texAug},           {"bmp\\contr.bmp", &texContr},
    {"bmp\\butterfly.bmp", &texButterfly}, {"bmp\\plant.bmp", &texPlant},       {"bmp\\steel.bmp", &texSteel},
};

namespace {

// The rows of kTextureTable whose files were on their way at start, not loaded yet.
bool textureComing[18] = {};

// Creates a model, stores it, then loads it: a failing load leaves the model created
// and the error on its way to the program body.
void CreateModel(Tmodel*& model, const char* file) {
  model = new Tmodel();
  model->LoadFromFile(file);
}

}  // namespace

void SetupBaseGlState() {
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glShadeModel(GL_SMOOTH);
  glClearDepth(1.0);
  glClearStencil(0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glBlendFunc(GL_SRC_COLOR, GL_ONE);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glLightfv(GL_LIGHT0, GL_AMBIENT, lightAmbient);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, lightDiffuse);
  glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHTING);
}

void InitScene() {
  SetupBaseGlState();
  BuildFont(fontBase);
  glEnable(GL_TEXTURE_2D);
  for (std::size_t i = 0; i < std::size(kTextureTable); ++i) {
    const TextureRow& row = kTextureTable[i];
    textureComing[i] = plat::FileComing(row.file);
    if (!textureComing[i]) LoadTexture(row.file, *row.slot);
  }
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  plat::StartTimer(hWnd, 1, 500);
  camX = 1.4f;
  camZ = 7.0f;
  camYaw = 3.6f;
  CreateModel(displayModel, "model\\teaport.txt");
  CreateModel(plantModel, "model\\plant.txt");
  plantModel->scale = 10.0f;
  CreateModel(glassBoxModel, "model\\box.txt");
  glassBoxModel->scale = 2.0f;
}

void PollArrivingTextures() {
  for (std::size_t i = 0; i < std::size(kTextureTable); ++i) {
    // (The size is asked, which never waits: a file still on its way has none yet. One
    // whose download failed is waited for until a new choice brings it.)
    if (!textureComing[i] || plat::FileSize(kTextureTable[i].file) < 0) continue;
    textureComing[i] = false;
    LoadTexture(kTextureTable[i].file, *kTextureTable[i].slot);
  }
}
