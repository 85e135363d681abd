// Win32 backend, clips of the view: the Videos known folder, made when missing, and the
// finished MP4 placed there as the pictures are (placement.h): whole under its name or not
// at all, never over a file. The encoder and its thread are shared with the Linux backend
// (shared/clips.cpp).
#include "platform/win32/placement.h"

#include <string>

#include "platform/shared/clips.h"

namespace plat::shared {

namespace {

// How many names of one second are tried (" (2)" ... " (999)").
constexpr int kMaxClipNames = 999;

}  // namespace

std::string VideosFolder() { return win32::KnownFolder(win32::UserFolder::Videos); }

ClipSaved WriteClipInto(const std::string& folder, const std::vector<std::uint8_t>& mp4, const std::tm& when) {
  ClipSaved result;
  const DWORD e = win32::WriteNewFile(
      folder, mp4, [&when](int n) { return ClipFileName(when, n); }, kMaxClipNames, result.name);
  if (e == ERROR_SUCCESS) {
    result.kind = ClipSaved::Kind::Saved;
    result.folder = folder;
    return result;
  }
  result.name.clear();
  result.code = static_cast<int>(e);
  switch (win32::KindOfError(e)) {
    case win32::SaveError::NoSpace:
      result.kind = ClipSaved::Kind::NoSpace;
      break;
    case win32::SaveError::NoPermission:
      result.kind = ClipSaved::Kind::NoPermission;
      break;
    case win32::SaveError::Other:
      result.kind = ClipSaved::Kind::Failed;
      break;
  }
  return result;
}

}  // namespace plat::shared
