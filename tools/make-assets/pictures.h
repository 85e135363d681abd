// The eighteen pictures of the bmp directory, painted procedurally.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "image.h"

namespace assets {

struct PictureFile {
  std::string name;  // file name inside bmp/
  std::function<Image()> paint;
};

// In the order of the program's texture table.
std::vector<PictureFile> Pictures();

}  // namespace assets
