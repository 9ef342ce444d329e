/*
 * Runs GL without a window: contexts get no EGL surface, and drawing lands in a framebuffer object
 * held by the context's presenter. Making a context current is the pivotal step: it prepares the
 * presenter, sizes its buffers from the target surface and records both context and presenter for
 * the thread. Swaps, swap hints and read-backs find their target through those per-thread records,
 * so they need a make-current on the same thread first. A swap ends in the presenter's front
 * buffer, where EglReadPresented takes its pixels.
 */
#include "platform/gl_context_egl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>
#include <mutex>
#include <new>

#include "platform/gl_present.h"

struct VqEglSurface : VqGLSurface {
    int32_t width, height;
};

struct VqGLContext {
    EGLContext egl;
    VqGLPresenter presenter;
    VqEglSurface* surface = nullptr;  // the one it was last made current on
};

namespace {

// Per thread, as EGL's current context is. Not an owner: DeleteContext clears it through Release
// before freeing the context.
thread_local VqGLContext* currentContext = nullptr;

// One display for the process, opened on first use and kept.
EGLDisplay Display() {
    static EGLDisplay display = EGL_NO_DISPLAY;
    static std::once_flag once;
    // Threads racing here wait for one attempt. A failed attempt is not repeated: later calls keep
    // getting EGL_NO_DISPLAY.
    std::call_once(once, [] {
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) return;
        EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY,
                                          nullptr);
        if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) display = d;
    });
    return display;
}

bool SetPixelFormat(VqGLSurface*, int32_t depthBits, bool stencil, VqGLPixelFormat* described) {
    // One format: RGBA8 with packed 24-bit depth and 8-bit stencil.
    if (depthBits > 24) return false;
    *described = VqGLPixelFormat{};
    described->colorBits = 32;
    described->depthBits = 24;
    // Reports what was asked for; the presenter allocates 8 stencil bits either way.
    described->stencilBits = stencil ? 8 : 0;
    described->doubleBuffer = true;
    described->redBits = described->greenBits = described->blueBits = 8;
    described->redShift = 0;
    described->greenShift = 8;
    described->blueShift = 16;
    return true;
}

VqGLContext* CreateContext(VqGLSurface*) {
    EGLDisplay display = Display();
    // The bound API is per-thread state that starts as OpenGL ES, so it is set before each
    // creation.
    if (display == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_API)) return nullptr;
    const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    // No config is needed because MakeCurrent passes no EGL surfaces. The compatibility profile
    // keeps fixed-function calls such as glBegin, which the GL table includes.
    EGLContext egl = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (egl == EGL_NO_CONTEXT) return nullptr;
    auto* context = new (std::nothrow) VqGLContext{egl, {}, nullptr};
    if (!context) eglDestroyContext(display, egl);
    return context;
}

bool Release() {
    currentContext = nullptr;
    VqGLPresenter::SetCurrent(nullptr);
    return eglMakeCurrent(Display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool DeleteContext(VqGLContext* context) {
    if (!context) return false;
    // Released first, or the thread's records would keep pointing at the freed context and the
    // presenter inside it.
    if (context == currentContext) Release();
    bool destroyed = eglDestroyContext(Display(), context->egl);
    delete context;
    return destroyed;
}

void* GetProcAddress(const char* name);

bool MakeCurrent(VqGLSurface* surface, VqGLContext* context) {
    if (!context) return Release();
    if (!surface) return false;
    if (!eglMakeCurrent(Display(), EGL_NO_SURFACE, EGL_NO_SURFACE, context->egl)) return false;
    // Recorded before the presenter is set up, since the context is already current: if a step
    // below fails, DeleteContext still knows to release it.
    currentContext = context;
    auto* target = static_cast<VqEglSurface*>(surface);
    VqGLPresenter& presenter = context->presenter;
    if (!presenter.Ready() && !presenter.Init(GetProcAddress)) return false;
    // The buffers belong to the context, not the surface, so moving it to a surface of another
    // size reallocates them.
    if (!presenter.Resize(target->width, target->height)) return false;
    presenter.BindBack();
    context->surface = target;
    VqGLPresenter::SetCurrent(&presenter);
    return true;
}

void* GetProcAddress(const char* name) {
    // eglGetProcAddress answers every name, known or not; the swap hint is
    // this layer's own.
    if (std::strcmp(name, "glAddSwapHintRectWIN") == 0)
        return reinterpret_cast<void*>(&VqGLPresenter::AddSwapHintToCurrent);
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

VqGLContext* ContextOn(VqGLSurface* surface) {
    if (!currentContext || currentContext->surface != surface) return nullptr;
    return currentContext;
}

bool SwapBuffers(VqGLSurface* surface) {
    VqGLContext* context = ContextOn(surface);
    if (!context) return false;
    context->presenter.Present();
    return true;
}

// Filled by position, so the order must match VqGLContextLayer's fields.
const VqGLContextLayer layer = {CreateContext, DeleteContext, MakeCurrent, GetProcAddress,
                                SetPixelFormat, SwapBuffers, "GL_WIN_swap_hint"};

}  // namespace

const VqGLContextLayer& EglContextLayer() { return layer; }

VqGLSurface* EglCreateSurface(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return nullptr;
    return new (std::nothrow) VqEglSurface{{&layer}, width, height};
}

void EglDestroySurface(VqGLSurface* surface) {
    // A later surface may be allocated at the same address; without this, ContextOn would take it
    // for the one made current.
    if (currentContext && currentContext->surface == surface) currentContext->surface = nullptr;
    delete static_cast<VqEglSurface*>(surface);
}

bool EglResizeSurface(VqGLSurface* surface, int32_t width, int32_t height) {
    if (!surface || width <= 0 || height <= 0) return false;
    auto* target = static_cast<VqEglSurface*>(surface);
    target->width = width;
    target->height = height;
    return true;
}

// Copies at the size of the last make-current, which EglResizeSurface alone does not change. A 64
// x 32 buffer fills 8192 bytes.
bool EglReadPresented(VqGLSurface* surface, uint8_t* rgba) {
    VqGLContext* context = ContextOn(surface);
    return context && context->presenter.ReadFront(rgba);
}
