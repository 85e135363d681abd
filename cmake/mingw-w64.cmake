# Cross build of the Windows program with mingw-w64 (x86_64), one static exe:
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VITRELLE_MINGW_TRIPLE x86_64-w64-mingw32)
# The posix thread model gives the full C++ thread library; it is linked statically,
# so it costs no DLL.
find_program(CMAKE_C_COMPILER NAMES ${VITRELLE_MINGW_TRIPLE}-gcc-posix ${VITRELLE_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${VITRELLE_MINGW_TRIPLE}-g++-posix ${VITRELLE_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${VITRELLE_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VITRELLE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The image loader's header-only stb comes from the build machine (libstb-dev), but
# /usr/include as a whole must stay out of sight: it holds the Linux C library's headers.
# A directory in the build tree holds one link, stb -> /usr/include/stb, and only that
# directory joins the search path. (The toolchain file is also read by try_compile
# projects; each gets its own link, which does no harm.)
if(EXISTS /usr/include/stb/stb_image.h)
  set(VITRELLE_STB_ONLY_INCLUDE ${CMAKE_BINARY_DIR}/stb-only-include)
  if(NOT EXISTS ${VITRELLE_STB_ONLY_INCLUDE}/stb)
    file(MAKE_DIRECTORY ${VITRELLE_STB_ONLY_INCLUDE})
    file(CREATE_LINK /usr/include/stb ${VITRELLE_STB_ONLY_INCLUDE}/stb SYMBOLIC)
  endif()
  set(CMAKE_C_FLAGS_INIT "-isystem ${VITRELLE_STB_ONLY_INCLUDE}")
  set(CMAKE_CXX_FLAGS_INIT "-isystem ${VITRELLE_STB_ONLY_INCLUDE}")
endif()
