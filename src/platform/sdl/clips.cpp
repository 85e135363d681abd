// Linux backend, clips of the view: the user's folder for videos (XDG_VIDEOS_DIR in
// user-dirs.dirs, else ~/Videos), made when missing, and the finished MP4 placed there as
// the pictures are (placement.h): whole under its name or not at all, never over a file.
// The encoder and its thread are shared with the Windows backend (shared/clips.cpp).
#include <cstdlib>
#include <string>

#include "platform/sdl/placement.h"
#include "platform/shared/clips.h"

namespace plat::shared {

namespace {

// How many names of one second are tried (" (2)" ... " (999)").
constexpr int kMaxClipNames = 999;

// The folder as its user reads it: the home folder as "~".
std::string Shown(const std::string& folder) {
  const char* home = std::getenv("HOME");
  const std::string h = home != nullptr ? home : "";
  if (h.size() > 1 && folder.compare(0, h.size(), h) == 0 && (folder.size() == h.size() || folder[h.size()] == '/'))
    return std::string("~").append(folder, h.size(), std::string::npos);
  return folder;
}

}  // namespace

std::string VideosFolder() { return sdl::UserFolder("XDG_VIDEOS_DIR", "Videos"); }

ClipSaved WriteClipInto(const std::string& folder, const std::vector<std::uint8_t>& mp4, const std::tm& when) {
  ClipSaved result;
  const int e = sdl::WriteNewFile(
      folder, mp4, [&when](int n) { return ClipFileName(when, n); }, kMaxClipNames, result.name);
  if (e == 0) {
    result.kind = ClipSaved::Kind::Saved;
    result.folder = Shown(folder);
    return result;
  }
  result.name.clear();
  result.code = e;
  switch (sdl::KindOfError(e)) {
    case sdl::SaveError::NoSpace:
      result.kind = ClipSaved::Kind::NoSpace;
      break;
    case sdl::SaveError::NoPermission:
      result.kind = ClipSaved::Kind::NoPermission;
      break;
    case sdl::SaveError::Other:
      result.kind = ClipSaved::Kind::Failed;
      break;
  }
  return result;
}

}  // namespace plat::shared
