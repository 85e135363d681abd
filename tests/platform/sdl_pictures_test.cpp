// The Linux backend's pictures of the view, on real files: where the pictures folder is
// (user-dirs.dirs, ~/Pictures), the names of one second, that no file is ever replaced or
// left half written, a folder that cannot be written, and the whole save beside the loop.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include "platform/platform.h"
#include "platform/shared/pictures.h"

namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the test's length (unset when value is null).
class EnvSetting {
 public:
  EnvSetting(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value) setenv(name, value, 1); else unsetenv(name);
  }
  ~EnvSetting() {
    if (had_) setenv(name_, old_.c_str(), 1); else unsetenv(name_);
  }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

class SdlPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vitrelle-pictures.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    if (locked_) Unlock(locked_dir_);
    fs::remove_all(root_);
  }
  static void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // A folder nobody may write into: read-only for a user, immutable for root (who passes
  // over permission bits).
  void Lock(const fs::path& dir) {
    fs::create_directories(dir);
    if (geteuid() == 0) {
      ASSERT_EQ(std::system(("chattr +i '" + dir.string() + "'").c_str()), 0) << "chattr +i is needed as root";
    } else {
      ::chmod(dir.c_str(), 0555);
    }
    locked_ = true;
    locked_dir_ = dir;
  }
  static void Unlock(const fs::path& dir) {
    if (geteuid() == 0)
      (void)std::system(("chattr -i '" + dir.string() + "' 2>/dev/null").c_str());
    else
      ::chmod(dir.c_str(), 0755);
  }

  fs::path root_;
  bool locked_ = false;
  fs::path locked_dir_;
};

std::tm When() {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 17;
  t.tm_hour = 23;
  t.tm_min = 5;
  t.tm_sec = 41;
  return t;
}

TEST_F(SdlPictures, FolderFromUserDirsOrPictures) {
  struct Case {
    const char* what;
    bool configHome;       // XDG_CONFIG_HOME set to root/cfg (else ~/.config)
    const char* userDirs;  // the file's text, null: no file
    std::string expected;  // below root_ unless absolute
  };
  const Case cases[] = {
      {"$HOME form", true, "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "home/Bilder"},
      {"absolute form", true, "XDG_PICTURES_DIR=\"/srv/shots\"\n", "/srv/shots"},
      {"escaped quote, the last line holds", true,
       "XDG_PICTURES_DIR=\"$HOME/old\"\n  XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"\n", "home/My \"Pics\""},
      {"~/.config without XDG_CONFIG_HOME", false, "XDG_PICTURES_DIR=\"$HOME/Obrazy\"\n", "home/Obrazy"},
      {"no file", true, nullptr, "home/Pictures"},
      {"no picture line", true, "XDG_MUSIC_DIR=\"$HOME/Music\"\n", "home/Pictures"},
      {"a relative value is not taken", true, "XDG_PICTURES_DIR=\"Pictures2\"\n", "home/Pictures"},
      {"an unclosed quote is not taken", true, "XDG_PICTURES_DIR=\"$HOME/Half\n", "home/Pictures"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_ / "cfg");
    fs::remove_all(root_ / "home");
    fs::create_directories(root_ / "home");
    const fs::path configDir = c.configHome ? root_ / "cfg" : root_ / "home/.config";
    if (c.userDirs) Write(configDir / "user-dirs.dirs", c.userDirs);
    EnvSetting home("HOME", (root_ / "home").c_str());
    EnvSetting config("XDG_CONFIG_HOME", c.configHome ? (root_ / "cfg").c_str() : nullptr);
    const std::string want = c.expected[0] == '/' ? c.expected : (root_ / c.expected).string();
    EXPECT_EQ(plat::shared::PicturesFolder(), want);
  }
}

TEST_F(SdlPictures, NamesOfOneSecondAndNothingReplaced) {
  const fs::path dir = root_ / "made/on/demand";
  const std::vector<std::uint8_t> png = {'p', 'n', 'g', '1'};
  // An existing picture of that second and a stray file: neither is touched.
  Write(dir / "Vitrelle 2026-12-17 23.05.41.png", "theirs");
  Write(dir / "Vitrelle 2026-12-17 23.05.41 (3).png", "theirs too");
  const char* const expected[] = {"Vitrelle 2026-12-17 23.05.41 (2).png", "Vitrelle 2026-12-17 23.05.41 (4).png",
                                  "Vitrelle 2026-12-17 23.05.41 (5).png"};
  for (const char* name : expected) {
    const plat::PictureSaved r = plat::shared::WritePictureInto(dir.string(), png, When());
    EXPECT_EQ(r.kind, plat::PictureSaved::Kind::Saved);
    EXPECT_EQ(r.name, name);
    EXPECT_EQ(Read(dir / name), "png1");
  }
  EXPECT_EQ(Read(dir / "Vitrelle 2026-12-17 23.05.41.png"), "theirs");
  EXPECT_EQ(Read(dir / "Vitrelle 2026-12-17 23.05.41 (3).png"), "theirs too");
  EXPECT_EQ(Names(dir).size(), 5u) << "a temporary file was left behind";
  // A folder made afresh takes the plain name.
  const plat::PictureSaved first = plat::shared::WritePictureInto((root_ / "fresh").string(), png, When());
  EXPECT_EQ(first.name, "Vitrelle 2026-12-17 23.05.41.png");
  EXPECT_EQ(Names(root_ / "fresh"), std::vector<std::string>{"Vitrelle 2026-12-17 23.05.41.png"});
}

TEST_F(SdlPictures, FolderThatCannotBeWritten) {
  const fs::path dir = root_ / "locked";
  Write(dir / "kept.png", "kept");
  Lock(dir);
  const plat::PictureSaved r = plat::shared::WritePictureInto(dir.string(), {1, 2, 3}, When());
  EXPECT_EQ(r.kind, plat::PictureSaved::Kind::NoPermission);
  EXPECT_TRUE(r.name.empty());
  EXPECT_EQ(Names(dir), std::vector<std::string>{"kept.png"});
  // Nor can a folder be made inside it.
  EXPECT_EQ(plat::shared::WritePictureInto((dir / "sub").string(), {1}, When()).kind,
            plat::PictureSaved::Kind::NoPermission);
}

// The whole save: the pixels as the loop reads them (bottom row first, RGBA) become a PNG,
// top row first and opaque, in ~/Pictures, while the caller goes on; a second start before
// the first is polled to its end is refused.
TEST_F(SdlPictures, SaveBesideTheLoop) {
  EnvSetting home("HOME", (root_ / "home").c_str());
  EnvSetting config("XDG_CONFIG_HOME", (root_ / "cfg").c_str());
  const int w = 3, h = 2;
  // Bottom row: red, green, blue; top row: white, black, grey. Alpha varies and is dropped.
  std::vector<std::uint8_t> rgba = {255, 0, 0, 10, 0, 255, 0, 20, 0, 0, 255, 30,
                                    255, 255, 255, 0, 0, 0, 0, 255, 128, 128, 128, 7};
  const std::vector<std::uint8_t> original = rgba;
  ASSERT_TRUE(plat::StartPictureSave(w, h, rgba));
  std::vector<std::uint8_t> again = original;
  EXPECT_FALSE(plat::StartPictureSave(w, h, again));
  EXPECT_EQ(again, original) << "a refused start keeps its pixels";
  plat::PictureSaved r;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!plat::PollPictureSave(r)) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(plat::PollPictureSave(r)) << "the end is told once";
  ASSERT_EQ(r.kind, plat::PictureSaved::Kind::Saved);
  EXPECT_EQ(r.name.rfind("Vitrelle ", 0), 0u);
  const fs::path file = root_ / "home/Pictures" / r.name;
  int fw = 0, fh = 0, channels = 0;
  stbi_uc* pixels = stbi_load(file.c_str(), &fw, &fh, &channels, 0);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(fw, w);
  EXPECT_EQ(fh, h);
  EXPECT_EQ(channels, 3);
  const std::vector<std::uint8_t> got(pixels, pixels + fw * fh * 3);
  stbi_image_free(pixels);
  EXPECT_EQ(got, (std::vector<std::uint8_t>{255, 255, 255, 0, 0, 0, 128, 128, 128, 255, 0, 0, 0, 255, 0, 0, 0, 255}));
}

TEST(PictureName, LocalTimeFields) {
  std::tm t{};
  t.tm_year = 2027 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 2;
  t.tm_hour = 3;
  t.tm_min = 4;
  t.tm_sec = 5;
  EXPECT_EQ(plat::shared::PictureFileName(t, 1), "Vitrelle 2027-01-02 03.04.05.png");
  EXPECT_EQ(plat::shared::PictureFileName(t, 12), "Vitrelle 2027-01-02 03.04.05 (12).png");
}

}  // namespace
