// STUB: replaced by the scene work.
#include "app/frame.h"
#include "assets/glinc.h"
void RenderFrame() { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT); glFlush(); }
char* FormatFpsLine(double, char* buf, std::size_t) { return buf; }
