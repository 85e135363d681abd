// Start-up inside the process: a fresh OSMesa context at 1024x768, then what the program
// does after its context is current (ResizeViewport, InitScene with the shipped data) and
// its first frame (RenderFrame, glFinish). Window creation and the buffer swap are outside.
//
// The data directory is VITRELLE_BENCH_DATA, or else the build tree's run directory
// (../run beside this binary's folder), as make-assets writes it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/frame.h"
#include "app/mainform.h"
#include "app/scene_setup.h"
#include "assets/Alltypes.h"
#include "base/glinc.h"
#include "platform/null/offscreen.h"

namespace fs = std::filesystem;

namespace {

constexpr int kW = 1024, kH = 768;

fs::path DataDir() {
  if (const char* env = std::getenv("VITRELLE_BENCH_DATA")) return env;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path("run") : exe.parent_path().parent_path() / "run";
}

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Each iteration starts from nothing: a new context (so no texture survives), a new form,
// the camera and models set up again. The old models are left alive, as the program
// leaves its own; a few megabytes over the run.
void BM_StartupToFirstFrame(benchmark::State& state) {
  const fs::path data = DataDir();
  if (!fs::is_directory(data / "model") || !fs::is_directory(data / "bmp")) {
    state.SkipWithError(("no data directory with bmp/ and model/ at " + data.string()).c_str());
    return;
  }
  const fs::path previous = fs::current_path();
  fs::current_path(data);

  double contextMs = 0, initMs = 0, frameMs = 0;
  for (auto _ : state) {
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    auto context = std::make_unique<OsMesaContext>(kW, kH);
    Tmainform form;
    form.Width = kW;
    form.Height = kH;
    mainform = &form;
    hudWidth = kW;
    hudHeight = kH;
    modelState = 1;
    showHologram = helpShown = false;
    fps = 0;
    const auto t1 = clock::now();
    ResizeViewport(kW, kH);
    InitScene();
    const auto t2 = clock::now();
    RenderFrame();
    glFinish();
    const auto t3 = clock::now();
    benchmark::DoNotOptimize(context->buffer().data());
    contextMs += Ms(t1 - t0);
    initMs += Ms(t2 - t1);
    frameMs += Ms(t3 - t2);
    mainform = nullptr;
  }
  fs::current_path(previous);

  // The parts, averaged over the iterations: context creation, set-up, first frame.
  const double n = static_cast<double>(state.iterations());
  state.counters["context_ms"] = contextMs / n;
  state.counters["init_scene_ms"] = initMs / n;
  state.counters["first_frame_ms"] = frameMs / n;
}
BENCHMARK(BM_StartupToFirstFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
