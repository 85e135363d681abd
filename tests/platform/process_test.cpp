// The Linux backend's helper programs, run for real through /bin/sh: a poll never waits,
// what the program writes on standard error arrives as it is written, every way a program
// ends or fails to start is told apart (an end that cannot be learned too), and a cancel
// ends the program and what it started: asked first, so that it can undo what it was
// doing, killed after the grace, and never waited for.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
  std::string text;
  ASSERT_TRUE(PollToEnd(job, text, end, std::chrono::seconds(5)));
  EXPECT_EQ(end.kind, Kind::Crashed);
  EXPECT_EQ(end.code, static_cast<std::uint32_t>(SIGTERM));
  const auto gone = Clock::now() + std::chrono::seconds(2);
  while (Running(helper) && Clock::now() < gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(Running(helper));
  std::remove(pidFile.c_str());
}

// The pid a program wrote as its first line on standard error, read by polling.
pid_t FirstLinePid(plat::Handle job, std::string& text) {
  plat::ProgramEnd end;
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (text.find('\n') == std::string::npos && Clock::now() < until) {
    if (plat::PollProgram(job, text, end)) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return static_cast<pid_t>(std::atoi(text.c_str()));
}

TEST(HelperProgram, ACancelAsksFirstSoThatTheProgramCanUndoItsWork) {
  // As the model tool does in the middle of its write: it removes its temporary file and
  // ends by itself, saying so.
  plat::ProgramEnd end;
  const plat::Handle job = plat::StartProgram(
      "/bin/sh", {"-c", "trap 'echo undone >&2; exit 5' TERM; echo $$ >&2; while :; do sleep 0.02; done"}, end);
  ASSERT_NE(job, 0u);
  std::string text;
  ASSERT_GT(FirstLinePid(job, text), 0) << text;
  plat::CancelProgram(job);
  ASSERT_TRUE(PollToEnd(job, text, end, std::chrono::seconds(5)));
  EXPECT_NE(text.find("undone\n"), std::string::npos) << text;
  EXPECT_EQ(end.kind, Kind::Exited);
  EXPECT_EQ(end.code, 5u);
}

TEST(HelperProgram, ACancelNeverWaitsAndKillsWhatWillNotEndAfterTheGrace) {
  // A program that does not end when asked (as one stuck in the kernel does not): the
  // cancel returns while it still runs, and the polls end it once the grace is over.
  plat::ProgramEnd end;
  const plat::Handle job =
      plat::StartProgram("/bin/sh", {"-c", "trap '' TERM; echo $$ >&2; while :; do sleep 0.02; done"}, end);
  ASSERT_NE(job, 0u);
  std::string text;
  const pid_t pid = FirstLinePid(job, text);
  ASSERT_GT(pid, 0) << text;
  const auto before = Clock::now();
  plat::CancelProgram(job);
  EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(500));
  EXPECT_TRUE(Running(pid)) << "the cancel waited for the program's end";
  EXPECT_FALSE(plat::PollProgram(job, text, end));
  ASSERT_TRUE(PollToEnd(job, text, end, std::chrono::milliseconds(plat::kCancelGraceMs + 3000)));
  EXPECT_GE(Clock::now() - before, std::chrono::milliseconds(plat::kCancelGraceMs));
  EXPECT_EQ(end.kind, Kind::Crashed);
  EXPECT_EQ(end.code, static_cast<std::uint32_t>(SIGKILL));
  EXPECT_FALSE(Running(pid));
}

TEST(HelperProgram, AnEndThatCannotBeLearnedIsAFailureWithItsReason) {
  // With SIGCHLD ignored the system reaps the program itself, and waitpid can only say
  // ECHILD: no exit code is known, least of all 0.
  struct sigaction ignore = {}, before = {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGCHLD, &ignore, &before);
  plat::ProgramEnd end;
  const plat::Handle job = plat::StartProgram("/bin/sh", {"-c", "exit 3"}, end);
  std::string text;
  const bool ended = job != 0 && PollToEnd(job, text, end, std::chrono::seconds(10));
  ::sigaction(SIGCHLD, &before, nullptr);
  ASSERT_NE(job, 0u);
  ASSERT_TRUE(ended);
  EXPECT_EQ(end.kind, Kind::Failed);
  EXPECT_EQ(end.code, static_cast<std::uint32_t>(ECHILD));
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
