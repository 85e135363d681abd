// Model loading speed: a finely tessellated torus of more than 20 MB, read by
// Tmodel::LoadFromFile and by a plain std::ifstream >> reader of the same file; beside
// it the shipped models (the build's run directory) and a torus of about 77 MB, the
// large-file path of a model switch.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/Alltypes.h"
#include "base/glinc.h"
#include "platform/null/offscreen.h"

namespace {

namespace fs = std::filesystem;


// Writes the torus once per process into a private temp directory and makes that the
// current directory, since LoadFromFile names files relative to it.
struct TorusFile {
  fs::path dir;
  std::string name;
  double megabytes = 0.0;

  TorusFile(int rings, int sides, const char* file) : name(file) {
    const int kRings = rings, kSides = sides;
    dir = fs::temp_directory_path() / ("vitrelle_model_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path path = dir / name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    const int v = kRings * kSides;
    const int faces = 2 * v;
    const double R = 20.0, r = 7.0, pi = 3.14159265358979323846;
    std::fprintf(f, "%d %d\n", v, faces);
    for (int i = 0; i < kRings; ++i)
      for (int j = 0; j < kSides; ++j) {
        const double a = 2 * pi * i / kRings, b = 2 * pi * j / kSides;
        std::fprintf(f, "%.6f %.6f %.6f\n", (R + r * std::cos(b)) * std::cos(a), r * std::sin(b),
                     (R + r * std::cos(b)) * std::sin(a));
      }
    auto id = [=](int i, int j) { return (i % kRings) * kSides + (j % kSides); };
    for (int i = 0; i < kRings; ++i)
      for (int j = 0; j < kSides; ++j) {
        std::fprintf(f, "%d %d %d\n", id(i, j), id(i + 1, j), id(i + 1, j + 1));
        std::fprintf(f, "%d %d %d\n", id(i, j), id(i + 1, j + 1), id(i, j + 1));
      }
    std::fprintf(f, "%d\n", v);
    for (int i = 0; i < kRings; ++i)
      for (int j = 0; j < kSides; ++j)
        std::fprintf(f, "%.6f %.6f\n", static_cast<double>(i) / kRings, static_cast<double>(j) / kSides);
    std::fprintf(f, "%d\n", faces);
    for (int i = 0; i < kRings; ++i)
      for (int j = 0; j < kSides; ++j) {
        std::fprintf(f, "%d %d %d\n", id(i, j), id(i + 1, j), id(i + 1, j + 1));
        std::fprintf(f, "%d %d %d\n", id(i, j), id(i + 1, j + 1), id(i, j + 1));
      }
    for (int i = 0; i < kRings; ++i)
      for (int j = 0; j < kSides; ++j) {
        const double a = 2 * pi * i / kRings, b = 2 * pi * j / kSides;
        std::fprintf(f, "%.6f %.6f %.6f\n", std::cos(b) * std::cos(a), std::sin(b), std::cos(b) * std::sin(a));
      }
    std::fclose(f);
    megabytes = static_cast<double>(fs::file_size(path)) / 1e6;
    fs::current_path(dir);
  }
  ~TorusFile() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

TorusFile& Torus() {
  static TorusFile torus(640, 320, "torus.txt");
  return torus;
}

TorusFile& LargeTorus() {
  static TorusFile torus(1020, 480, "large.txt");
  return torus;
}

// The straightforward reader: the same records through the stream operators.
void ReadWithIfstream(const std::string& name, Tmodel& m) {
  std::ifstream in(name);
  in >> m.vertexCount >> m.faceCount;
  m.vertices.resize(m.vertexCount + 1);
  m.faces.resize(m.faceCount + 1);
  for (int i = 0; i < m.vertexCount; ++i) in >> m.vertices[i].x >> m.vertices[i].y >> m.vertices[i].z;
  for (int i = 0; i < m.faceCount; ++i) in >> m.faces[i].a >> m.faces[i].b >> m.faces[i].c;
  in >> m.texCoordCount;
  m.texCoords.resize(m.texCoordCount + 1);
  m.texFaces.resize(m.faceCount + 1);
  for (int i = 0; i < m.texCoordCount; ++i) in >> m.texCoords[i].u >> m.texCoords[i].v;
  in >> m.texFaceCount;
  for (int i = 0; i < m.texFaceCount; ++i) in >> m.texFaces[i].a >> m.texFaces[i].b >> m.texFaces[i].c;
  m.normals.resize(m.vertexCount + 1);
  for (int i = 0; i < m.vertexCount; ++i) in >> m.normals[i].x >> m.normals[i].y >> m.normals[i].z;
}

// Wall time and this thread's CPU time (which leaves out what other processes on a busy
// machine take from it), in seconds.
struct Clocks {
  double wall, cpu;
  static Clocks Now() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return {std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(),
            static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9};
  }
};

// A reload into the same model, as at every model switch of the program (the arrays
// are resized in place).
void ReloadEachIteration(benchmark::State& state, const TorusFile& torus) {
  Tmodel m;
  for (auto _ : state) {
    m.LoadFromFile(torus.name);
    benchmark::DoNotOptimize(m.normals.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * torus.megabytes * 1e6));
  state.counters["file_MB"] = torus.megabytes;
}

void BM_LoadFromFile(benchmark::State& state) { ReloadEachIteration(state, Torus()); }
BENCHMARK(BM_LoadFromFile)->Unit(benchmark::kMillisecond);

// The first load into a new model: every array is fresh memory.
void BM_LoadFromFileIntoNewModel(benchmark::State& state) {
  TorusFile& torus = Torus();
  for (auto _ : state) {
    Tmodel m;
    m.LoadFromFile(torus.name);
    benchmark::DoNotOptimize(m.normals.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * torus.megabytes * 1e6));
}
BENCHMARK(BM_LoadFromFileIntoNewModel)->Unit(benchmark::kMillisecond);

void BM_IfstreamReference(benchmark::State& state) {
  TorusFile& torus = Torus();
  Tmodel m;
  for (auto _ : state) {
    ReadWithIfstream(torus.name, m);
    benchmark::DoNotOptimize(m.normals.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * torus.megabytes * 1e6));
}
BENCHMARK(BM_IfstreamReference)->Unit(benchmark::kMillisecond);

// Both readers in the same run, alternating, each reloading its own model, so the
// ratio is not skewed by the machine being busier for one of them; the results must
// agree. Figures by wall time and by this thread's CPU time.
void BM_LoaderVersusIfstream(benchmark::State& state) {
  TorusFile& torus = Torus();
  double loaderWall = 0.0, loaderCpu = 0.0, referenceWall = 0.0, referenceCpu = 0.0;
  Tmodel a, b;
  for (auto _ : state) {
    const Clocks t0 = Clocks::Now();
    a.LoadFromFile(torus.name);
    const Clocks t1 = Clocks::Now();
    ReadWithIfstream(torus.name, b);
    const Clocks t2 = Clocks::Now();
    loaderWall += t1.wall - t0.wall;
    loaderCpu += t1.cpu - t0.cpu;
    referenceWall += t2.wall - t1.wall;
    referenceCpu += t2.cpu - t1.cpu;
    if (a.vertexCount != b.vertexCount || a.vertices[123].x != b.vertices[123].x ||
        a.normals[4567].z != b.normals[4567].z || a.texFaces[999].c != b.texFaces[999].c)
      state.SkipWithError("the two readers disagree");
  }
  const double mb = torus.megabytes * static_cast<double>(state.iterations());
  state.counters["loader_MB/s"] = mb / loaderWall;
  state.counters["ifstream_MB/s"] = mb / referenceWall;
  state.counters["ratio"] = referenceWall / loaderWall;
  state.counters["loader_cpu_MB/s"] = mb / loaderCpu;
  state.counters["ifstream_cpu_MB/s"] = mb / referenceCpu;
  state.counters["ratio_cpu"] = referenceCpu / loaderCpu;
}
BENCHMARK(BM_LoaderVersusIfstream)->Unit(benchmark::kMillisecond)->Iterations(5);

// A model switch to a large file (about 77 MB), reloading the same model as the
// program does; the read buffer is kept between loads.
void BM_LoadLargeFile(benchmark::State& state) { ReloadEachIteration(state, LargeTorus()); }
BENCHMARK(BM_LoadLargeFile)->Unit(benchmark::kMillisecond)->Iterations(5);

// The shipped display models in turn (build/run/model), as the digit keys load them.
void BM_LoadShippedModels(benchmark::State& state) {
  const fs::path models = fs::path(VITRELLE_RUN_DATA) / "model";
  const char* names[] = {"teaport.txt", "sprite.txt", "sphere.txt", "zvesa.txt", "torus_knot.txt",
                         "aka.txt",     "aug.txt",    "contr.txt",  "butterfly.txt", "plant.txt"};
  double bytes = 0;
  std::error_code ec;
  for (const char* n : names) bytes += static_cast<double>(fs::file_size(models / n, ec));
  if (ec) {
    state.SkipWithError("no shipped models in the build's run directory");
    return;
  }
  // The loader names files relative to the current directory, as the program does.
  const fs::path back = fs::current_path();
  fs::current_path(VITRELLE_RUN_DATA);
  Tmodel m;
  for (auto _ : state)
    for (const char* n : names) {
      m.LoadFromFile(std::string("model/") + n);
      benchmark::DoNotOptimize(m.normals.data());
    }
  fs::current_path(back);
  state.SetBytesProcessed(static_cast<int64_t>(static_cast<double>(state.iterations()) * bytes));
  state.counters["files_MB"] = bytes / 1e6;
}
BENCHMARK(BM_LoadShippedModels)->Unit(benchmark::kMillisecond);

// One frame's worth of the torus in immediate mode (409,600 triangles) into a small
// OSMesa buffer: the cost of Draw's eleven calls per triangle plus Mesa's own work.
void BM_DrawTorus(benchmark::State& state) {
  TorusFile& torus = Torus();
  OsMesaContext gl(64, 64);
  Tmodel m;
  m.LoadFromFile(torus.name);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1, 1, -1, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  for (auto _ : state) {
    m.Draw();
    glFinish();
  }
  state.counters["triangles/s"] =
      benchmark::Counter(static_cast<double>(m.texFaceCount) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawTorus)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
