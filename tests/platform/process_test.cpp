// The Linux backend's helper programs, run for real through /bin/sh: a poll never waits,
// what the program writes on standard error arrives as it is written, every way a program
// ends or fails to start is told apart, and a cancel ends the program and what it started.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace {

using Clock = std::chrono::steady_clock;
using Kind = plat::ProgramEnd::Kind;

// Polls as the loop does, once every 10 ms, until the end (at most limit); returns true
// when it ended, with its text and end.
bool PollToEnd(plat::Handle job, std::string& text, plat::ProgramEnd& end, std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    if (plat::PollProgram(job, text, end)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::string TempName(const char* stem) {
  return testing::TempDir() + "vitrelle-process-" + stem + "-" + std::to_string(::getpid());
}

bool Running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const std::size_t paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] != 'Z';
}

TEST(HelperProgram, EndsAreToldApart) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Kind kind;
    std::uint32_t code;
    const char* text;
  };
  const Case cases[] = {
      {"exit code and its text", {"-c", "printf 'one\\ntwo' >&2; echo out; exit 3"}, Kind::Exited, 3, "one\ntwo"},
      {"a clean end", {"-c", "exit 0"}, Kind::Exited, 0, ""},
      {"a fault", {"-c", "echo before >&2; kill -SEGV $$"}, Kind::Crashed, SIGSEGV, "before\n"},
      {"killed", {"-c", "kill -KILL $$"}, Kind::Crashed, SIGKILL, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::ProgramEnd end;
    const plat::Handle job = plat::StartProgram("/bin/sh", c.args, end);
    ASSERT_NE(job, 0u);
    std::string text;
    ASSERT_TRUE(PollToEnd(job, text, end, std::chrono::seconds(10)));
    EXPECT_EQ(end.kind, c.kind);
    EXPECT_EQ(end.code, c.code);
    EXPECT_EQ(text, c.text);
  }
}

TEST(HelperProgram, StartFailuresSayWhy) {
  const std::string plain = TempName("plain");
  std::ofstream(plain) << "#!/bin/sh\nexit 0\n";
  ::chmod(plain.c_str(), 0644);
  const std::string folder = TempName("folder");
  ::mkdir(folder.c_str(), 0755);
  struct Case {
    const char* name;
    std::string program;
    Kind kind;
  };
  const Case cases[] = {
      {"no such file", "/nonexistent/vitrelle-model", Kind::NotFound},
      {"no permission to run", plain, Kind::NotAllowed},
      {"a folder", folder, Kind::NotAllowed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::ProgramEnd end;
    EXPECT_EQ(plat::StartProgram(c.program, {"import"}, end), 0u);
    EXPECT_EQ(end.kind, c.kind);
  }
  std::remove(plain.c_str());
  ::rmdir(folder.c_str());
}

TEST(HelperProgram, PollsNeverWaitAndTextArrivesAsWritten) {
  plat::ProgramEnd end;
  const plat::Handle job =
      plat::StartProgram("/bin/sh", {"-c", "echo '@progress 5' >&2; sleep 0.5; echo '@progress 100' >&2"}, end);
  ASSERT_NE(job, 0u);
  std::string text;
  // The first line comes while the program still sleeps; no poll takes long.
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (text.empty() && Clock::now() < until) {
    const auto before = Clock::now();
    ASSERT_FALSE(plat::PollProgram(job, text, end));
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(text, "@progress 5\n");
  ASSERT_TRUE(PollToEnd(job, text, end, std::chrono::seconds(10)));
  EXPECT_EQ(text, "@progress 5\n@progress 100\n");
  EXPECT_EQ(end.kind, Kind::Exited);
  // The job is gone once its end was told.
  EXPECT_TRUE(plat::PollProgram(job, text, end));
  EXPECT_EQ(end.kind, Kind::Failed);
}

TEST(HelperProgram, CancelEndsTheProgramAndWhatItStarted) {
  const std::string pidFile = TempName("pid");
  plat::ProgramEnd end;
  // A second process of its own, as the tool's reader is.
  const plat::Handle job =
      plat::StartProgram("/bin/sh", {"-c", "sleep 60 & echo $! > '" + pidFile + "'; sleep 60"}, end);
  ASSERT_NE(job, 0u);
  pid_t helper = 0;
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (helper == 0 && Clock::now() < until) {
    std::ifstream(pidFile) >> helper;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(helper, 0);
  ASSERT_TRUE(Running(helper));
  const auto before = Clock::now();
  plat::CancelProgram(job);
  EXPECT_LT(Clock::now() - before, std::chrono::seconds(1));
  const auto gone = Clock::now() + std::chrono::seconds(2);
  while (Running(helper) && Clock::now() < gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(Running(helper));
  std::remove(pidFile.c_str());
}

TEST(HelperProgram, AnEndIsToldEvenWhileSomethingElseHoldsThePipe) {
  // What the program started keeps standard error open after the program ended: the end
  // counts after a short grace all the same.
  plat::ProgramEnd end;
  const plat::Handle job = plat::StartProgram("/bin/sh", {"-c", "sleep 5 & exit 4"}, end);
  ASSERT_NE(job, 0u);
  std::string text;
  ASSERT_TRUE(PollToEnd(job, text, end, std::chrono::seconds(4)));
  EXPECT_EQ(end.kind, Kind::Exited);
  EXPECT_EQ(end.code, 4u);
}

}  // namespace
