// The Linux backend's file names: a '\' is a separator in the program's own data names
// ("model\teapot.txt", relative or joined to the current directory), and an ordinary
// character in a path the user gave. The temporary files' names and their clearing up.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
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

namespace {

// When the process began (/proc/PID/stat's 22nd field), as the temporary files' names
// carry it.
unsigned long long StartOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
  }
  return std::stoull(field);
}

std::string Hex(unsigned long long v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%llx", v);
  return buf;
}

}  // namespace

// The temporary files a killed run left go at the next start; those of live processes,
// and every file not named as ours, stay.
TEST_F(SdlFileNames, LeftoverTemporaryFilesOfEndedProcessesGo) {
  const fs::path temp = root_ / "tmp";
  fs::create_directories(temp);
  ASSERT_EQ(setenv("TMPDIR", temp.c_str(), 1), 0);
  const std::string mine = plat::CreateTemporaryFile(".txt");
  ASSERT_FALSE(mine.empty());
  EXPECT_EQ(fs::path(mine).parent_path(), temp);

  // A process that has ended: a child, reaped.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  const unsigned long long childStart = StartOf(child);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  const std::string self = std::to_string(::getpid()), own = Hex(StartOf(::getpid()));
  const std::string dead = "vitrelle-" + std::to_string(child) + "-" + Hex(childStart) + "-a1b2c3";
  // This very process id, but of an earlier process that had it.
  const std::string earlier = "vitrelle-" + self + "-" + Hex(StartOf(::getpid()) - 1) + "-d4e5f6";
  const std::string live = "vitrelle-" + self + "-" + own + "-0a0b0c";
  struct Case {
    std::string name;
    bool stays;
  };
  const Case cases[] = {
      {dead + ".txt", false},
      {"." + dead + ".txt.Q1w2E3", false},  // the model tool's file beside it
      {earlier + ".txt", false},
      {live + ".txt", true},
      {"." + live + ".txt.R4t5Y6", true},
      {"vitrelle-Ab12Cd.txt", true},  // no owner in its name
      {"vitrelle-x-1-abc.txt", true},
      {"vitrelle-pictures.a1b2c3", true},
      {"other-" + std::to_string(child) + "-1.txt", true},
  };
  for (const Case& c : cases) Write(temp / c.name, "");
  fs::create_directories(temp / (dead + ".dir"));  // a folder is not one of our files

  plat::RemoveLeftoverTemporaryFiles();
  unsetenv("TMPDIR");

  for (const Case& c : cases) EXPECT_EQ(fs::exists(temp / c.name), c.stays) << c.name;
  EXPECT_TRUE(fs::exists(mine));
  EXPECT_TRUE(fs::is_directory(temp / (dead + ".dir")));
}
