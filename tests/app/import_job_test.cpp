// The import job through the real Linux backend, with a stand-in model tool written into
// the case's own folder (a shell script that says its progress, waits, fails, crashes or writes
// a small model as its input's name asks): the progress reaches the HUD's figures, a second
// file or a digit key cancels the import (its tool gone, its temporary files gone, its tool's
// own too when the tool had to be killed in the middle of its write), and every way the
// tool can end gives the model or the box, with the current model kept. A large model text
// (or one whose read waits) is read beside the loop in the same way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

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

namespace {

// Writes text into a named pipe once told to (or after a long minute, so that a reader
// that blocked the loop still ends): a model text file whose read waits as long as the
// test wants.
class PipeFeeder {
 public:
  PipeFeeder(const fs::path& fifo, std::string text) : fifo_(fifo), text_(std::move(text)) {
    thread_ = std::thread([this] {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        go_.wait_for(lock, std::chrono::seconds(60), [this] { return told_; });
      }
      fed_ = true;
      std::ofstream(fifo_, std::ios::binary) << text_;
    });
  }
  ~PipeFeeder() { Feed(); }
  void Feed() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      told_ = true;
    }
    go_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  bool Fed() const { return fed_; }

 private:
  fs::path fifo_;
  std::string text_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable go_;
  bool told_ = false;
  std::atomic<bool> fed_{false};
};

}  // namespace

// A model text that is large, or whose read may wait (a pipe), is read beside the loop: the
// polls go on meanwhile with the HUD line showing it, and its model comes when it is in.
TEST_F(ImportJobTest, ALargeOrWaitingModelTextIsReadBesideTheLoop) {
  // Large: a valid model and then spaces (nothing after the last normal is read).
  const std::string large = TinyModelText(5) + std::string(static_cast<std::size_t>(kTextReadInLoopLimit), ' ');
  dir_.Write("large.txt", large);
  OpenModelFile((dir_.path() / "large.txt").string(), "large.txt");
  const char* name = nullptr;
  int percent = -1;
  ASSERT_TRUE(ModelImportShown(name, percent)) << "read in the loop";
  EXPECT_STREQ(name, "large.txt");
  EXPECT_EQ(percent, 0);
  EXPECT_EQ(modelState, 1);
  PollToEnd();
  EXPECT_EQ(modelState, kOpenedModelState);
  EXPECT_EQ(displayModel->vertexCount, 5);
  EXPECT_TRUE(fake::boxes.empty());

  // Waiting: the read stays blocked until the test feeds the pipe.
  const fs::path fifo = dir_.path() / "piped.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  PipeFeeder feeder(fifo, TinyModelText(6));
  OpenModelFile(fifo.string(), "piped.txt");
  EXPECT_FALSE(feeder.Fed()) << "the loop waited for the file";
  for (int frame = 0; frame < 20; ++frame) {
    PollModelImport();
    ASSERT_TRUE(ModelImportShown(name, percent));
    EXPECT_STREQ(name, "piped.txt");
  }
  EXPECT_EQ(displayModel->vertexCount, 5);
  feeder.Feed();
  PollToEnd();
  EXPECT_EQ(displayModel->vertexCount, 6);
  EXPECT_TRUE(fake::boxes.empty());
}

// A large text that cannot be shown gives its box once read, the model kept; a newer file
// gives up a read still waiting, whose model never comes.
TEST_F(ImportJobTest, ALargeTextReadEndsInItsBoxOrGivesWayToANewerFile) {
  dir_.Write("broken.txt", "3 1\n1 2 x\n" + std::string(static_cast<std::size_t>(kTextReadInLoopLimit), ' '));
  OpenModelFile((dir_.path() / "broken.txt").string(), "broken.txt");
  PollToEnd();
  EXPECT_EQ(modelState, 1);
  ASSERT_EQ(fake::boxes.size(), 1u);
  EXPECT_EQ(fake::boxes[0].text, "Unable to show the model broken.txt: the file is damaged or cut short.\nInvalid numeric input.");

  fake::Reset();
  const fs::path fifo = dir_.path() / "piped.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  PipeFeeder feeder(fifo, TinyModelText(6));
  OpenModelFile(fifo.string(), "piped.txt");
  OpenModelFile((dir_.path() / "four.txt").string(), "four.txt");  // small: read at once
  EXPECT_EQ(displayModel->vertexCount, 4);
  const char* name = nullptr;
  int percent = 0;
  EXPECT_FALSE(ModelImportShown(name, percent));
  feeder.Feed();
  EndModelImports();  // the given-up read is over
  PollModelImport();
  EXPECT_EQ(displayModel->vertexCount, 4);
  EXPECT_TRUE(fake::boxes.empty());
}
