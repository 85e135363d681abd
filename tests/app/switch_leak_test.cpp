// A thousand model switches in a row through the window procedure: the model's arrays
// stop growing once every file has been read, and the process does not grow with them.
// In the sanitizer build LeakSanitizer checks the same run at exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/mainform.h"
#include "app/winproc.h"
#include "assets/Alltypes.h"
#include "support/fake_platform.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSwitches = 1000;

// Resident set size of this process in KiB (VmRSS of /proc/self/status); -1 if unreadable.
long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

struct Capacities {
  std::size_t vertices, normals, faces, texFaces, texCoords;
  bool operator==(const Capacities&) const = default;
};

Capacities CapacitiesOf(const Tmodel& m) {
  return {m.vertices.capacity(), m.normals.capacity(), m.faces.capacity(), m.texFaces.capacity(),
          m.texCoords.capacity()};
}

std::size_t Largest(const Capacities& c) {
  return std::max({c.vertices, c.normals, c.faces, c.texFaces, c.texCoords});
}

class SwitchLeakTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedState();
    fake::Reset();
    // The generated models (up to ten thousand triangles) when they have been made,
    // otherwise one-triangle files: the same switches, smaller numbers.
    const fs::path generated = fs::path(VITRELLE_RUN_DATA) / "model";
    std::error_code ec;
    if (fs::is_directory(generated, ec)) {
      fs::create_directories(dir_.path() / "model");
      fs::copy(generated, dir_.path() / "model", fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    }
    realModels_ = !ec && fs::exists(dir_.path() / "model" / "torus_knot.txt");
    if (!realModels_) WriteAllModels(dir_);

    form_ = std::make_unique<Tmainform>();
    form_->Width = 1024;
    form_->Height = 768;
    mainform = form_.get();
    model_ = std::make_unique<Tmodel>();
    model_->LoadFromFile("model\\teaport.txt");
    displayModel = model_.get();
  }
  void TearDown() override {
    mainform = nullptr;
    displayModel = nullptr;
  }

  // Presses and releases the digit of table row `row`, as the window system sends it.
  void Tap(int row) {
    const auto vk = static_cast<plat::WParam>(kModelTable[row].virtualKey);
    WindowProcedure(0x100, plat::kWmKeyDown, vk, 0);
    WindowProcedure(0x100, plat::kWmKeyUp, vk, 0);
  }

  TempCurrentDir dir_;
  bool realModels_ = false;
  std::unique_ptr<Tmainform> form_;
  std::unique_ptr<Tmodel> model_;
};

TEST_F(SwitchLeakTest, ThousandSwitchesKeepMemoryFlat) {
  RecordProperty("real_models", realModels_ ? "yes" : "no");
  ASSERT_EQ(modelState, 1);
  // The digits in table order 1..9, 0 over and over, starting after 1 (shown already),
  // so that every tap loads a different file.
  std::size_t largestCount = 0;
  Capacities afterFirstRound{};
  long rssAt100 = -1;
  for (int i = 1; i <= kSwitches; ++i) {
    const int row = i % 10;
    const std::int32_t before = modelState;
    Tap(row);
    ASSERT_NE(modelState, before) << "switch " << i;
    ASSERT_EQ(modelState, kModelTable[row].state) << "switch " << i;
    ASSERT_FALSE(keys[kModelTable[row].virtualKey]);
    const Tmodel& m = *displayModel;
    largestCount = std::max({largestCount, static_cast<std::size_t>(m.vertexCount), static_cast<std::size_t>(m.faceCount),
                             static_cast<std::size_t>(m.texCoordCount), static_cast<std::size_t>(m.texFaceCount)});
    // Every file has been read once after ten switches; from then on the same point of
    // the round must find the same capacities.
    if (i == 10) afterFirstRound = CapacitiesOf(m);
    if (i > 10 && i % 10 == 0) {
      ASSERT_EQ(CapacitiesOf(m), afterFirstRound) << "switch " << i;
    }
    if (i == 100) rssAt100 = ResidentKiB();
  }
  // One entry more than the file fills, and no more than a doubling's worth of slack.
  EXPECT_LE(Largest(CapacitiesOf(*displayModel)), 2 * (largestCount + 1));

  const long rssAt1000 = ResidentKiB();
  ASSERT_GT(rssAt100, 0);
  ASSERT_GT(rssAt1000, 0);
  std::printf("[ SwitchLeak ] %s models, largest count %zu, VmRSS %ld KiB at switch 100, %ld KiB at %d\n",
              realModels_ ? "generated" : "one-triangle", largestCount, rssAt100, rssAt1000, kSwitches);
  EXPECT_LT(rssAt1000 - rssAt100, 2048) << "resident memory grew by " << (rssAt1000 - rssAt100) << " KiB";
}

}  // namespace
