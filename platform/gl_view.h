// WGLView binds one drawable to a GL rendering context: it gives the
// drawable a pixel format, creates the context, sets the first GL states and
// probes the two extensions that change how drawing works.
#pragma once
#include <cstdint>

#include "platform/gl.h"

constexpr int32_t kGLViewNoLibrary = -513;      // library or an entry point missing
constexpr int32_t kGLViewNoPixelFormat = -514;
constexpr int32_t kGLViewNoContext = -515;

class WGLView {
public:
    explicit WGLView(VqGLSurface* surface) : surface_(surface) {}
    WGLView(const WGLView&) = delete;
    WGLView& operator=(const WGLView&) = delete;
    virtual ~WGLView();

    // 0, or one of the codes above. A second call re-creates the context on
    // the pixel format the first one set. The context is left current.
    int32_t Create(int32_t depthBits, bool stencil);
    bool MakeCurrent(VqGLSurface* surface);
    bool ReleaseCurrent();

    VqGLSurface* Surface() const { return surface_; }
    VqGLContext* Context() const { return context_; }
    const VqGLPixelFormat& PixelFormat() const { return pixelFormat_; }

private:
    void SetInitialState();
    void ProbeExtensions();

    VqGLSurface* surface_;
    VqGLPixelFormat pixelFormat_;
    VqGLContext* context_ = nullptr;
    bool loadedLibrary_ = false;
};

// Palettes for drawables of 8 colour bits or fewer.
struct VqPaletteEntry {
    uint8_t red, green, blue, flags;
};
// A component of `bits` bits (its low bits taken) spread over 0..255; 0 for
// widths other than 1, 2 or 3.
uint8_t ExpandPaletteComponent(uint32_t value, int32_t bits);
// Fills 2^colorBits entries from the format's channel widths and shifts; the
// 3-3-2 format gets the twelve system colours in their usual places. The
// entry count, or 0 when the format has more than 8 colour bits or the
// entries do not fit in `capacity`.
int32_t BuildLogicalPalette(const VqGLPixelFormat& format, VqPaletteEntry* entries,
                            int32_t capacity);
