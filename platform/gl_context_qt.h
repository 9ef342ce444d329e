// GL in a window: contexts on a Qt QWindow with a QOpenGLContext. Drawing
// goes to the same retained back buffer as headless; presenting copies the
// front buffer into the window and swaps it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/gl.h"

class QSurfaceFormat;
class QWindow;

const VqGLContextLayer& QtContextLayer();

// The format of every window this layer draws on. A window that is made
// native before the layer sees it (inside a widget container) must be
// given it first.
QSurfaceFormat QtSurfaceFormat();

// A drawable on the window, which must outlive it. The pixel format step
// makes the window a GL surface.
VqGLSurface* QtCreateSurface(QWindow* window);
void QtDestroySurface(VqGLSurface* surface);

// What the last swap presented, RGBA rows bottom first, in the window's
// device pixels (width * height * 4 bytes); false unless a context is
// current on the surface and the pixels fit in `capacity` bytes.
bool QtReadPresented(VqGLSurface* surface, uint8_t* rgba, size_t capacity, int32_t* width,
                     int32_t* height);
