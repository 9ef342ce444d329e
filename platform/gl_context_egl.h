// Headless GL: contexts on EGL's surfaceless Mesa platform drawing into an
// offscreen buffer of a size the caller sets. Needs no display and no GPU.
#pragma once
#include <cstdint>

#include "platform/gl.h"

const VqGLContextLayer& EglContextLayer();

// An offscreen drawable; its buffers are made in the context made current
// on it, and resized at the next make-current after a size change.
VqGLSurface* EglCreateSurface(int32_t width, int32_t height);
void EglDestroySurface(VqGLSurface* surface);
bool EglResizeSurface(VqGLSurface* surface, int32_t width, int32_t height);

// What the last swap presented, RGBA rows bottom first, width * height * 4
// bytes; false unless a context is current on the surface.
bool EglReadPresented(VqGLSurface* surface, uint8_t* rgba);
