// Win32 backend, files: the program file's name, the current directory, the file
// existence test and whole-file reading with the system's own error codes; absolute paths,
// changing directory, the programs beside this one and temporary files.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace plat {

std::string ModuleFileName() {
  // The name is cut short without an error when the buffer is too small: grow and retry.
  std::string name(MAX_PATH, '\0');
  for (;;) {
    DWORD n = GetModuleFileNameA(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) return "vitrelle.exe";
    if (n < name.size()) {
      name.resize(n);
      return name;
    }
    if (name.size() >= 32768) return name;
    name.resize(name.size() * 2);
  }
}

std::string CurrentDirectory() {
  DWORD needed = GetCurrentDirectoryA(0, nullptr);  // counts the terminating zero
  if (needed == 0) return ".";
  std::string dir(needed, '\0');
  DWORD n = GetCurrentDirectoryA(needed, dir.data());
  if (n == 0 || n >= needed) return ".";
  dir.resize(n);
  return dir;
}

bool FileExists(const char* name) {
  if (name == nullptr) return false;
  DWORD attributes = GetFileAttributesA(name);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool FileArriving(const std::string&) { return false; }  // a file here is there or not

int ReadWholeFile(const std::string& name, std::vector<char>& contents) {
  contents.clear();
  // A directory cannot be opened without FILE_FLAG_BACKUP_SEMANTICS: access denied (5).
  HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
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
  DWORD needed = GetFullPathNameA(name.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return "";
  std::string full(needed, '\0');
  DWORD n = GetFullPathNameA(name.c_str(), needed, full.data(), nullptr);
  if (n == 0 || n >= needed) return "";
  full.resize(n);
  return full;
}

bool DirectoryExists(const std::string& name) {
  DWORD attributes = GetFileAttributesA(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool ChangeCurrentDirectory(const std::string& dir) { return SetCurrentDirectoryA(dir.c_str()) != 0; }

std::string ProgramBesideThisOne(const char* name) {
  const std::string self = ModuleFileName();
  const std::size_t sep = self.find_last_of("\\/");
  std::string path = (sep == std::string::npos ? std::string(".") : self.substr(0, sep)) + "\\" + name;
  if (name[0] != '\0') path += ".exe";
  return path;
}

std::string CreateTemporaryFile(const char* suffix) {
  char dir[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof dir, dir);
  if (n == 0 || n > MAX_PATH) return "";
  // A name no other file has, made by creating it (CREATE_NEW fails on a name in use).
  for (int attempt = 0; attempt < 100; ++attempt) {
    char unique[32];
    wsprintfA(unique, "vitrelle-%08lx%04x", static_cast<unsigned long>(GetTickCount() ^ GetCurrentProcessId()),
              static_cast<unsigned>(attempt * 7919u + GetCurrentThreadId()) & 0xFFFFu);
    std::string path = std::string(dir) + unique + suffix;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return path;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return "";
  }
  return "";
}

bool RemoveFile(const std::string& name) { return DeleteFileA(name.c_str()) != 0; }

}  // namespace plat
