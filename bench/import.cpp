// vitrelle-model import of a large scan: a generated OBJ of 1,000,000 triangles (about
// 60 MB, a bumpy sphere with normals) imported and simplified to the triangle budget by
// the real tool, against Assimp alone reading the same file, alternating in the same run.
// Each side runs in a process of its own, so its peak resident memory (the tool's with
// its reader's) is measured as well.
#include <assimp/Importer.hpp>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kRings = 500, kSegments = 1000;  // 2 x 500 x 1000 triangles

struct ScanFile {
  fs::path dir, path;
  double megabytes = 0;
  ScanFile() {
    dir = fs::temp_directory_path() / ("vitrelle_import_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    path = dir / "scan.obj";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    const double pi = 3.14159265358979323846;
    // Rings of points from pole to pole (the poles are rings of coincident points).
    for (int i = 0; i <= kRings; ++i)
      for (int j = 0; j < kSegments; ++j) {
        const double th = pi * i / kRings, ph = 2 * pi * j / kSegments;
        const double r = 1 + 0.03 * std::sin(9 * th) * std::cos(13 * ph);
        const double x = std::sin(th) * std::cos(ph), y = std::cos(th), z = std::sin(th) * std::sin(ph);
        std::fprintf(f, "v %.5f %.5f %.5f\nvn %.4f %.4f %.4f\n", r * x, r * y, r * z, x, y, z);
      }
    auto id = [](int i, int j) { return i * kSegments + (j % kSegments) + 1; };
    for (int i = 0; i < kRings; ++i)
      for (int j = 0; j < kSegments; ++j) {
        const int a = id(i, j), b = id(i, j + 1), c = id(i + 1, j), d = id(i + 1, j + 1);
        std::fprintf(f, "f %d//%d %d//%d %d//%d\nf %d//%d %d//%d %d//%d\n", a, a, b, b, c, c, b, b, d, d, c, c);
      }
    std::fclose(f);
    megabytes = static_cast<double>(fs::file_size(path)) / 1e6;
  }
  ~ScanFile() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

ScanFile& Scan() {
  static ScanFile scan;
  return scan;
}

struct Run {
  double seconds = 0, peakMB = 0;
  bool ok = false;
};

// Runs body in a child process; wall time and the peak resident memory of the child and
// everything it waited for.
template <class Body>
Run InChild(Body body) {
  const auto t0 = std::chrono::steady_clock::now();
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  rusage use{};
  ::wait4(pid, &status, 0, &use);
  Run r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.peakMB = static_cast<double>(use.ru_maxrss) / 1024.0;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

void BM_ImportVersusAssimpRead(benchmark::State& state) {
  ScanFile& scan = Scan();
  const std::string out = (scan.dir / "scan.txt").string();
  Run assimp, import;
  double assimpTotal = 0, importTotal = 0;
  int n = 0;
  for (auto _ : state) {
    assimp = InChild([&] {
      Assimp::Importer importer;
      return importer.ReadFile(scan.path.string(), 0) != nullptr ? 0 : 1;
    });
    import = InChild([&] {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::execl(VITRELLE_MODEL_TOOL, "vitrelle-model", "import", scan.path.c_str(), out.c_str(), "--force",
              static_cast<char*>(nullptr));
      return 127;
    });
    if (!assimp.ok || !import.ok) {
      state.SkipWithError("a run failed");
      return;
    }
    assimpTotal += assimp.seconds;
    importTotal += import.seconds;
    ++n;
  }
  state.counters["file_MB"] = scan.megabytes;
  state.counters["assimp_read_s"] = assimpTotal / n;
  state.counters["import_s"] = importTotal / n;
  state.counters["ratio"] = importTotal / assimpTotal;
  state.counters["assimp_peak_MB"] = assimp.peakMB;
  state.counters["import_peak_MB"] = import.peakMB;
  std::printf("import of %.1f MB, 1,000,000 triangles: %.2f s (peak %.0f MB); Assimp reading alone %.2f s (peak %.0f MB); ratio %.2f\n",
              scan.megabytes, importTotal / n, import.peakMB, assimpTotal / n, assimp.peakMB, importTotal / assimpTotal);
}
BENCHMARK(BM_ImportVersusAssimpRead)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
