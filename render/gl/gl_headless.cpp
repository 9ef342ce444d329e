/*
 * Keeps an offscreen drawable and, until it is handed over, the GL view made on it. Open creates
 * both; TakeView gives the view away while the drawable stays here, so ReadPresented has to be
 * passed the view again. WarmUpResolve and ReleaseCurrent work on the view still held and so
 * belong before TakeView.
 */
#include "render/gl/gl_headless.h"

#include <cstring>
#include <new>

#include "core/memory.h"
#include "platform/gl_context_egl.h"
#include "platform/gl_present.h"
#include "platform/gl_view.h"

VqHeadlessView::~VqHeadlessView() {
    // The view goes before the drawable it was made on; after TakeView this deletes null.
    delete view_;
    if (surface_) EglDestroySurface(surface_);
}

int32_t VqHeadlessView::Open(int32_t width, int32_t height) {
    if (surface_) return kNoSurface;
    surface_ = EglCreateSurface(width, height);
    if (!surface_) return kNoSurface;
    width_ = width;
    height_ = height;
    view_ = new (std::nothrow) WGLView(surface_);
    if (!view_) return kGLViewNoContext;
    // As the engine window asks: 16 depth bits and a stencil buffer.
    const int32_t code = view_->Create(16, true);
    if (code != 0) {
        delete view_;
        view_ = nullptr;
    }
    return code;
}

WGLView* VqHeadlessView::TakeView() {
    WGLView* view = view_;
    view_ = nullptr;
    return view;
}

bool VqHeadlessView::Resize(int32_t width, int32_t height) {
    // The size changes only on success, since ReadPresented takes its stride and row count from
    // it.
    if (!EglResizeSurface(surface_, width, height)) return false;
    width_ = width;
    height_ = height;
    return true;
}

bool VqHeadlessView::WarmUpResolve(int32_t samples) {
    if (!view_ || !view_->MakeCurrent(surface_)) return false;
    // The compiled resolve outlives the buffer, which a resize drops.
    VqGLPresenter* presenter = VqGLPresenter::Current();
    if (presenter && presenter->BindMultisample(samples)) presenter->Present();
    if (presenter) presenter->BindBack();
    return true;
}

void VqHeadlessView::ReleaseCurrent() {
    if (view_) view_->ReleaseCurrent();
}

bool VqHeadlessView::ReadPresented(WGLView* view, uint8_t* rgba) const {
    if (!view || !surface_ || !view->MakeCurrent(surface_)) return false;
    const bool read = EglReadPresented(surface_, rgba);
    // Released before the result is checked, so a failed read gives up the context too.
    view->ReleaseCurrent();
    if (!read) return false;
    // GL gives the bottom row first.
    const size_t stride = size_t(width_) * 4;
    auto* row = static_cast<uint8_t*>(VqMalloc(stride));
    if (!row) return false;
    // Rows are swapped from both ends inward: of 5 rows, 0 with 4 and 1 with 3, while row 2 stays.
    for (int32_t y = 0; y < height_ / 2; ++y) {
        uint8_t* a = rgba + size_t(y) * stride;
        uint8_t* b = rgba + size_t(height_ - 1 - y) * stride;
        std::memcpy(row, a, stride);
        std::memcpy(a, b, stride);
        std::memcpy(b, row, stride);
    }
    VqFree(row);
    return true;
}
