// The Linux backend's clips through the seam, on real files and the real encoder: where
// the Videos folder is, a clip written beside the caller into an MP4 whose index comes
// first and holds every frame, the frames' buffers handed back for the next ones, the
// starts that are refused, and a clip given up that leaves nothing behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/shared/clips.h"

namespace {

namespace fs = std::filesystem;

class SdlClips : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vitrelle-clips.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "cfg");
    Set("HOME", (root_ / "home").string());
    Set("XDG_CONFIG_HOME", (root_ / "cfg").string());
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_)
      if (value.first) setenv(name.c_str(), value.second.c_str(), 1); else unsetenv(name.c_str());
    fs::remove_all(root_);
  }
  void Set(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    saved_.push_back({name, {old != nullptr, old ? old : ""}});
    setenv(name.c_str(), value.c_str(), 1);
  }
  static std::vector<std::uint8_t> Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static plat::ClipSaved WaitForEnd() {
    plat::ClipSaved r;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!plat::PollClipSave(r)) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "the clip never ended";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return r;
  }
  // A frame of w x h, its colours moving with n.
  static std::vector<std::uint8_t> Frame(int w, int h, int n) {
    std::vector<std::uint8_t> f(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        std::uint8_t* p = f.data() + (static_cast<std::size_t>(y) * w + x) * 4;
        p[0] = static_cast<std::uint8_t>(x * 4 + n);
        p[1] = static_cast<std::uint8_t>(y * 4);
        p[2] = static_cast<std::uint8_t>(128 + n);
        p[3] = 255;
      }
    return f;
  }

  fs::path root_;
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
};

std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 | std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// The boxes' types at the top level, in order.
std::vector<std::string> TopBoxes(const std::vector<std::uint8_t>& b) {
  std::vector<std::string> types;
  for (std::size_t at = 0; at + 8 <= b.size();) {
    const std::uint32_t size = U32(b, at);
    types.emplace_back(b.begin() + static_cast<std::ptrdiff_t>(at + 4), b.begin() + static_cast<std::ptrdiff_t>(at + 8));
    if (size < 8) break;
    at += size;
  }
  return types;
}

// Where a box of this type first starts (its size field), or npos.
std::size_t Find(const std::vector<std::uint8_t>& b, const char* type) {
  for (std::size_t at = 4; at + 4 <= b.size(); ++at)
    if (std::equal(type, type + 4, b.begin() + static_cast<std::ptrdiff_t>(at))) return at - 4;
  return std::string::npos;
}

TEST_F(SdlClips, VideosFolderFromUserDirsOrVideos) {
  EXPECT_EQ(plat::shared::VideosFolder(), (root_ / "home/Videos").string());
  std::ofstream(root_ / "cfg/user-dirs.dirs")
      << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_VIDEOS_DIR=\"$HOME/Filme\"\nXDG_MUSIC_DIR=\"$HOME/Musik\"\n";
  EXPECT_EQ(plat::shared::VideosFolder(), (root_ / "home/Filme").string());
}

// 45 frames of 64x48 through the seam: the file in the made Videos folder, told once; ftyp,
// moov, then mdat; the index holds 45 samples at 30 a second and a High or Main profile
// stream; the chunk's offset points into mdat. After the first few frames the caller's
// vector comes back holding a frame's buffer.
TEST_F(SdlClips, AClipWrittenBesideTheCaller) {
  constexpr int w = 64, h = 48, frames = 45;
  ASSERT_TRUE(plat::StartClip(w, h));
  EXPECT_FALSE(plat::StartClip(w, h)) << "a second clip while one runs";
  std::size_t handedBack = 0;
  for (int n = 0; n < frames; ++n) {
    std::vector<std::uint8_t> f = Frame(w, h, n);
    plat::AddClipFrame(f);
    if (f.capacity() >= static_cast<std::size_t>(w) * h * 4) ++handedBack;
    // A few frames' time, so that the encoder has some behind it.
    if (n < 10) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GT(handedBack, 0u) << "no buffer ever came back";
  plat::FinishClip();
  EXPECT_FALSE(plat::StartClip(w, h)) << "a new clip before the last one's end was polled";
  const plat::ClipSaved r = WaitForEnd();
  plat::ClipSaved again;
  EXPECT_FALSE(plat::PollClipSave(again)) << "the end is told once";
  ASSERT_EQ(r.kind, plat::ClipSaved::Kind::Saved) << r.code;
  EXPECT_EQ(r.folder, "~/Videos");
  EXPECT_EQ(r.name.rfind("Vitrelle ", 0), 0u);
  EXPECT_EQ(r.name.substr(r.name.size() - 4), ".mp4");

  const std::vector<std::uint8_t> mp4 = Read(root_ / "home/Videos" / r.name);
  EXPECT_EQ(TopBoxes(mp4), (std::vector<std::string>{"ftyp", "moov", "mdat"}));
  const std::size_t stsz = Find(mp4, "stsz"), stts = Find(mp4, "stts"), stco = Find(mp4, "stco");
  const std::size_t mdhd = Find(mp4, "mdhd"), avcC = Find(mp4, "avcC"), mdat = Find(mp4, "mdat");
  ASSERT_NE(stsz, std::string::npos);
  ASSERT_NE(stts, std::string::npos);
  ASSERT_NE(stco, std::string::npos);
  ASSERT_NE(mdhd, std::string::npos);
  ASSERT_NE(avcC, std::string::npos);
  EXPECT_EQ(U32(mp4, stsz + 16), std::uint32_t{frames});
  // One run of 45 frames, each a 30th of the media's time scale.
  const std::uint32_t scale = U32(mp4, mdhd + 20);
  EXPECT_EQ(U32(mp4, stts + 12), 1u);
  EXPECT_EQ(U32(mp4, stts + 16), std::uint32_t{frames});
  EXPECT_EQ(U32(mp4, stts + 20) * 30, scale);
  const std::uint8_t profile = mp4[avcC + 9];
  EXPECT_TRUE(profile == 77 || profile == 100) << "profile " << int(profile);
  EXPECT_EQ(U32(mp4, stco + 16), mdat + 8);
  std::uint64_t sum = 0;
  for (int i = 0; i < frames; ++i) sum += U32(mp4, stsz + 20 + 4 * static_cast<std::size_t>(i));
  EXPECT_EQ(sum + 8, U32(mp4, mdat));
  EXPECT_EQ(mdat + U32(mp4, mdat), mp4.size());
  // The first frame starts afresh.
  const std::size_t stss = Find(mp4, "stss");
  ASSERT_NE(stss, std::string::npos);
  EXPECT_EQ(U32(mp4, stss + 16), 1u);
}

// Sizes a clip cannot have; and a clip given up: its folder gets nothing, not even the
// hidden file a clip is written into, and the next clip may start.
TEST_F(SdlClips, RefusedAndAbandonedClips) {
  for (const auto& [w, h] : {std::pair{63, 48}, std::pair{64, 47}, std::pair{0, 48}, std::pair{64, -2}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    EXPECT_FALSE(plat::StartClip(w, h));
  }
  ASSERT_TRUE(plat::StartClip(64, 48));
  for (int n = 0; n < 10; ++n) {
    std::vector<std::uint8_t> f = Frame(64, 48, n);
    plat::AddClipFrame(f);
  }
  plat::AbandonClip();
  plat::ClipSaved r;
  EXPECT_FALSE(plat::PollClipSave(r)) << "a clip given up has no end to tell";
  const fs::path videos = root_ / "home/Videos";
  EXPECT_TRUE(!fs::exists(videos) || fs::is_empty(videos));
  ASSERT_TRUE(plat::StartClip(64, 48)) << "the next clip";
  std::vector<std::uint8_t> f = Frame(64, 48, 0);
  plat::AddClipFrame(f);
  plat::FinishClip();
  EXPECT_EQ(WaitForEnd().kind, plat::ClipSaved::Kind::Saved);
}

TEST(ClipName, LocalTimeFields) {
  std::tm t{};
  t.tm_year = 2027 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 2;
  t.tm_hour = 3;
  t.tm_min = 4;
  t.tm_sec = 5;
  EXPECT_EQ(plat::shared::ClipFileName(t, 1), "Vitrelle 2027-01-02 03.04.05.mp4");
  EXPECT_EQ(plat::shared::ClipFileName(t, 2), "Vitrelle 2027-01-02 03.04.05 (2).mp4");
}

}  // namespace
