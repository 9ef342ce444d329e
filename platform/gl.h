// The OpenGL binding. The GL library is opened at run time and every entry
// point the engine calls is resolved by name into one process-wide table;
// nothing links against GL. The table's last four entries (create, delete
// and make current a context, get an extension's function) come from a
// context layer, one per kind of drawable: headless on EGL
// (gl_context_egl.h) or a window on Qt (gl_context_qt.h).
#pragma once
#include <GL/gl.h>

#include <cstdint>

struct VqGLSurface;  // where a context draws: a layer's window or offscreen buffer
struct VqGLContext;  // a layer's rendering context

// A drawable's format as the layer describes it.
struct VqGLPixelFormat {
    int32_t colorBits = 0;
    int32_t depthBits = 0;
    int32_t stencilBits = 0;
    bool doubleBuffer = false;
    bool needsPalette = false;
    int32_t redBits = 0, redShift = 0;
    int32_t greenBits = 0, greenShift = 0;
    int32_t blueBits = 0, blueShift = 0;
};

using VqGLSwapHintFn = void (*)(GLint x, GLint y, GLsizei width, GLsizei height);

struct VqGLContextLayer {
    VqGLContext* (*CreateContext)(VqGLSurface* surface);
    bool (*DeleteContext)(VqGLContext* context);
    // A null context releases the thread's current one.
    bool (*MakeCurrent)(VqGLSurface* surface, VqGLContext* context);
    // Needs a current context, as the extension's functions belong to it.
    void* (*GetProcAddress)(const char* name);
    // Gives the surface a format with at least the depth bits asked for and
    // 8 stencil bits when wanted; false when it has none.
    bool (*SetPixelFormat)(VqGLSurface* surface, int32_t depthBits, bool stencil,
                           VqGLPixelFormat* described);
    // Presents the back buffer drawn with the thread's current context.
    bool (*SwapBuffers)(VqGLSurface* surface);
    // Extensions the layer itself offers, added to the driver's.
    const char* extensions;
};

struct VqGLSurface {
    const VqGLContextLayer* layer;
};

// The entry points, in table order: return type, name without "gl", parameters.
#define PELLIX_GL_FUNCTIONS(X)                                                              \
    X(void, ClearColor, (GLclampf, GLclampf, GLclampf, GLclampf))                           \
    X(void, Clear, (GLbitfield))                                                            \
    X(void, AlphaFunc, (GLenum, GLclampf))                                                  \
    X(void, BlendFunc, (GLenum, GLenum))                                                    \
    X(void, CullFace, (GLenum))                                                             \
    X(void, FrontFace, (GLenum))                                                            \
    X(void, PointSize, (GLfloat))                                                           \
    X(void, LineWidth, (GLfloat))                                                           \
    X(void, LineStipple, (GLint, GLushort))                                                 \
    X(void, PolygonMode, (GLenum, GLenum))                                                  \
    X(void, Scissor, (GLint, GLint, GLsizei, GLsizei))                                      \
    X(void, ClipPlane, (GLenum, const GLdouble*))                                           \
    X(void, DrawBuffer, (GLenum))                                                           \
    X(void, ReadBuffer, (GLenum))                                                           \
    X(void, Disable, (GLenum))                                                              \
    X(void, Enable, (GLenum))                                                               \
    X(void, EnableClientState, (GLenum))                                                    \
    X(void, DisableClientState, (GLenum))                                                   \
    X(void, GetIntegerv, (GLenum, GLint*))                                                  \
    X(GLint, RenderMode, (GLenum))                                                          \
    X(GLenum, GetError, (void))                                                             \
    X(const GLubyte*, GetString, (GLenum))                                                  \
    X(void, Finish, (void))                                                                 \
    X(void, Flush, (void))                                                                  \
    X(void, Hint, (GLenum, GLenum))                                                         \
    X(void, ClearDepth, (GLclampd))                                                         \
    X(void, DepthFunc, (GLenum))                                                            \
    X(void, DepthMask, (GLboolean))                                                         \
    X(void, DepthRange, (GLclampd, GLclampd))                                               \
    X(void, MatrixMode, (GLenum))                                                           \
    X(void, Ortho, (GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble))            \
    X(void, Frustum, (GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble))          \
    X(void, Viewport, (GLint, GLint, GLsizei, GLsizei))                                     \
    X(void, PushMatrix, (void))                                                             \
    X(void, PopMatrix, (void))                                                              \
    X(void, LoadIdentity, (void))                                                           \
    X(void, LoadMatrixf, (const GLfloat*))                                                  \
    X(void, MultMatrixf, (const GLfloat*))                                                  \
    X(void, Rotatef, (GLfloat, GLfloat, GLfloat, GLfloat))                                  \
    X(void, Scalef, (GLfloat, GLfloat, GLfloat))                                            \
    X(void, Translatef, (GLfloat, GLfloat, GLfloat))                                        \
    X(void, Begin, (GLenum))                                                                \
    X(void, End, (void))                                                                    \
    X(void, Vertex3fv, (const GLfloat*))                                                    \
    X(void, Normal3fv, (const GLfloat*))                                                    \
    X(void, Color4fv, (const GLfloat*))                                                     \
    X(void, TexCoord2fv, (const GLfloat*))                                                  \
    X(void, VertexPointer, (GLint, GLenum, GLsizei, const GLvoid*))                         \
    X(void, NormalPointer, (GLenum, GLsizei, const GLvoid*))                                \
    X(void, ColorPointer, (GLint, GLenum, GLsizei, const GLvoid*))                          \
    X(void, TexCoordPointer, (GLint, GLenum, GLsizei, const GLvoid*))                       \
    X(void, DrawArrays, (GLenum, GLint, GLsizei))                                           \
    X(void, DrawElements, (GLenum, GLsizei, GLenum, const GLvoid*))                         \
    X(void, ShadeModel, (GLenum))                                                           \
    X(void, Lightf, (GLenum, GLenum, GLfloat))                                              \
    X(void, Lightfv, (GLenum, GLenum, const GLfloat*))                                      \
    X(void, LightModelfv, (GLenum, const GLfloat*))                                         \
    X(void, Materialf, (GLenum, GLenum, GLfloat))                                           \
    X(void, Materialfv, (GLenum, GLenum, const GLfloat*))                                   \
    X(void, ColorMaterial, (GLenum, GLenum))                                                \
    X(void, PixelStorei, (GLenum, GLint))                                                   \
    X(void, ReadPixels, (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, GLvoid*))          \
    X(void, DrawPixels, (GLsizei, GLsizei, GLenum, GLenum, const GLvoid*))                  \
    X(void, CopyPixels, (GLint, GLint, GLsizei, GLsizei, GLenum))                           \
    X(void, StencilFunc, (GLenum, GLint, GLuint))                                           \
    X(void, StencilMask, (GLuint))                                                          \
    X(void, StencilOp, (GLenum, GLenum, GLenum))                                            \
    X(void, ClearStencil, (GLint))                                                          \
    X(void, TexGeni, (GLenum, GLenum, GLint))                                               \
    X(void, TexEnvi, (GLenum, GLenum, GLint))                                               \
    X(void, TexEnvfv, (GLenum, GLenum, const GLfloat*))                                     \
    X(void, TexParameteri, (GLenum, GLenum, GLint))                                         \
    X(void, TexImage2D,                                                                     \
      (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const GLvoid*))       \
    X(void, DeleteTextures, (GLsizei, const GLuint*))                                       \
    X(void, BindTexture, (GLenum, GLuint))                                                  \
    X(void, PrioritizeTextures, (GLsizei, const GLuint*, const GLclampf*))                  \
    X(void, Fogf, (GLenum, GLfloat))                                                        \
    X(void, Fogi, (GLenum, GLint))                                                          \
    X(void, Fogfv, (GLenum, const GLfloat*))                                                \
    X(void, SelectBuffer, (GLsizei, GLuint*))                                               \
    X(void, InitNames, (void))                                                              \
    X(void, LoadName, (GLuint))                                                             \
    X(void, PushName, (GLuint))                                                             \
    X(void, PopName, (void))                                                                \
    X(void, TexGenfv, (GLenum, GLenum, const GLfloat*))                                     \
    X(void, Rectf, (GLfloat, GLfloat, GLfloat, GLfloat))                                    \
    X(void, ColorMask, (GLboolean, GLboolean, GLboolean, GLboolean))                        \
    X(void, InterleavedArrays, (GLenum, GLsizei, const GLvoid*))                            \
    X(void, Color3ubv, (const GLubyte*))                                                    \
    X(void, Color4ubv, (const GLubyte*))                                                    \
    X(void, NewList, (GLuint, GLenum))                                                      \
    X(void, EndList, (void))                                                                \
    X(void, CallList, (GLuint))                                                             \
    X(void, DeleteLists, (GLuint, GLsizei))

struct VqGLFunctions {
#define PELLIX_GL_MEMBER(ret, name, params) ret(*name) params;
    PELLIX_GL_FUNCTIONS(PELLIX_GL_MEMBER)
#undef PELLIX_GL_MEMBER
    // Served by the context layer.
    VqGLContext* (*CreateContext)(VqGLSurface* surface);
    bool (*DeleteContext)(VqGLContext* context);
    bool (*MakeCurrent)(VqGLSurface* surface, VqGLContext* context);
    void* (*GetProcAddress)(const char* name);
};

// The table, shared by everything that draws; all null while not loaded.
extern VqGLFunctions gGL;
// Set by the last WGLView::Create: GL_CLAMP_TO_EDGE where the driver
// offers edge clamping, else GL_CLAMP; the swap hint, or null.
extern GLenum gGLTextureClampMode;
extern VqGLSwapHintFn gGLAddSwapHintRect;
// Also set by it: whether textures may have sides that are not powers of
// two, and the assembly fragment programs' entry points where the driver
// offers them (all null otherwise).
extern bool gGLTextureAnySize;
struct VqGLFragmentPrograms {
    void(APIENTRY* GenProgramsARB)(GLsizei, GLuint*);
    void(APIENTRY* DeleteProgramsARB)(GLsizei, const GLuint*);
    void(APIENTRY* BindProgramARB)(GLenum, GLuint);
    void(APIENTRY* ProgramStringARB)(GLenum, GLenum, GLsizei, const void*);
    void(APIENTRY* ProgramLocalParameter4fvARB)(GLenum, GLuint, const GLfloat*);
};
extern VqGLFragmentPrograms gGLFragmentPrograms;
// Also set by it: the replacement of part of a texture, which the table
// leaves out, looked up as an extension's entry point; null where missing.
using VqGLTexSubImage2DFn = void(APIENTRY*)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum,
                                            const void*);
extern VqGLTexSubImage2DFn gGLTexSubImage2D;

// How the library is opened and searched; tests inject their own.
struct VqGLLibrary {
    void* (*Open)(const char* name);
    void* (*Symbol)(void* library, const char* name);
};
// Null restores the system's dynamic loader.
void SetGLLibrary(const VqGLLibrary* library);

// Counted. 0 on success; 1 when the library cannot be opened; 2 when an
// entry point is missing (the table is left all null); 3 when the table is
// already loaded for another context layer.
int32_t LoadGL(const VqGLContextLayer& layer);
void UnloadGL();
int32_t GLLoadCount();

// Plain substring search, as drivers' extension strings are searched:
// a longer name that contains the one sought counts.
bool GLExtensionListed(const char* extensions, const char* name);

// Presents the back buffer of the thread's current context on the surface.
bool SwapGLBuffers(VqGLSurface* surface);
