// Shared by the desktop backends (sdl/ and win32/ clips.cpp): a clip of the view, encoded
// as H.264 (openh264) while it records and written as an MP4 whose index comes before its
// media, so that players can start it before they have all of it. clips.cpp runs the
// encoder on a thread of its own (the loop only hands frames over) and gives the finished
// file to the backend's WriteClipInto, which places it in the Videos folder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace plat::shared {

inline constexpr int kClipFramesPerSecond = 30;
// The encoder's rate for a clip of 1024x768 (its ceiling is 2.5 Mbit/s); larger clips scale
// it by their area, smaller ones by the square root of their area.
inline constexpr int kClipBitsPerSecond = 2'200'000;

// "Vitrelle YYYY-MM-DD HH.MM.SS.mp4" for the local time `when`; the n-th clip of that
// second (n > 1) takes " (n)" before ".mp4".
inline std::string ClipFileName(const std::tm& when, int n) {
  char name[64];
  std::snprintf(name, sizeof name, "Vitrelle %04d-%02d-%02d %02d.%02d.%02d", when.tm_year + 1900, when.tm_mon + 1,
                when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
  std::string s = name;
  if (n > 1) s += " (" + std::to_string(n) + ")";
  return s + ".mp4";
}

// One clip's encoder and what it has encoded so far (no thread of its own: clips.cpp runs
// it on the clip's thread; the tests run it directly).
struct ClipStream;
struct ClipStreamDeleter {
  void operator()(ClipStream* s) const;
};
using ClipStreamPtr = std::unique_ptr<ClipStream, ClipStreamDeleter>;
// A stream of width x height (both even) at 30 frames a second; null with the encoder's
// error in error when it cannot be made.
ClipStreamPtr OpenClipStream(int width, int height, int& error);
// Encodes one frame: RGBA, the bottom row first, of the stream's size. false with the
// encoder's error when it fails.
bool EncodeClipFrame(ClipStream& stream, const std::vector<std::uint8_t>& rgba, int& error);
// The MP4 of what was encoded (empty when no frame was).
std::vector<std::uint8_t> FinishClipStream(ClipStream& stream);

// --- what each desktop backend supplies ------------------------------------------------
// The user's folder for videos (it may not exist yet); "" when there is none.
std::string VideosFolder();
// Makes the folder when missing and writes mp4 into it under the first free name for
// `when`, whole or not at all, never over an existing file; name, folder and kind in the
// result.
ClipSaved WriteClipInto(const std::string& folder, const std::vector<std::uint8_t>& mp4, const std::tm& when);

}  // namespace plat::shared
