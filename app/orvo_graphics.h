// How the engine window gets its drawing: a GL surface on its window, a GL
// view on that surface and a drawing backend for a loaded player. The real
// one draws through OpenGL; tests give one that only counts.
#pragma once
#include <QImage>

#include <cstdint>

class QWindow;
class VqDraw;
class VqPlayer;
class WGLView;
struct VqGLSurface;

class OrvoGraphics {
public:
    virtual ~OrvoGraphics() = default;
    // The drawable on the window (which outlives it), or null.
    virtual VqGLSurface* CreateSurface(QWindow* window) = 0;
    virtual void DestroySurface(VqGLSurface* surface) = 0;
    // A view created on the surface with 16 depth bits and a stencil
    // buffer; null on any failure.
    virtual WGLView* CreateView(VqGLSurface* surface) = 0;
    // A drawing backend for the player that takes ownership of the view
    // and is initialised; null when its initialisation failed, and the
    // caller then still owns the view.
    virtual VqDraw* CreateDraw(VqPlayer* player, WGLView* view) = 0;
    // The frame a backend made here shows, as an opaque picture: drawn
    // afresh at width by height pixels, or as its window shows it when both
    // are 0. Null when it cannot be had (drawing that shows nothing).
    virtual QImage FrameImage(VqDraw* draw, int32_t width, int32_t height) {
        (void)draw;
        (void)width;
        (void)height;
        return QImage();
    }
};

// OpenGL in a Qt window.
OrvoGraphics& OrvoGLGraphics();
