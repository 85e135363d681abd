// OpenGL 1.1 and GLU headers without the Windows header: on Windows gl.h only needs the
// two calling-convention macros, which are defined here when missing. In the web build
// the calls the browser's GL lacks are routed to the web backend's GL layer (glweb.h).
#pragma once

#if defined(_WIN32)
#ifndef APIENTRY
#define APIENTRY __stdcall
#define VITRELLE_DEFINED_APIENTRY
#endif
#ifndef WINGDIAPI
#define WINGDIAPI __declspec(dllimport)
#define VITRELLE_DEFINED_WINGDIAPI
#endif
#ifndef CALLBACK
#define CALLBACK __stdcall
#define VITRELLE_DEFINED_CALLBACK
#endif
#endif

#include <GL/gl.h>
#include <GL/glu.h>

#if defined(__EMSCRIPTEN__) && !defined(VITRELLE_GL_LAYER)
#include "base/glweb.h"
#endif

#ifdef VITRELLE_DEFINED_APIENTRY
#undef APIENTRY
#undef VITRELLE_DEFINED_APIENTRY
#endif
#ifdef VITRELLE_DEFINED_WINGDIAPI
#undef WINGDIAPI
#undef VITRELLE_DEFINED_WINGDIAPI
#endif
#ifdef VITRELLE_DEFINED_CALLBACK
#undef CALLBACK
#undef VITRELLE_DEFINED_CALLBACK
#endif
