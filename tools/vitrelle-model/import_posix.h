// What the Linux and web builds of the import share besides import_os.h: their file
// operations live once, in import_files_posix.cpp.
#pragma once

#include <cstddef>

namespace vmodel::os {

// Writes all of data to fd, again after an interruption; false when it cannot.
bool WriteAll(int fd, const char* data, std::size_t size);

}  // namespace vmodel::os
