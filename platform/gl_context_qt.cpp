/*
 * Draws GL for a QWindow into a VqGLPresenter's offscreen buffers and copies the presented picture
 * to the window. SetPixelFormat comes first, since it makes the window native with the format
 * CreateContext then asks for. MakeCurrent loads the presenter once and fits its buffers to the
 * drawing size; SwapBuffers and QtReadPresented then work only on the surface last made current. A
 * thread-local pointer to the current context ties these steps together.
 */
#include "platform/gl_context_qt.h"

#include <QOpenGLContext>
#include <QSize>
#include <QSurfaceFormat>
#include <QWindow>

#include <cstring>
#include <new>

#include "platform/gl_present.h"

struct VqQtSurface : VqGLSurface {
    QWindow* window;
    QSize still;  // the size drawing goes to instead of the window's, when valid
};

struct VqGLContext {
    QOpenGLContext* qt;
    VqGLPresenter presenter;
    VqQtSurface* surface = nullptr;  // the one it was last made current on
};

QSurfaceFormat QtSurfaceFormat() {
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    // The window itself is opaque: drawing goes to the retained buffer,
    // whose alpha carries what blending leaves and must not make the
    // window translucent under a compositing window manager.
    format.setAlphaBufferSize(0);
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    return format;
}

namespace {

thread_local VqGLContext* currentContext = nullptr;

bool SetPixelFormat(VqGLSurface* surface, int32_t depthBits, bool stencil,
                    VqGLPixelFormat* described) {
    // The drawing's depth and stencil live in the back buffer, packed 24/8.
    if (depthBits > 24) return false;
    QWindow* window = static_cast<VqQtSurface*>(surface)->window;
    // Qt applies the surface type when the native window is made, so a window made with another
    // type has to be destroyed and created again.
    if (window->handle() && window->surfaceType() != QSurface::OpenGLSurface) window->destroy();
    window->setSurfaceType(QSurface::OpenGLSurface);
    window->setFormat(QtSurfaceFormat());
    window->create();
    if (!window->handle()) return false;
    *described = VqGLPixelFormat{};
    described->colorBits = 32;
    described->depthBits = 24;
    described->stencilBits = stencil ? 8 : 0;
    described->doubleBuffer = true;
    described->redBits = described->greenBits = described->blueBits = 8;
    // With redShift left at 0, red is the lowest byte: red 1, green 2 and blue 3 make 0x030201.
    described->greenShift = 8;
    described->blueShift = 16;
    return true;
}

VqGLContext* CreateContext(VqGLSurface* surface) {
    QWindow* window = static_cast<VqQtSurface*>(surface)->window;
    auto* qt = new (std::nothrow) QOpenGLContext;
    if (!qt) return nullptr;
    qt->setFormat(window->requestedFormat());
    if (!qt->create()) {
        delete qt;
        return nullptr;
    }
    // The presenter stays unloaded here, because its entry points can be looked up only once the
    // context is current.
    auto* context = new (std::nothrow) VqGLContext{qt, {}, nullptr};
    if (!context) delete qt;
    return context;
}

bool Release() {
    if (currentContext) currentContext->qt->doneCurrent();
    currentContext = nullptr;
    VqGLPresenter::SetCurrent(nullptr);
    return true;
}

bool DeleteContext(VqGLContext* context) {
    if (!context) return false;
    // Both thread-local pointers must be cleared before the delete, or a later swap or swap hint
    // would reach freed memory.
    if (context == currentContext) Release();
    delete context->qt;
    delete context;
    return true;
}

void* GetProcAddress(const char* name) {
    // The driver is not asked for this one: hints go to the presenter, which does the copying they
    // limit.
    if (std::strcmp(name, "glAddSwapHintRectWIN") == 0)
        return reinterpret_cast<void*>(&VqGLPresenter::AddSwapHintToCurrent);
    QOpenGLContext* qt = QOpenGLContext::currentContext();
    return qt ? reinterpret_cast<void*>(qt->getProcAddress(name)) : nullptr;
}

// A window of 800 by 600 at a ratio of 1.5 gives 1200 by 900 pixels.
QSize DeviceSize(QWindow* window) { return window->size() * window->devicePixelRatio(); }

QSize DrawingSize(const VqQtSurface& surface) {
    return surface.still.isValid() ? surface.still : DeviceSize(surface.window);
}

bool MakeCurrent(VqGLSurface* surface, VqGLContext* context) {
    if (!context) return Release();
    if (!surface) return false;
    auto* target = static_cast<VqQtSurface*>(surface);
    if (!context->qt->makeCurrent(target->window)) return false;
    currentContext = context;
    VqGLPresenter& presenter = context->presenter;
    if (!presenter.Ready() && !presenter.Init(GetProcAddress)) return false;
    QSize size = DrawingSize(*target);
    // This is where a resized window or a new still size takes effect. An unchanged size returns
    // at once and keeps the pixels; a size of zero fails.
    if (!presenter.Resize(size.width(), size.height())) return false;
    presenter.BindBack();
    context->surface = target;
    VqGLPresenter::SetCurrent(&presenter);
    return true;
}

VqGLContext* ContextOn(VqGLSurface* surface) {
    if (!currentContext || currentContext->surface != surface) return nullptr;
    return currentContext;
}

bool SwapBuffers(VqGLSurface* surface) {
    VqGLContext* context = ContextOn(surface);
    if (!context) return false;
    // Done even when the window is hidden, so QtReadPresented still gets the new frame.
    context->presenter.Present();
    QWindow* window = context->surface->window;
    // A still is not for the screen; nor is anything while it is hidden.
    if (context->surface->still.isValid() || !window->isExposed()) return true;
    QSize size = DeviceSize(window);
    context->presenter.CopyFrontTo(context->qt->defaultFramebufferObject(), size.width(),
                                   size.height());
    context->qt->swapBuffers(window);
    // CopyFrontTo has bound the back buffer; this also clears the multisample flag so that it
    // agrees with the binding.
    context->presenter.BindBack();
    return true;
}

const VqGLContextLayer layer = {CreateContext, DeleteContext, MakeCurrent, GetProcAddress,
                                SetPixelFormat, SwapBuffers, "GL_WIN_swap_hint"};

}  // namespace

const VqGLContextLayer& QtContextLayer() { return layer; }

VqGLSurface* QtCreateSurface(QWindow* window) {
    if (!window) return nullptr;
    return new (std::nothrow) VqQtSurface{{&layer}, window, QSize()};
}

void QtDestroySurface(VqGLSurface* surface) {
    // Without this, ContextOn could match a new surface allocated at the old address.
    if (currentContext && currentContext->surface == surface) currentContext->surface = nullptr;
    delete static_cast<VqQtSurface*>(surface);
}

void QtSetStillSize(VqGLSurface* surface, int32_t width, int32_t height) {
    if (!surface) return;
    auto* target = static_cast<VqQtSurface*>(surface);
    // An invalid QSize stands for the window's own size; 640 by 0 gives that too.
    target->still = width > 0 && height > 0 ? QSize(width, height) : QSize();
}

bool QtReadPresented(VqGLSurface* surface, uint8_t* rgba, size_t capacity, int32_t* width,
                     int32_t* height) {
    VqGLContext* context = ContextOn(surface);
    if (!context) return false;
    *width = context->presenter.Width();
    *height = context->presenter.Height();
    // Widening to size_t before multiplying avoids 32-bit overflow. A null rgba returns false
    // after width and height are set, so a caller can ask for the size first.
    if (!rgba || *width <= 0 || *height <= 0 || size_t(*width) * size_t(*height) * 4 > capacity) return false;
    return context->presenter.ReadFront(rgba);
}
