// An offscreen drawable with a GL view on it: what tools, tests and the
// fuzz target draw into where there is no window. The view is handed to a
// VqGLDraw, which owns it from then on; the drawable must outlive it, so a
// VqGLDraw made on it is destroyed before the VqHeadlessView.
#pragma once
#include <cstdint>

struct VqGLSurface;
class WGLView;

class VqHeadlessView {
public:
    VqHeadlessView() = default;
    VqHeadlessView(const VqHeadlessView&) = delete;
    VqHeadlessView& operator=(const VqHeadlessView&) = delete;
    ~VqHeadlessView();

    // 0, a WGLView failure code, or kNoSurface. The view has a stencil
    // buffer and the depth bits the engine window asks for.
    static constexpr int32_t kNoSurface = -1;
    int32_t Open(int32_t width, int32_t height);
    // The view, for a VqGLDraw to own; null once taken or before Open.
    WGLView* TakeView();
    VqGLSurface* Surface() const { return surface_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    // Takes effect at the next frame; the retained pixels are then lost.
    bool Resize(int32_t width, int32_t height);
    // Presents once from a multisample buffer of `samples` samples, so that
    // the driver has compiled its resolve before the first frame needs it
    // (llvmpipe takes some 50 ms and keeps no copy on disk); the view is
    // left current. False when the view cannot be made current.
    bool WarmUpResolve(int32_t samples);
    // Leaves the view's context current on no thread, so that another
    // thread may make it current.
    void ReleaseCurrent();

    // What the last presentation showed, RGBA with the top row first,
    // Width() * Height() * 4 bytes, read through view's context.
    bool ReadPresented(WGLView* view, uint8_t* rgba) const;

private:
    VqGLSurface* surface_ = nullptr;
    WGLView* view_ = nullptr;
    int32_t width_ = 0, height_ = 0;
};
