// Win32 backend, pictures of the view: the Pictures known folder, the local time, and the
// PNG written into the folder whole or not at all: a temporary file of its own there
// first, then a move under the picture's name that fails rather than replace a file. The
// clips (clips.cpp) are placed in their folder the same way (placement.h).
#include "platform/win32/placement.h"
// The known folders' GUIDs defined here, rather than looked for in a library.
#include <initguid.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/shared/pictures.h"
#include "platform/win32/wide.h"

namespace plat {

namespace win32 {

namespace {

using win32::Utf8;
using win32::Wide;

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

std::string KnownFolder(UserFolder which) {
  PWSTR path = nullptr;
  std::string folder;
  const KNOWNFOLDERID& id = which == UserFolder::Videos ? FOLDERID_Videos : FOLDERID_Pictures;
  // A folder that is missing is no answer to the plain call: the system makes it (with its
  // own look in Explorer), or, where it cannot, names it, and the write tries and reports.
  for (const DWORD flags : {static_cast<DWORD>(KF_FLAG_CREATE), static_cast<DWORD>(KF_FLAG_DONT_VERIFY)}) {
    if (SUCCEEDED(SHGetKnownFolderPath(id, flags, nullptr, &path))) folder = Utf8(path);
    CoTaskMemFree(path);
    path = nullptr;
    if (!folder.empty()) break;
  }
  return folder;
}

SaveError KindOfError(DWORD error) {
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL || error == 1295 /* ERROR_DISK_QUOTA_EXCEEDED, missing from older mingw headers */)
    return SaveError::NoSpace;
  if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT || error == ERROR_SHARING_VIOLATION)
    return SaveError::NoPermission;
  return SaveError::Other;
}

DWORD WriteNewFile(const std::string& folder, const std::vector<std::uint8_t>& bytes,
                   const std::function<std::string(int)>& nameFor, int names, std::string& placed) {
  const std::wstring dir = Wide(folder);
  if (const DWORD e = MakeFolder(dir); e != ERROR_SUCCESS) return e;
  // A file of this process's own there first: made new, so that its error is the
  // folder's (a folder that may not be written gives ERROR_ACCESS_DENIED here).
  std::wstring temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (unsigned n = 0; file == INVALID_HANDLE_VALUE; ++n) {
    temp = dir + L"\\.vitrelle-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount()) +
           L"-" + std::to_wstring(n) + L".tmp";
    file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && (GetLastError() != ERROR_FILE_EXISTS || n >= 100)) return GetLastError();
  }
  DWORD error = ERROR_SUCCESS;
  std::size_t done = 0;
  while (done < bytes.size() && error == ERROR_SUCCESS) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0)
      error = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_WRITE_FAULT;
    done += written;
  }
  if (error == ERROR_SUCCESS && !FlushFileBuffers(file)) error = GetLastError();
  CloseHandle(file);
  if (error != ERROR_SUCCESS) {
    DeleteFileW(temp.c_str());
    return error;
  }
  for (int n = 1; n <= names; ++n) {
    const std::string name = nameFor(n);
    const std::wstring target = dir + L"\\" + Wide(name);
    // Without MOVEFILE_REPLACE_EXISTING the move fails on an existing name.
    if (MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
      placed = name;
      return ERROR_SUCCESS;
    }
    const DWORD e = GetLastError();
    if (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS) continue;
    DeleteFileW(temp.c_str());
    return e;
  }
  DeleteFileW(temp.c_str());
  return ERROR_FILE_EXISTS;
}

}  // namespace win32

namespace shared {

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

std::string PicturesFolder() { return win32::KnownFolder(win32::UserFolder::Pictures); }

PictureSaved WritePictureInto(const std::string& folder, const std::vector<std::uint8_t>& png, const std::tm& when) {
  PictureSaved r;
  const DWORD e = win32::WriteNewFile(
      folder, png, [&when](int n) { return PictureFileName(when, n); }, kMaxPictureNames, r.name);
  if (e == ERROR_SUCCESS) return r;
  r.name.clear();
  r.code = e;
  switch (win32::KindOfError(e)) {
    case win32::SaveError::NoSpace:
      r.kind = PictureSaved::Kind::NoSpace;
      break;
    case win32::SaveError::NoPermission:
      r.kind = PictureSaved::Kind::NoPermission;
      break;
    case win32::SaveError::Other:
      r.kind = PictureSaved::Kind::Failed;
      break;
  }
  return r;
}

}  // namespace shared

}  // namespace plat
