// Win32 backend: a file the program makes for the user (a picture, a clip) placed in a
// known folder of the user's, whole or not at all and never over another file;
// pictures.cpp defines these, clips.cpp uses them too. Folders and names travel as UTF-8
// and go to the system as UTF-16, so a user name in any script works.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plat::win32 {

// The user's known folders the program writes into.
enum class UserFolder { Pictures, Videos };
// The path of that known folder (FOLDERID_Pictures, FOLDERID_Videos; it may not exist
// yet), as UTF-8; "" when the system has none.
std::string KnownFolder(UserFolder which);
// Makes the folder when missing (and those above it), writes bytes into a temporary file
// of its own there and moves it to the first of nameFor(1) .. nameFor(names) that is free
// (in placed): ERROR_SUCCESS, or the error (ERROR_FILE_EXISTS when every name was taken),
// nothing left behind.
DWORD WriteNewFile(const std::string& folder, const std::vector<std::uint8_t>& bytes,
                   const std::function<std::string(int)>& nameFor, int names, std::string& placed);
// What an error of WriteNewFile means to the user.
enum class SaveError { NoSpace, NoPermission, Other };
SaveError KindOfError(DWORD error);

}  // namespace plat::win32
