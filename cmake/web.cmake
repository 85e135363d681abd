# The web build (emcmake cmake -S . -B build-web): the program as vitrelle.js +
# vitrelle.wasm (in build-web/program), which the page fetches deflated together as
# vitrelle-program.data, with its data packages (the run folder), and the page, all in
# build-web/page. The backend is src/platform/web: html5 events, a WebGL context under
# Emscripten's legacy GL emulation, and our GL layer over it for what the emulation lacks.
#
# The run folder, the HUD glyph table and the page's picture of the start view come from
# host programs (make-assets, hud-glyphs, vitrelle-shot), built by the host compiler in a
# tree of their own, build-web/host.
include(ExternalProject)
set(VITRELLE_WEB_HOST ${CMAKE_BINARY_DIR}/host)
set(VITRELLE_WEB_RUN ${VITRELLE_WEB_HOST}/run)
set(VITRELLE_WEB_PAGE ${CMAKE_BINARY_DIR}/page)
set(VITRELLE_WEB_GLYPHS ${CMAKE_BINARY_DIR}/generated/hud_glyphs.inc)
find_program(VITRELLE_HOST_CC NAMES cc gcc REQUIRED NO_CMAKE_FIND_ROOT_PATH)
find_program(VITRELLE_HOST_CXX NAMES c++ g++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
ExternalProject_Add(web-host-tools
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${VITRELLE_WEB_HOST}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DVITRELLE_TESTS=OFF
             -DCMAKE_C_COMPILER=${VITRELLE_HOST_CC} -DCMAKE_CXX_COMPILER=${VITRELLE_HOST_CXX}
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target run-data hud-glyphs vitrelle-shot
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${VITRELLE_WEB_RUN}/config.ini ${VITRELLE_WEB_HOST}/tools/hud-glyphs/hud-glyphs
                   ${VITRELLE_WEB_HOST}/tools/vitrelle-shot/vitrelle-shot
  USES_TERMINAL_BUILD ON)

add_custom_command(OUTPUT ${VITRELLE_WEB_GLYPHS}
  COMMAND ${VITRELLE_WEB_HOST}/tools/hud-glyphs/hud-glyphs --out ${VITRELLE_WEB_GLYPHS}
  DEPENDS web-host-tools ${VITRELLE_WEB_HOST}/tools/hud-glyphs/hud-glyphs
  COMMENT "Writing the HUD glyph table" VERBATIM)

set(VITRELLE_WEB_SOURCES window.cpp context.cpp input.cpp pads.cpp dialogs.cpp font.cpp fpu.cpp
    process.cpp keys.cpp gl_layer.cpp mipmaps.cpp arrivals.cpp pictures.cpp clips.cpp)
list(TRANSFORM VITRELLE_WEB_SOURCES PREPEND src/platform/web/)
# The files are POSIX files in the page too, and the command line's answer goes to the
# standard streams: the Linux backend's files.cpp and console.cpp serve as they are.
list(APPEND VITRELLE_WEB_SOURCES src/platform/sdl/files.cpp src/platform/sdl/console.cpp)
# The window's messages, shared with the Linux backend; the game controllers' sticks and
# buttons, shared with both desktop backends.
list(APPEND VITRELLE_WEB_SOURCES src/platform/shared/messages.cpp src/platform/shared/pads.cpp)
add_library(vitrelle_platform_web STATIC ${VITRELLE_WEB_SOURCES} ${VITRELLE_WEB_GLYPHS})
target_include_directories(vitrelle_platform_web PUBLIC src PRIVATE ${CMAKE_BINARY_DIR}/generated)
target_compile_options(vitrelle_platform_web PRIVATE ${VITRELLE_WARNINGS})
# The page's files.cpp waits for a data file still on its way (arrivals.cpp); the model
# tool's worker, which links files.cpp too, has all its files from the start.
target_compile_definitions(vitrelle_platform_web PRIVATE VITRELLE_WEB_ARRIVALS)

# Errors travel as C++ exceptions (out of the window procedure, into the program body).
foreach(target vitrelle_core vitrelle_platform_web)
  target_compile_options(${target} PRIVATE -fexceptions)
endforeach()
# The image loader's header-only stb comes from the build machine (libstb-dev) through a
# directory holding only a link to it, so the rest of /usr/include stays out of sight.
set(VITRELLE_STB_ONLY_INCLUDE ${CMAKE_BINARY_DIR}/stb-only-include)
if(NOT EXISTS ${VITRELLE_STB_ONLY_INCLUDE}/stb)
  file(MAKE_DIRECTORY ${VITRELLE_STB_ONLY_INCLUDE})
  file(CREATE_LINK /usr/include/stb ${VITRELLE_STB_ONLY_INCLUDE}/stb SYMBOLIC)
endif()
target_include_directories(vitrelle_core SYSTEM PUBLIC ${VITRELLE_STB_ONLY_INCLUDE})
# The toolchain's C++ library lacks the floating-point forms of <charconv>.
target_compile_options(vitrelle_core PRIVATE -include ${CMAKE_SOURCE_DIR}/src/platform/web/charconv_floats.h)

# Emscripten's Browser library, which makes the context as the emulation needs it (a '$'
# that no shell or build tool should see, so it is given in a file).
file(WRITE ${CMAKE_BINARY_DIR}/library-functions.json "[\"$Browser\"]\n")
add_executable(vitrelle src/app/main.cpp)
target_compile_options(vitrelle PRIVATE ${VITRELLE_WARNINGS} -fexceptions)
target_link_libraries(vitrelle PRIVATE vitrelle_core vitrelle_platform_web)
# The data in two packages: what the first frame reads (the room's pictures, the three
# models of the start and the settings) in vitrelle.data, packed and deflated (the pictures'
# rows as lossless WebP or differences, the model texts as numbers, cmake/web-page.py),
# which the page fetches and unpacks before the
# program starts; the other models after the first frame, in vitrelle-more.HASH.data, which
# the page fetches then (src/platform/web/page/vitrelle-offline.js). Every picture is read
# at the start.
set(VITRELLE_WEB_DATA ${CMAKE_BINARY_DIR}/web-data)
# The stand textures of the models the start does not show (aka, aug, contr, butterfly,
# steel) come with the later models; the program loads them as they arrive.
set(VITRELLE_WEB_FIRST_FILES config.ini model/teaport.txt model/plant.txt model/box.txt)
foreach(picture chrom floor glass potolok wall door picture1 picture2 picture3 picture4 picture5 nuclear plant)
  list(APPEND VITRELLE_WEB_FIRST_FILES bmp/${picture}.bmp)
endforeach()
find_program(VITRELLE_PYTHON NAMES python3 REQUIRED NO_CMAKE_FIND_ROOT_PATH)
find_program(VITRELLE_NODE NAMES node nodejs REQUIRED NO_CMAKE_FIND_ROOT_PATH)
add_custom_target(web-data
  COMMAND ${VITRELLE_PYTHON} ${CMAKE_SOURCE_DIR}/cmake/web-page.py data ${VITRELLE_WEB_RUN}
          ${VITRELLE_WEB_DATA} ${VITRELLE_WEB_PAGE} ${VITRELLE_WEB_FIRST_FILES}
  BYPRODUCTS ${VITRELLE_WEB_PAGE}/vitrelle.data
  COMMENT "Splitting the run folder into the page's two data packages" VERBATIM)
add_dependencies(web-data web-host-tools)
set(VITRELLE_WEB_PROGRAM ${CMAKE_BINARY_DIR}/program)
set_target_properties(vitrelle PROPERTIES SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${VITRELLE_WEB_PROGRAM}
  LINK_DEPENDS "${CMAKE_SOURCE_DIR}/src/platform/web/start.js")
add_dependencies(vitrelle web-host-tools web-data)
# An error names the code address it was raised from (__builtin_return_address), which
# needs the offset converter.
# The loop keeps its shape: each swap hands the browser its turn (ASYNCIFY), and so does a
# message box, which waits for the page (a model import is a job the loop polls).
target_link_options(vitrelle PRIVATE
  -fexceptions
  -sLEGACY_GL_EMULATION=1
  -sASYNCIFY=1
  -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH=1
  -sEXIT_RUNTIME=1
  -sFORCE_FILESYSTEM=1
  -sUSE_OFFSET_CONVERTER=1
  -sINVOKE_RUN=0
  "-sEXPORTED_RUNTIME_METHODS=['FS','addRunDependency','removeRunDependency']"
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_BINARY_DIR}/library-functions.json
  --post-js ${CMAKE_SOURCE_DIR}/src/platform/web/start.js)

# The program as the page fetches it: its JS (minified as the page's scripts are) and its
# WebAssembly in one deflate stream.
add_custom_command(OUTPUT ${VITRELLE_WEB_PAGE}/vitrelle-program.data
  COMMAND ${VITRELLE_NODE} ${CMAKE_SOURCE_DIR}/cmake/web-minify.js
          ${VITRELLE_WEB_PROGRAM}/vitrelle.js ${VITRELLE_WEB_PROGRAM}/vitrelle.min.js
  COMMAND ${VITRELLE_PYTHON} ${CMAKE_SOURCE_DIR}/cmake/web-page.py program
          ${VITRELLE_WEB_PROGRAM}/vitrelle.min.js ${VITRELLE_WEB_PROGRAM}/vitrelle.wasm ${VITRELLE_WEB_PAGE}
  DEPENDS vitrelle ${CMAKE_SOURCE_DIR}/cmake/web-page.py ${CMAKE_SOURCE_DIR}/cmake/web-minify.js
  COMMENT "Packing the program for the page" VERBATIM)
add_custom_target(web-program ALL DEPENDS ${VITRELLE_WEB_PAGE}/vitrelle-program.data)

# The page beside the program.
file(GLOB VITRELLE_WEB_PAGE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/web/page/*)
# The service worker's source is a template, written out below.
set(VITRELLE_WEB_SW_TEMPLATE ${CMAKE_SOURCE_DIR}/src/platform/web/page/vitrelle-sw.js)
list(REMOVE_ITEM VITRELLE_WEB_PAGE_FILES ${VITRELLE_WEB_SW_TEMPLATE})
# The scripts and the style sheet go minified (cmake/web-minify.js: local names, comments
# and white space), as the page's first download is counted in bytes; the rest as it is.
set(page_outputs)
foreach(file ${VITRELLE_WEB_PAGE_FILES})
  get_filename_component(name ${file} NAME)
  if(name MATCHES "\\.(js|css)$")
    set(write ${VITRELLE_NODE} ${CMAKE_SOURCE_DIR}/cmake/web-minify.js)
  else()
    set(write ${CMAKE_COMMAND} -E copy)
  endif()
  add_custom_command(OUTPUT ${VITRELLE_WEB_PAGE}/${name}
    COMMAND ${write} ${file} ${VITRELLE_WEB_PAGE}/${name}
    DEPENDS ${file} ${CMAKE_SOURCE_DIR}/cmake/web-minify.js VERBATIM)
  list(APPEND page_outputs ${VITRELLE_WEB_PAGE}/${name})
endforeach()
# The clip's muxer (MP4 and WebM) from npm, of the version src/platform/web/npm's lock file
# holds, as vitrelle-mux.js: the package's own minified bundle, which vitrelle-clip.js
# loads when the first clip starts. Its licence (MPL 2.0) stays in the bundle's head.
find_program(VITRELLE_NPM NAMES npm REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(VITRELLE_WEB_NPM ${CMAKE_BINARY_DIR}/page-npm)
add_custom_command(OUTPUT ${VITRELLE_WEB_PAGE}/vitrelle-mux.js
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VITRELLE_WEB_NPM}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/src/platform/web/npm/package.json
          ${CMAKE_SOURCE_DIR}/src/platform/web/npm/package-lock.json ${VITRELLE_WEB_NPM}
  COMMAND ${VITRELLE_NPM} ci --prefix ${VITRELLE_WEB_NPM} --no-audit --no-fund --loglevel=error
  COMMAND ${CMAKE_COMMAND} -E copy ${VITRELLE_WEB_NPM}/node_modules/mediabunny/dist/bundles/mediabunny.min.cjs
          ${VITRELLE_WEB_PAGE}/vitrelle-mux.js
  DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/web/npm/package.json ${CMAKE_SOURCE_DIR}/src/platform/web/npm/package-lock.json
  COMMENT "Fetching the clip's muxer from npm" VERBATIM)
list(APPEND page_outputs ${VITRELLE_WEB_PAGE}/vitrelle-mux.js)
add_custom_target(web-page ALL DEPENDS ${page_outputs})

# The icons of the installed page, drawn by the same script as the Windows and Linux ones.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/icons)
find_program(VITRELLE_ZOPFLIPNG NAMES zopflipng REQUIRED NO_CMAKE_FIND_ROOT_PATH)
foreach(size 192 512)
  # zopflipng packs the same pixels tighter (the browser may fetch the icon before the
  # first frame).
  add_custom_command(OUTPUT ${VITRELLE_WEB_PAGE}/vitrelle-icon-${size}.png
    COMMAND ${VITRELLE_PYTHON} ${CMAKE_SOURCE_DIR}/packaging/make-icon.py
            --png ${CMAKE_BINARY_DIR}/icons/vitrelle-icon-${size}.png --png-size ${size}
    COMMAND ${VITRELLE_ZOPFLIPNG} -y ${CMAKE_BINARY_DIR}/icons/vitrelle-icon-${size}.png ${VITRELLE_WEB_PAGE}/vitrelle-icon-${size}.png
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/make-icon.py VERBATIM)
endforeach()
add_custom_target(web-icons ALL DEPENDS ${VITRELLE_WEB_PAGE}/vitrelle-icon-192.png ${VITRELLE_WEB_PAGE}/vitrelle-icon-512.png)

# The start view as the page shows it before the program's first frame, drawn by
# vitrelle-shot at the page's start state: on a screen wider than tall at the desktop
# page's 1024x768, and upright at a phone's canvas (390x844 less the 262 px band of the
# touch controls, vitrelle-page.css).
set(start_views)
foreach(view wide:1024x768 tall:390x582)
  string(REPLACE ":" ";" view ${view})
  list(GET view 0 name)
  list(GET view 1 size)
  add_custom_command(OUTPUT ${VITRELLE_WEB_PAGE}/vitrelle-start-${name}.jpg
    COMMAND ${VITRELLE_PYTHON} ${CMAKE_SOURCE_DIR}/cmake/web-page.py start-view
            ${VITRELLE_WEB_HOST}/tools/vitrelle-shot/vitrelle-shot ${VITRELLE_WEB_RUN} ${size}
            ${VITRELLE_WEB_PAGE}/vitrelle-start-${name}.jpg
    DEPENDS web-host-tools ${VITRELLE_WEB_HOST}/tools/vitrelle-shot/vitrelle-shot ${VITRELLE_WEB_RUN}/config.ini
            ${CMAKE_SOURCE_DIR}/cmake/web-page.py
    COMMENT "Drawing the page's start view (${size})" VERBATIM)
  list(APPEND start_views ${VITRELLE_WEB_PAGE}/vitrelle-start-${name}.jpg)
endforeach()
add_custom_target(web-start-view ALL DEPENDS ${start_views})

# The service worker and the build's list of files last, from every file the page folder
# holds by then (each file's size and SHA-256; the version is made from them; the files
# are rewritten only when that changes).
add_custom_target(web-service-worker ALL
  COMMAND ${VITRELLE_PYTHON} ${CMAKE_SOURCE_DIR}/cmake/web-page.py service-worker
          ${VITRELLE_WEB_SW_TEMPLATE} ${VITRELLE_WEB_PAGE}
  COMMENT "Writing the page's service worker" VERBATIM)
add_dependencies(web-service-worker web-program web-page web-icons web-data web-start-view)
if(TARGET vitrelle-model)
  add_dependencies(web-service-worker vitrelle-model)
endif()
