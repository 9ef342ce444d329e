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

// Until it is called again with 0 by 0, drawing on the surface goes to a
// buffer of width by height pixels and presenting leaves the window as it
// is: a still of another size drawn with the window's own context (and so
// with its textures). Each change loses the retained pixels, so the frame
// drawn next must be drawn whole.
void QtSetStillSize(VqGLSurface* surface, int32_t width, int32_t height);

// What the last swap presented, RGBA rows bottom first, in the window's
// device pixels or the still's size (width * height * 4 bytes); false
// unless a context is current on the surface and the pixels fit in
// `capacity` bytes. width and height are set whenever a context is current.
bool QtReadPresented(VqGLSurface* surface, uint8_t* rgba, size_t capacity, int32_t* width,
                     int32_t* height);
