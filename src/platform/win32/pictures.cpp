// Win32 backend, pictures of the view: the Pictures known folder, the local time, and the
// PNG written into the folder whole or not at all: a temporary file of its own there
// first, then a move under the picture's name that fails rather than replace a file. The
// folder's name travels as UTF-8 and goes to the system as UTF-16, so a user name in any
// script works.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// The known folders' GUIDs defined here, rather than looked for in a library.
#include <initguid.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/shared/pictures.h"
#include "platform/win32/wide.h"

namespace plat::shared {

namespace {

using win32::Utf8;
using win32::Wide;

PictureSaved Failure(DWORD error) {
  PictureSaved r;
  r.code = error;
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL || error == 1295 /* ERROR_DISK_QUOTA_EXCEEDED, missing from older mingw headers */)
    r.kind = PictureSaved::Kind::NoSpace;
  else if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT || error == ERROR_SHARING_VIOLATION)
    r.kind = PictureSaved::Kind::NoPermission;
  else
    r.kind = PictureSaved::Kind::Failed;
  return r;
}

// Makes the folder and the folders above it that are missing.
DWORD MakeFolder(const std::wstring& folder) {
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES)
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ERROR_SUCCESS : ERROR_DIRECTORY;
  const std::size_t cut = folder.find_last_of(L"\\/");
  if (cut != std::wstring::npos && cut > 2) {
    if (const DWORD e = MakeFolder(folder.substr(0, cut)); e != ERROR_SUCCESS) return e;
  }
  if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return GetLastError();
  return ERROR_SUCCESS;
}

}  // namespace

std::tm LocalTimeNow() {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  std::tm t{};
  t.tm_year = st.wYear - 1900;
  t.tm_mon = st.wMonth - 1;
  t.tm_mday = st.wDay;
  t.tm_hour = st.wHour;
  t.tm_min = st.wMinute;
  t.tm_sec = st.wSecond;
  return t;
}

std::string PicturesFolder() {
  PWSTR path = nullptr;
  std::string folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Pictures, KF_FLAG_DEFAULT, nullptr, &path))) folder = Utf8(path);
  CoTaskMemFree(path);
  return folder;
}

PictureSaved WritePictureInto(const std::string& folder, const std::vector<std::uint8_t>& png, const std::tm& when) {
  const std::wstring dir = Wide(folder);
  if (const DWORD e = MakeFolder(dir); e != ERROR_SUCCESS) return Failure(e);
  wchar_t temp[MAX_PATH + 16];
  if (GetTempFileNameW(dir.c_str(), L"vit", 0, temp) == 0) return Failure(GetLastError());
  HANDLE file = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    DeleteFileW(temp);
    return Failure(e);
  }
  DWORD error = ERROR_SUCCESS;
  std::size_t done = 0;
  while (done < png.size() && error == ERROR_SUCCESS) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(png.size() - done, 1u << 20));
    DWORD written = 0;
    if (!WriteFile(file, png.data() + done, chunk, &written, nullptr) || written == 0)
      error = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_WRITE_FAULT;
    done += written;
  }
  if (error == ERROR_SUCCESS && !FlushFileBuffers(file)) error = GetLastError();
  CloseHandle(file);
  if (error != ERROR_SUCCESS) {
    DeleteFileW(temp);
    return Failure(error);
  }
  for (int n = 1; n <= kMaxPictureNames; ++n) {
    const std::string name = PictureFileName(when, n);
    const std::wstring target = dir + L"\\" + Wide(name);
    // Without MOVEFILE_REPLACE_EXISTING the move fails on an existing name.
    if (MoveFileExW(temp, target.c_str(), MOVEFILE_WRITE_THROUGH)) {
      PictureSaved r;
      r.name = name;
      return r;
    }
    const DWORD e = GetLastError();
    if (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS) continue;
    DeleteFileW(temp);
    return Failure(e);
  }
  DeleteFileW(temp);
  return Failure(ERROR_FILE_EXISTS);
}

}  // namespace plat::shared
