// Linux backend: a file the program makes for the user (a picture, a clip) placed in a
// folder of the user's, whole or not at all and never over another file; pictures.cpp
// defines these, clips.cpp uses them too.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plat::sdl {

// The folder user-dirs.dirs names for key (XDG_PICTURES_DIR, XDG_VIDEOS_DIR), under
// $XDG_CONFIG_HOME or ~/.config; else ~/fallback; "" without a home.
std::string UserFolder(const char* key, const char* fallback);
// Makes the folder and those above it that are missing: 0 or the error.
int MakeFolder(const std::string& folder);
// Makes the folder when missing, writes bytes into a hidden file of its own and gives it
// the first of nameFor(1) .. nameFor(names) that is free (in placed): 0, or the error
// (EEXIST when every name was taken), nothing left behind.
int WriteNewFile(const std::string& folder, const std::vector<std::uint8_t>& bytes,
                 const std::function<std::string(int)>& nameFor, int names, std::string& placed);
// What an error of WriteNewFile means to the user.
enum class SaveError { NoSpace, NoPermission, Other };
SaveError KindOfError(int error);

}  // namespace plat::sdl
