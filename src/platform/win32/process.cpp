// Win32 backend, helper programs: one (the model tool) runs beside the program without a
// window, its standard error read through a pipe that is only peeked at, and its end seen
// with a wait of zero, so the message loop never stops (the window never turns "Not
// Responding"). Every tool runs in a job object of the program's that ends its processes
// when its last handle closes, so that whatever ends the program (a crash, Task Manager, a
// killed Wine process) ends the tools too; the tool's own job for its reader nests inside
// it. A cancel ends the tool outright and leaves its end to later polls.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/shared/jobs.h"
#include "platform/win32/wide.h"

namespace plat {

namespace {

// One argument as the C runtime splits a command line again: quotes around it when it
// holds blanks or quotes, a backslash before each quote, and the backslashes before a
// quote (or the closing one) doubled.
std::string Quoted(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, '\\');
  out.push_back('"');
  return out;
}

// The jobs that run (platform/shared/jobs.h keeps the slots).
struct Job {
  HANDLE process = nullptr;
  HANDLE readEnd = nullptr;  // nullptr once the pipe is at its end
  bool exited = false;
  DWORD code = 0;
  ULONGLONG exitedAt = 0;
  bool Running() const { return process != nullptr; }
};
Job jobs[shared::kMaxJobs];

Job* Find(Handle job) { return shared::FindJob(jobs, job); }

void Close(HANDLE& h) {
  if (h != nullptr) CloseHandle(h);
  h = nullptr;
}

// Reads what is there without waiting; false once the writers are all gone.
bool Drain(HANDLE pipe, std::string& text) {
  char buf[4096];
  for (;;) {
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;
    if (available == 0) return true;
    DWORD got = 0;
    if (!ReadFile(pipe, buf, available < sizeof buf ? available : DWORD{sizeof buf}, &got, nullptr) || got == 0)
      return false;
    text.append(buf, got);
  }
}

// The job object every tool runs in, made at the first start; nullptr when the system
// refuses one (the tools then run without it, as before).
HANDLE ToolJob() {
  static const HANDLE job = [] {
    HANDLE h = CreateJobObjectW(nullptr, nullptr);
    if (h == nullptr) return h;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(h, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      CloseHandle(h);
      h = nullptr;
    }
    return h;
  }();
  return job;
}

ProgramEnd StartFailure(DWORD error) {
  return shared::StartFailure(error, {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_INVALID_NAME},
                              {ERROR_ACCESS_DENIED});
}

}  // namespace

Handle StartProgram(const std::string& program, const std::vector<std::string>& args, ProgramEnd& failure) {
  std::size_t slot = 0;
  if (!shared::FreeJobSlot(jobs, slot, failure, StartFailure(ERROR_TOO_MANY_OPEN_FILES))) return 0;
  std::string commandLine = Quoted(program);
  for (const std::string& a : args) {
    commandLine += ' ';
    commandLine += Quoted(a);
  }

  SECURITY_ATTRIBUTES inherit{};
  inherit.nLength = sizeof inherit;
  inherit.bInheritHandle = TRUE;
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
    failure = StartFailure(GetLastError());
    return 0;
  }
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, nullptr);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nul;
  startup.hStdOutput = nul;
  startup.hStdError = writeEnd;
  PROCESS_INFORMATION info{};
  std::wstring line = win32::Wide(commandLine);
  line.push_back(L'\0');
  // Suspended until it is in the job: it has no moment in which it could outlive the program.
  const BOOL started = CreateProcessW(win32::Wide(program).c_str(), line.data(), nullptr, nullptr, TRUE,
                                     CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr, &startup, &info);
  const DWORD error = GetLastError();
  CloseHandle(writeEnd);
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  if (!started) {
    CloseHandle(readEnd);
    failure = StartFailure(error);
    return 0;
  }
  if (const HANDLE toolJob = ToolJob()) AssignProcessToJobObject(toolJob, info.hProcess);
  ResumeThread(info.hThread);
  CloseHandle(info.hThread);
  jobs[slot] = Job{info.hProcess, readEnd, false, 0, 0};
  return slot + 1;
}

bool PollProgram(Handle job, std::string& text, ProgramEnd& end) {
  Job* j = shared::JobToPoll(jobs, job, end);
  if (j == nullptr) return true;
  if (j->readEnd != nullptr && !Drain(j->readEnd, text)) Close(j->readEnd);
  if (!j->exited && WaitForSingleObject(j->process, 0) == WAIT_OBJECT_0) {
    j->exited = true;
    if (!GetExitCodeProcess(j->process, &j->code)) j->code = 0xFFFFFFFFu;
    j->exitedAt = GetTickCount64();
  }
  if (!j->exited ||
      !shared::EndCounts(j->readEnd != nullptr, static_cast<std::int64_t>(GetTickCount64() - j->exitedAt)))
    return false;
  Close(j->readEnd);
  // An exception that ended the process leaves its code (an NTSTATUS, 0xC0000005 and the
  // like) as the exit code.
  const bool crashed = (j->code & 0xF0000000u) == 0xC0000000u;
  end = ProgramEnd{crashed ? ProgramEnd::Kind::Crashed : ProgramEnd::Kind::Exited, j->code};
  Close(j->process);
  *j = Job{};
  return true;
}

void CancelProgram(Handle job) {
  Job* j = Find(job);
  if (j == nullptr) return;
  // The tool's job object ends its reader when the tool's handles close. Its end is seen
  // by the polls that follow: a process in the middle of I/O may take a moment to go.
  if (!j->exited) TerminateProcess(j->process, 1);
}

void ReleaseDroppedFile(const std::string&) {}

}  // namespace plat
