// One frame at 1024x768 on Mesa (OSMesa), plain stand and hologram: milliseconds per
// frame as the program draws it (immediate mode), against the same frame replayed from a
// display list compiled once, the floor that Mesa itself sets. Prints both and the ratio.
//
// With VITRELLE_BENCH_DATA naming a data directory (config.ini, bmp/, model/) the real
// scene set-up runs there; otherwise a synthetic scene of similar weight is built.
// Also: the hologram frame with a model at the import's triangle budget against the
// frame with the shipped teapot.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/frame.h"
#include "app/mainform.h"
#include "app/scene_setup.h"
#include "assets/Alltypes.h"
#include "assets/FontUnit.h"
#include "base/glinc.h"
#include "mesh_bake.h"
#include "platform/null/offscreen.h"

namespace {

constexpr int kW = 1024, kH = 768;

std::unique_ptr<OsMesaContext> g_context;
Tmainform g_form;

// A checker texture with mipmaps, as the texture loader makes them.
GLuint CheckerTexture(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  std::vector<std::uint8_t> px(64 * 64 * 3);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const bool dark = ((x / 8) + (y / 8)) % 2;
      std::uint8_t* p = &px[(y * 64 + x) * 3];
      p[0] = dark ? r / 2 : r, p[1] = dark ? g / 2 : g, p[2] = dark ? b / 2 : b;
    }
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  gluBuild2DMipmaps(GL_TEXTURE_2D, 3, 64, 64, GL_RGB, GL_UNSIGNED_BYTE, px.data());
  return name;
}

// A sphere of rings x segments quads (two triangles each), radius in model units.
void Sphere(Tmodel& m, int rings, int segments, float radius) {
  const int v = (rings + 1) * (segments + 1);
  m.vertexCount = v;
  m.texCoordCount = v;
  m.vertices.assign(v + 1, {});
  m.normals.assign(v + 1, {});
  m.texCoords.assign(v + 1, {});
  for (int i = 0; i <= rings; ++i)
    for (int j = 0; j <= segments; ++j) {
      const double th = M_PI * i / rings, ph = 2 * M_PI * j / segments;
      const float nx = float(std::sin(th) * std::cos(ph)), ny = float(std::cos(th)), nz = float(std::sin(th) * std::sin(ph));
      const int k = i * (segments + 1) + j;
      m.normals[k] = {nx, ny, nz};
      m.vertices[k] = {nx * radius, ny * radius, nz * radius};
      m.texCoords[k] = {float(j) / segments, float(i) / rings};
    }
  m.faces.clear();
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < segments; ++j) {
      const int a = i * (segments + 1) + j, b = a + segments + 1;
      m.faces.push_back({a, b, a + 1});
      m.faces.push_back({a + 1, b, b + 1});
    }
  m.faceCount = m.texFaceCount = int(m.faces.size());
  m.texFaces = m.faces;
  m.faces.push_back({});
  m.texFaces.push_back({});
}

void SyntheticScene() {
  // The standing state of the scene set-up, without its font, textures and models.
  SetupBaseGlState();
  glEnable(GL_TEXTURE_2D);
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  BuildFont(fontBase);
  std::uint8_t shade = 60;
  for (std::uint32_t* slot : {&texChrome, &texFloor, &texGlass, &texCeiling, &texWall, &texDoor, &texPicture1,
                              &texPicture2, &texPicture3, &texPicture4, &texPicture5, &texNuclear, &texAka,
                              &texAug, &texContr, &texButterfly, &texPlant, &texSteel}) {
    *slot = CheckerTexture(shade, std::uint8_t(255 - shade), 160);
    shade = std::uint8_t(shade + 10);
  }
  camX = 1.4f;
  camZ = 7.0f;
  camYaw = 3.6f;
  displayModel = new Tmodel;
  Sphere(*displayModel, 48, 64, 30.0f);  // 6144 triangles
  plantModel = new Tmodel;
  Sphere(*plantModel, 16, 32, 10.0f);  // 1024 triangles
  plantModel->scale = 10.0f;
  glassBoxModel = new Tmodel;
  Sphere(*glassBoxModel, 2, 4, 2.0f);
  glassBoxModel->scale = 2.0f;
}

void SetUpOnce() {
  if (g_context) return;
  g_context = std::make_unique<OsMesaContext>(kW, kH);
  g_form.Width = kW;
  g_form.Height = kH;
  mainform = &g_form;
  hudWidth = kW;
  hudHeight = kH;
  ResizeViewport(kW, kH);
  if (const char* dir = std::getenv("VITRELLE_BENCH_DATA"); dir && chdir(dir) == 0)
    InitScene();
  else
    SyntheticScene();
  fps = 60.0;
  helpShown = true;
}

double Median(std::vector<double>& v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

double g_median[2][2];  // [hologram][display list]

// Immediate and display-list frames alternate, so both see the same machine load.
void Run(benchmark::State& state, bool hologram) {
  SetUpOnce();
  showHologram = hologram;
  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  RenderFrame();
  glEndList();
  for (int warm = 0; warm < 3; ++warm) {
    RenderFrame();
    glCallList(list);
  }
  glFinish();
  std::vector<double> ms[2];
  for (auto _ : state) {
    for (int fromList = 0; fromList < 2; ++fromList) {
      const auto t0 = std::chrono::steady_clock::now();
      if (fromList)
        glCallList(list);
      else
        RenderFrame();
      glFinish();
      ms[fromList].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
  }
  glDeleteLists(list, 1);
  for (int k = 0; k < 2; ++k) g_median[hologram][k] = Median(ms[k]);
  state.counters["immediate_ms"] = g_median[hologram][0];
  state.counters["list_ms"] = g_median[hologram][1];
  state.counters["ratio"] = g_median[hologram][0] / g_median[hologram][1];
}

// Both frames of an iteration are timed together; the medians are in the counters.
void BM_FrameStand(benchmark::State& s) { Run(s, false); }
void BM_FrameHologram(benchmark::State& s) { Run(s, true); }

BENCHMARK(BM_FrameStand)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_FrameHologram)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The triangle budget of imported models: the hologram frame (the model drawn twice,
// plain and chrome) with a model of exactly the budget against the same frame with the
// shipped teapot, alternating. The budget is chosen so that the ratio stays at or below
// 1.5.
void BM_FrameBudgetVersusTeapot(benchmark::State& state) {
  SetUpOnce();
  showHologram = true;
  modelState = 1;
  Tmodel teapot, budget;
  const std::string back = std::filesystem::current_path().string();
  std::filesystem::current_path(VITRELLE_RUN_DATA);
  try {
    teapot.LoadFromFile("model/teaport.txt");
  } catch (const std::exception&) {
    std::filesystem::current_path(back);
    state.SkipWithError("no teapot in the build's run directory");
    return;
  }
  std::filesystem::current_path(back);
  // rings x segments x 2 triangles = the budget (or just above).
  const int segments = 100, rings = int((vmodel::kTriangleBudget + 2 * segments - 1) / (2 * segments));
  Sphere(budget, rings, segments, 24.0f);
  Tmodel* const shown = displayModel;
  std::vector<double> ms[2];
  for (auto _ : state) {
    for (int k = 0; k < 2; ++k) {
      displayModel = k ? &budget : &teapot;
      RenderFrame();
      glFinish();
      const auto t0 = std::chrono::steady_clock::now();
      RenderFrame();
      glFinish();
      ms[k].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
  }
  displayModel = shown;
  const double teapotMs = Median(ms[0]), budgetMs = Median(ms[1]);
  state.counters["teapot_tris"] = teapot.texFaceCount;
  state.counters["budget_tris"] = budget.texFaceCount;
  state.counters["teapot_ms"] = teapotMs;
  state.counters["budget_ms"] = budgetMs;
  state.counters["ratio"] = budgetMs / teapotMs;
}
BENCHMARK(BM_FrameBudgetVersusTeapot)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The frames a profiler looks at: run under
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*ProfiledFrame*'
// with VITRELLE_PROFILE_FRAMES=n, so that warm-up and set-up are left out.
[[gnu::noinline]] void ProfiledFrame() {
  RenderFrame();
  glFinish();
}

void ProfileFrames(int frames) {
  SetUpOnce();
  for (bool hologram : {false, true}) {
    showHologram = hologram;
    for (int warm = 0; warm < 3; ++warm) RenderFrame();
    glFinish();
    for (int i = 0; i < frames; ++i) ProfiledFrame();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* n = std::getenv("VITRELLE_PROFILE_FRAMES")) {
    ProfileFrames(std::max(1, std::atoi(n)));
    // The context goes before main returns: destroyed by a static destructor, once exit
    // has begun tearing the GL library down, it crashed the process.
    g_context.reset();
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const char* names[2] = {"stand", "hologram"};
  for (int h = 0; h < 2; ++h) {
    if (g_median[h][0] <= 0.0 || g_median[h][1] <= 0.0) continue;
    std::printf("%-8s immediate %.3f ms, display list %.3f ms, ratio %.2f\n", names[h], g_median[h][0],
                g_median[h][1], g_median[h][0] / g_median[h][1]);
  }
  g_context.reset();
  return 0;
}
