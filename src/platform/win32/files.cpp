// Win32 backend, files: the program file's name, the current directory, the file
// existence test and whole-file reading with the system's own error codes; absolute paths,
// changing directory, the programs beside this one and temporary files (named after the
// process that made them, so that a later start clears away those of one killed). Names
// are UTF-8 here and UTF-16 for the system's wide calls.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/wide.h"

namespace plat {

using win32::Utf8;
using win32::Wide;

std::string ModuleFileName() {
  // The name is cut short without an error when the buffer is too small: grow and retry.
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) return "vitrelle.exe";
    if (n < name.size() || name.size() >= 32768) {
      name.resize(n);
      return Utf8(name);
    }
    name.resize(name.size() * 2);
  }
}

std::string CurrentDirectory() {
  DWORD needed = GetCurrentDirectoryW(0, nullptr);  // counts the terminating zero
  if (needed == 0) return ".";
  std::wstring dir(needed, L'\0');
  DWORD n = GetCurrentDirectoryW(needed, dir.data());
  if (n == 0 || n >= needed) return ".";
  dir.resize(n);
  return Utf8(dir);
}

bool FileExists(const char* name) {
  if (name == nullptr) return false;
  DWORD attributes = GetFileAttributesW(Wide(name).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::int64_t FileSize(const std::string& name) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Wide(name).c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return -1;
  return static_cast<std::int64_t>((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

bool FileArriving(const std::string&) { return false; }  // a file here is there or not
bool FileComing(const std::string&) { return false; }

int ReadWholeFile(const std::string& name, std::vector<char>& contents) {
  contents.clear();
  // A directory cannot be opened without FILE_FLAG_BACKUP_SEMANTICS: access denied (5).
  HANDLE file = CreateFileW(Wide(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    return code != 0 ? static_cast<int>(code) : ERROR_OPEN_FAILED;
  }
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart < (1LL << 31))
    contents.reserve(static_cast<std::size_t>(size.QuadPart));
  char chunk[1 << 16];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr)) {
      DWORD code = GetLastError();
      CloseHandle(file);
      contents.clear();
      return code != 0 ? static_cast<int>(code) : ERROR_READ_FAULT;
    }
    if (got == 0) break;
    contents.insert(contents.end(), chunk, chunk + got);
  }
  CloseHandle(file);
  return 0;
}

std::string AbsolutePath(const std::string& name) {
  if (name.empty()) return "";
  const std::wstring wide = Wide(name);
  DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return "";
  std::wstring full(needed, L'\0');
  DWORD n = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (n == 0 || n >= needed) return "";
  full.resize(n);
  return Utf8(full);
}

bool DirectoryExists(const std::string& name) {
  DWORD attributes = GetFileAttributesW(Wide(name).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool ChangeCurrentDirectory(const std::string& dir) { return SetCurrentDirectoryW(Wide(dir).c_str()) != 0; }

std::string ProgramBesideThisOne(const char* name) {
  const std::string self = ModuleFileName();
  const std::size_t sep = self.find_last_of("\\/");
  std::string path = (sep == std::string::npos ? std::string(".") : self.substr(0, sep)) + "\\" + name;
  if (name[0] != '\0') path += ".exe";
  return path;
}

namespace {

std::wstring TemporaryFolder() {
  wchar_t dir[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, dir);
  if (n == 0 || n > MAX_PATH) return std::wstring();
  return std::wstring(dir, n);
}

// When the process began: with its id it names one process, however soon ids come round
// again. false when it cannot be learned.
bool ProcessStart(HANDLE process, unsigned long long& start) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return false;
  start = (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
  return true;
}

// Whether the process of that id and start still runs; one that cannot be looked at
// (another user's) counts as running.
bool ProcessLives(unsigned long pid, unsigned long long start) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
  unsigned long long began = 0;
  DWORD code = 0;
  const bool lives = ProcessStart(process, began) && began == start && GetExitCodeProcess(process, &code) &&
                     code == STILL_ACTIVE;
  CloseHandle(process);
  return lives;
}

}  // namespace

std::string CreateTemporaryFile(const char* suffix) {
  const std::wstring dir = TemporaryFolder();
  if (dir.empty()) return "";
  // "vitrelle-PID-START-XXXXXXXX": whose it is, for the next start's clearing up; a name no
  // other file has, made by creating it (CREATE_NEW fails on a name in use).
  unsigned long long start = 0;
  ProcessStart(GetCurrentProcess(), start);
  for (int attempt = 0; attempt < 100; ++attempt) {
    wchar_t unique[80];
    wsprintfW(unique, L"vitrelle-%lu-%08lx%08lx-%08lx", static_cast<unsigned long>(GetCurrentProcessId()),
              static_cast<unsigned long>(start >> 32), static_cast<unsigned long>(start & 0xFFFFFFFFu),
              static_cast<unsigned long>(GetTickCount() * 2654435761u + attempt * 7919u + GetCurrentThreadId()));
    const std::wstring path = dir + unique + Wide(suffix);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return Utf8(path);
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return "";
  }
  return "";
}

void RemoveLeftoverTemporaryFiles() {
  const std::wstring dir = TemporaryFolder();
  if (dir.empty()) return;
  // Ours, and the model tool's hidden file beside ours (.vitrelle-...txt.XXXXXX).
  for (const wchar_t* pattern : {L"vitrelle-*", L".vitrelle-*"}) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((dir + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) continue;
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
      const wchar_t* name = found.cFileName[0] == L'.' ? found.cFileName + 1 : found.cFileName;
      unsigned long pid = 0, high = 0, low = 0;
      int used = 0;
      if (swscanf(name, L"vitrelle-%lu-%8lx%8lx-%n", &pid, &high, &low, &used) != 3 || used == 0) continue;
      if (ProcessLives(pid, (static_cast<unsigned long long>(high) << 32) | low)) continue;
      DeleteFileW((dir + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
}

bool RemoveFile(const std::string& name) { return DeleteFileW(Wide(name).c_str()) != 0; }

}  // namespace plat
