// The import job through the real Linux backend, with a stand-in model tool written into
// the case's own folder (a shell script that says its progress, waits, fails, crashes or writes
// a small model as its input's name asks): the progress reaches the HUD's figures, a second
// file or a digit key cancels the import (its tool gone, its temporary files gone, its tool's
// own too when the tool had to be killed in the middle of its write), and every way the
// tool can end gives the model or the box, with the current model kept.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "app/open_model.h"
#include "app/winproc.h"
#include "assets/Alltypes.h"
#include "support/fake_platform.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool Running(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const std::size_t paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] != 'Z';
}

class ImportJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedState();
    fake::Reset();
    WriteAllModels(dir_);
    model_ = std::make_unique<Tmodel>();
    model_->LoadFromFile("model\\teaport.txt");
    displayModel = model_.get();
    modelState = 1;
    dir_.Write("four.txt", TinyModelText(4));
    temp_ = dir_.path() / "temp";
    fs::create_directory(temp_);
    ::setenv("TMPDIR", temp_.c_str(), 1);
    // Each case has its tool in its own folder: ctest runs the cases as processes side by
    // side, and one shared file would be removed or held busy by another case.
    tool_ = (dir_.path() / "vitrelle-model").string();
    modelToolFile = tool_;
    std::ofstream(tool_) << "#!/bin/sh\n"
                            "# import IN OUT --force --progress\n"
                            "echo $$ > \"$2.pid\"\n"
                            "echo '@progress 7' >&2\n"
                            "case \"$2\" in\n"
                            "  *slow*) sleep 30 ;;\n"
                            "  *stuck*)\n"
                            "    # In the middle of its write, and deaf to the request to end.\n"
                            "    trap '' TERM\n"
                            "    t=\"$(dirname \"$3\")/.$(basename \"$3\").Xy12Zw\"\n"
                            "    echo \"@temp $t\" >&2\n"
                            "    echo 'half a mo' > \"$t\"\n"
                            "    echo '@progress 97' >&2\n"
                            "    while :; do sleep 0.02; done ;;\n"
                            "  *crash*) kill -SEGV $$ ;;\n"
                            "  *fail*) echo \"vitrelle-model: $2: no triangles in the file\" >&2; exit 1 ;;\n"
                            "esac\n"
                            "cat '" << (dir_.path() / "four.txt").string() << "' > \"$3\"\n"
                            "echo '@progress 100' >&2\n";
    ::chmod(tool_.c_str(), 0755);
  }
  void TearDown() override {
    EndModelImports();
    modelToolFile.clear();
    ::unsetenv("TMPDIR");
    displayModel = nullptr;
  }
  // Polls as the loop does until the import has ended.
  void PollToEnd() {
    const auto until = Clock::now() + std::chrono::seconds(20);
    const char* name = nullptr;
    int percent = 0;
    while (ModelImportShown(name, percent) && Clock::now() < until) {
      PollModelImport();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(ModelImportShown(name, percent)) << "the import never ended";
  }
  int PidOf(const std::string& file) {
    int pid = 0;
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (pid == 0 && Clock::now() < until) {
      std::ifstream(file + ".pid") >> pid;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pid;
  }
  bool TempEmpty() const { return fs::is_empty(temp_); }
  // Polls as the loop does until the process has gone (at most limit).
  bool PollUntilGone(int pid, std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (Running(pid) && Clock::now() < until) {
      PollModelImport();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !Running(pid);
  }
  // Polls as the loop does until the temporary folder is empty (at most limit).
  bool PollUntilTempEmpty(std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (!TempEmpty() && Clock::now() < until) {
      PollModelImport();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return TempEmpty();
  }
  // Waits, polling, until the import says it has come to percent.
  void PollUntilPercent(int wanted) {
    const char* name = nullptr;
    int percent = 0;
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (ModelImportShown(name, percent) && percent < wanted && Clock::now() < until) PollModelImport();
    ASSERT_TRUE(ModelImportShown(name, percent));
    ASSERT_EQ(percent, wanted);
  }

  TempCurrentDir dir_;
  std::unique_ptr<Tmodel> model_;
  fs::path temp_;
  std::string tool_;
};

TEST_F(ImportJobTest, ProgressThenASecondFileCancelsTheFirst) {
  const std::string slow = (dir_.path() / "slow boat.stl").string();
  dir_.Write("slow boat.stl", "solid\n");
  OpenModelFile(slow);
  const char* name = nullptr;
  int percent = 0;
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (ModelImportShown(name, percent) && percent == 0 && Clock::now() < until) PollModelImport();
  ASSERT_TRUE(ModelImportShown(name, percent));
  EXPECT_EQ(percent, 7);
  EXPECT_STREQ(name, "slow boat.stl");
  EXPECT_EQ(modelState, 1);  // the start model stays while the tool works
  const int first = PidOf(slow);
  ASSERT_TRUE(Running(first));

  const std::string next = (dir_.path() / "next.stl").string();
  dir_.Write("next.stl", "solid\n");
  OpenModelFile(next);
  PollToEnd();
  EXPECT_TRUE(PollUntilGone(first, std::chrono::seconds(5)));
  EXPECT_EQ(displayModel->vertexCount, 4);
  EXPECT_EQ(modelState, kOpenedModelState);
  EXPECT_TRUE(fake::boxes.empty());
  EXPECT_TRUE(PollUntilTempEmpty(std::chrono::seconds(5)));
}

TEST_F(ImportJobTest, ADigitKeyCancelsTheImportAndItsModelStays) {
  // The newest choice wins: the import would otherwise end later and replace key 2's model.
  const std::string slow = (dir_.path() / "slow boat.stl").string();
  dir_.Write("slow boat.stl", "solid\n");
  OpenModelFile(slow);
  PollUntilPercent(7);
  const int tool = PidOf(slow);
  ASSERT_TRUE(Running(tool));
  const plat::WParam two = plat::kVkDigit0 + 2;
  WindowProcedure(0x100, plat::kWmKeyDown, two, 0);
  WindowProcedure(0x100, plat::kWmKeyUp, two, 0);
  EXPECT_EQ(modelState, 2);
  const char* name = nullptr;
  int percent = 0;
  EXPECT_FALSE(ModelImportShown(name, percent)) << "the import goes on after the digit key";
  EXPECT_TRUE(PollUntilGone(tool, std::chrono::seconds(5)));
  EXPECT_TRUE(PollUntilTempEmpty(std::chrono::seconds(5)));
  EXPECT_EQ(modelState, 2);
  EXPECT_EQ(displayModel->vertexCount, 4);  // key 2's model (WriteAllModels: state + 2)
  EXPECT_TRUE(fake::boxes.empty());
}

TEST_F(ImportJobTest, AToolKilledInItsWriteLeavesNoFile) {
  // The tool named its temporary file and will not end when asked: it is killed after the
  // grace, and its file goes with the import's own, the loop never having waited for it.
  const std::string stuck = (dir_.path() / "stuck.obj").string();
  dir_.Write("stuck.obj", "x\n");
  OpenModelFile(stuck);
  PollUntilPercent(97);
  const int tool = PidOf(stuck);
  ASSERT_TRUE(Running(tool));
  ASSERT_FALSE(TempEmpty());
  const auto before = Clock::now();
  CancelModelImport();
  EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(500));
  EXPECT_TRUE(PollUntilGone(tool, std::chrono::milliseconds(plat::kCancelGraceMs + 3000)));
  EXPECT_TRUE(PollUntilTempEmpty(std::chrono::seconds(3))) << "left: " << fs::directory_iterator(temp_)->path();
  EXPECT_EQ(modelState, 1);
  EXPECT_TRUE(fake::boxes.empty());
}

TEST_F(ImportJobTest, AToolThatFailsLeavesTheModelAndSaysWhy) {
  struct Case {
    const char* file;
    const char* reason;
  };
  const Case cases[] = {
      {"fail.obj", "the file holds no triangles.\nNo triangles in the file."},
      {"crash.obj", "the import could not be done.\nThe model tool crashed with signal 11."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    fake::Reset();
    dir_.Write(c.file, "x\n");
    const std::string file = (dir_.path() / c.file).string();
    OpenModelFile(file, c.file);
    PollToEnd();
    EXPECT_EQ(modelState, 1);
    ASSERT_EQ(fake::boxes.size(), 1u);
    EXPECT_EQ(fake::boxes[0].text, std::string("Unable to show the model ") + c.file + ": " + c.reason);
    EXPECT_TRUE(TempEmpty());
  }
}

}  // namespace
