// Win32 backend, helper programs: runs one (the model tool) without a window, with its
// standard error read through a pipe, and waits for it.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <vector>

#include "platform/platform.h"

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

}  // namespace

int RunProgramAndWait(const std::string& program, const std::vector<std::string>& args, std::string& errorText) {
  errorText.clear();
  std::string commandLine = Quoted(program);
  for (const std::string& a : args) {
    commandLine += ' ';
    commandLine += Quoted(a);
  }

  SECURITY_ATTRIBUTES inherit{};
  inherit.nLength = sizeof inherit;
  inherit.bInheritHandle = TRUE;
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return -1;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  HANDLE nul = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, nullptr);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nul;
  startup.hStdOutput = nul;
  startup.hStdError = writeEnd;
  PROCESS_INFORMATION info{};
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  const BOOL started = CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                     nullptr, nullptr, &startup, &info);
  CloseHandle(writeEnd);
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  if (!started) {
    CloseHandle(readEnd);
    return -1;
  }
  CloseHandle(info.hThread);
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(readEnd, buf, sizeof buf, &got, nullptr) && got > 0) {
    if (errorText.size() < (1 << 16)) errorText.append(buf, got);
  }
  CloseHandle(readEnd);
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 0;
  const BOOL known = GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  return known ? static_cast<int>(code) : -1;
}

}  // namespace plat
