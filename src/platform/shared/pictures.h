// Shared by the desktop backends (sdl/ and win32/ pictures.cpp) and, for the name, the
// web backend: a picture of the view saved beside the program. pictures.cpp (sdl and
// win32 only) runs the save on a thread of its own: the PNG is encoded there and the
// backend's WritePictureInto puts it into the folder, so the loop only hands the pixels
// over. Each backend supplies the three system parts declared at the end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace plat::shared {

// How many names of one second are tried (" (2)" ... " (999)") before the save gives up.
inline constexpr int kMaxPictureNames = 999;

// "Vitrelle YYYY-MM-DD HH.MM.SS.png" for the local time `when`; the n-th picture of that
// second (n > 1) takes " (n)" before ".png".
inline std::string PictureFileName(const std::tm& when, int n) {
  char name[64];
  std::snprintf(name, sizeof name, "Vitrelle %04d-%02d-%02d %02d.%02d.%02d", when.tm_year + 1900, when.tm_mon + 1,
                when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
  std::string s = name;
  if (n > 1) s += " (" + std::to_string(n) + ")";
  return s + ".png";
}

// The pixels of StartPictureSave (RGBA, bottom row first) as an opaque PNG, top row first.
std::vector<std::uint8_t> EncodePicturePng(int width, int height, const std::vector<std::uint8_t>& rgba);

// --- what each desktop backend supplies ------------------------------------------------
// The local time now.
std::tm LocalTimeNow();
// The user's folder for pictures (it may not exist yet); "" when there is none.
std::string PicturesFolder();
// Makes the folder when missing and writes png into it under the first free name for
// `when`, whole or not at all, never over an existing file; name and kind in the result.
PictureSaved WritePictureInto(const std::string& folder, const std::vector<std::uint8_t>& png, const std::tm& when);

}  // namespace plat::shared
