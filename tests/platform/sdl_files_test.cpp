// The Linux backend's file names: a '\' is a separator in the program's own data names
// ("model\teapot.txt", relative or joined to the current directory), and an ordinary
// character in a path the user gave.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

class SdlFileNames : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vitrelle-files.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    previous_ = fs::current_path();
    fs::create_directories(root_ / "cwd");
    fs::current_path(root_ / "cwd");
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(root_);
  }
  void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  // What ReadWholeFile reads for name, or "error N".
  static std::string Read(const std::string& name) {
    std::vector<char> bytes;
    const int code = plat::ReadWholeFile(name, bytes);
    return code == 0 ? std::string(bytes.begin(), bytes.end()) : "error " + std::to_string(code);
  }

  fs::path root_, previous_;
};

TEST_F(SdlFileNames, BackslashesSeparateOnlyTheProgramsOwnNames) {
  const std::string cwd = (root_ / "cwd").string();
  Write(root_ / "cwd" / "model" / "teapot.txt", "data");
  // A user's folder whose name holds a backslash, outside the current directory, and
  // one in it; beside each, what the name would mean with '/' in place of '\'.
  Write(root_ / "user\\models" / "a.txt", "user's file");
  Write(root_ / "user" / "models" / "a.txt", "wrong file");
  Write(root_ / "cwd" / "mine\\b.txt", "user's file in the current directory");
  Write(root_ / "cwd" / "mine" / "b.txt", "wrong file");
  const std::string user = (root_ / "user\\models" / "a.txt").string();
  struct Case {
    std::string name, read;
  };
  const Case cases[] = {
      {"model\\teapot.txt", "data"},
      {cwd + "/model\\teapot.txt", "data"},
      {cwd + "\\model\\teapot.txt", "data"},
      {"model/teapot.txt", "data"},
      {user, "user's file"},
      {"mine\\b.txt", "user's file in the current directory"},
      {cwd + "/mine\\b.txt", "user's file in the current directory"},
      // A user's path is never read as another file, even where one exists.
      {(root_ / "user\\models" / "none.txt").string(), "error 2"},
      {root_.string() + "/user\\models\\a.txt", "error 2"},
      {"model\\none.txt", "error 2"},
      {"nowhere\\none.txt", "error 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Read(c.name), c.read);
    EXPECT_EQ(plat::FileExists(c.name.c_str()), c.read.rfind("error", 0) != 0);
  }
  EXPECT_TRUE(plat::DirectoryExists(cwd + "\\model"));
  EXPECT_TRUE(plat::DirectoryExists((root_ / "user\\models").string()));
}

}  // namespace
