// The web build's GL: every GL and GLU call the program makes goes to the web backend's
// GL layer (platform/web/gl_layer.cpp), which draws through Emscripten's legacy GL
// emulation and does itself what that lacks: immediate mode with the current normal,
// texture coordinate and colour carried to each vertex, polygons as triangles, lighting
// and sphere-map coordinates per vertex, glyph lists with the raster position, attribute
// pushes, mipmaps. Only declarations and the renaming live here; included by glinc.h.
#pragma once

extern "C" {
void vglEnable(GLenum cap);
void vglDisable(GLenum cap);
void vglBindTexture(GLenum target, GLuint texture);
void vglPushMatrix();
void vglPopMatrix();
void vglMatrixMode(GLenum mode);
void vglLoadIdentity();
void vglTranslatef(GLfloat x, GLfloat y, GLfloat z);
void vglRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z);
void vglOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar);
void vgluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar);
void vglViewport(GLint x, GLint y, GLsizei width, GLsizei height);
void vglBegin(GLenum mode);
void vglEnd();
void vglVertex3f(GLfloat x, GLfloat y, GLfloat z);
void vglNormal3f(GLfloat x, GLfloat y, GLfloat z);
void vglTexCoord2f(GLfloat s, GLfloat t);
void vglColor3f(GLfloat r, GLfloat g, GLfloat b);
void vglColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
void vglLightfv(GLenum light, GLenum pname, const GLfloat* params);
void vglTexGeni(GLenum coord, GLenum pname, GLint param);
void vglTexEnvi(GLenum target, GLenum pname, GLint param);
void vglTexParameteri(GLenum target, GLenum pname, GLint param);
void vglGenTextures(GLsizei n, GLuint* textures);
GLint vgluBuild2DMipmaps(GLenum target, GLint components, GLint width, GLint height, GLenum format, GLenum type,
                         const void* data);
void vglBlendFunc(GLenum sfactor, GLenum dfactor);
void vglStencilOp(GLenum fail, GLenum zfail, GLenum zpass);
void vglStencilFunc(GLenum func, GLint ref, GLuint mask);
void vglColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a);
void vglDepthFunc(GLenum func);
void vglPushAttrib(GLbitfield mask);
void vglPopAttrib();
void vglShadeModel(GLenum mode);
void vglHint(GLenum target, GLenum mode);
void vglClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a);
void vglClearDepth(GLclampd depth);
void vglClearStencil(GLint s);
void vglClear(GLbitfield mask);
void vglFlush();
void vglReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels);
GLuint vglGenLists(GLsizei range);
void vglListBase(GLuint base);
void vglCallLists(GLsizei n, GLenum type, const GLvoid* lists);
void vglRasterPos2i(GLint x, GLint y);
}

#define glEnable vglEnable
#define glDisable vglDisable
#define glBindTexture vglBindTexture
#define glPushMatrix vglPushMatrix
#define glPopMatrix vglPopMatrix
#define glMatrixMode vglMatrixMode
#define glLoadIdentity vglLoadIdentity
#define glTranslatef vglTranslatef
#define glRotatef vglRotatef
#define glOrtho vglOrtho
#define gluPerspective vgluPerspective
#define glViewport vglViewport
#define glBegin vglBegin
#define glEnd vglEnd
#define glVertex3f vglVertex3f
#define glNormal3f vglNormal3f
#define glTexCoord2f vglTexCoord2f
#define glColor3f vglColor3f
#define glColor4f vglColor4f
#define glLightfv vglLightfv
#define glTexGeni vglTexGeni
#define glTexEnvi vglTexEnvi
#define glTexParameteri vglTexParameteri
#define glGenTextures vglGenTextures
#define gluBuild2DMipmaps vgluBuild2DMipmaps
#define glBlendFunc vglBlendFunc
#define glStencilOp vglStencilOp
#define glStencilFunc vglStencilFunc
#define glColorMask vglColorMask
#define glDepthFunc vglDepthFunc
#define glPushAttrib vglPushAttrib
#define glPopAttrib vglPopAttrib
#define glShadeModel vglShadeModel
#define glHint vglHint
#define glClearColor vglClearColor
#define glClearDepth vglClearDepth
#define glClearStencil vglClearStencil
#define glClear vglClear
#define glFlush vglFlush
#define glReadPixels vglReadPixels
#define glGenLists vglGenLists
#define glListBase vglListBase
#define glCallLists vglCallLists
#define glRasterPos2i vglRasterPos2i
