/*
 * Keeps a back buffer to draw in and a front buffer with the last presented picture, both as
 * framebuffer objects, so that the pixels survive a swap. With the context current, Init resolves
 * the entry points, Resize makes the buffers, and BindBack or BindMultisample picks where drawing
 * goes. Present copies that target to the front buffer, whole or only in the rectangles hinted
 * since the last present. CopyFrontTo and ReadFront then hand the front buffer on to a window or
 * to memory.
 */
#include "platform/gl_present.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Not owned: whoever deletes the presenter must first clear this with SetCurrent.
thread_local VqGLPresenter* currentPresenter = nullptr;

template <typename F>
bool Get(F& slot, void* (*getProcAddress)(const char*), const char* name) {
    slot = reinterpret_cast<F>(getProcAddress(name));
    return slot != nullptr;
}

}  // namespace

bool VqGLPresenter::Init(void* (*getProcAddress)(const char* name)) {
    // The chain stops at the first name that is missing and leaves the later slots unset, so
    // nothing may be called through them unless ready_ is true.
    ready_ = Get(genFramebuffers_, getProcAddress, "glGenFramebuffers") &&
             Get(deleteFramebuffers_, getProcAddress, "glDeleteFramebuffers") &&
             Get(bindFramebuffer_, getProcAddress, "glBindFramebuffer") &&
             Get(genRenderbuffers_, getProcAddress, "glGenRenderbuffers") &&
             Get(deleteRenderbuffers_, getProcAddress, "glDeleteRenderbuffers") &&
             Get(bindRenderbuffer_, getProcAddress, "glBindRenderbuffer") &&
             Get(renderbufferStorage_, getProcAddress, "glRenderbufferStorage") &&
             Get(framebufferRenderbuffer_, getProcAddress, "glFramebufferRenderbuffer") &&
             Get(checkFramebufferStatus_, getProcAddress, "glCheckFramebufferStatus") &&
             Get(blitFramebuffer_, getProcAddress, "glBlitFramebuffer") &&
             Get(readPixels_, getProcAddress, "glReadPixels") &&
             Get(pixelStorei_, getProcAddress, "glPixelStorei") &&
             Get(isEnabled_, getProcAddress, "glIsEnabled") &&
             Get(enable_, getProcAddress, "glEnable") &&
             Get(disable_, getProcAddress, "glDisable") &&
             Get(getIntegerv_, getProcAddress, "glGetIntegerv");
    // Optional: without it frames are drawn with one sample.
    Get(renderbufferStorageMultisample_, getProcAddress, "glRenderbufferStorageMultisample");
    // Also optional: without it MeasureSampleRows reports no usable rows, but multisampling still
    // works.
    Get(getMultisamplefv_, getProcAddress, "glGetMultisamplefv");
    return ready_;
}

bool VqGLPresenter::Resize(int32_t width, int32_t height) {
    if (!ready_ || width <= 0 || height <= 0) return false;
    // The same size keeps the pixels and the pending hints. Any other size starts with new buffers
    // whose contents are undefined.
    if (width == width_ && height == height_ && back_) return true;
    // The multisample buffer has the old size too; the next BindMultisample makes a new one.
    DropMultisample();
    if (back_) {
        GLuint framebuffers[] = {back_, front_};
        GLuint renderbuffers[] = {backColour_, backDepthStencil_, frontColour_};
        deleteFramebuffers_(2, framebuffers);
        deleteRenderbuffers_(3, renderbuffers);
        back_ = front_ = 0;
    }
    GLuint framebuffers[2];
    GLuint renderbuffers[3];
    genFramebuffers_(2, framebuffers);
    genRenderbuffers_(3, renderbuffers);
    back_ = framebuffers[0];
    front_ = framebuffers[1];
    backColour_ = renderbuffers[0];
    backDepthStencil_ = renderbuffers[1];
    frontColour_ = renderbuffers[2];

    auto storage = [&](GLuint renderbuffer, GLenum format) {
        bindRenderbuffer_(GL_RENDERBUFFER, renderbuffer);
        renderbufferStorage_(GL_RENDERBUFFER, format, width, height);
    };
    storage(backColour_, GL_RGBA8);
    storage(backDepthStencil_, GL_DEPTH24_STENCIL8);
    storage(frontColour_, GL_RGBA8);
    bindRenderbuffer_(GL_RENDERBUFFER, 0);

    // The front buffer is set up first so that the back buffer is the one left bound for drawing.
    bindFramebuffer_(GL_FRAMEBUFFER, front_);
    framebufferRenderbuffer_(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, frontColour_);
    bool complete = checkFramebufferStatus_(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    bindFramebuffer_(GL_FRAMEBUFFER, back_);
    framebufferRenderbuffer_(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, backColour_);
    framebufferRenderbuffer_(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                             backDepthStencil_);
    complete = complete && checkFramebufferStatus_(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    width_ = width;
    height_ = height;
    // Pending hints were clipped to the old size and refer to pixels that are gone.
    hintCount_ = 0;
    hintOverflow_ = false;
    return complete;
}

void VqGLPresenter::BindBack() {
    // Present reads this flag to choose its source, so it has to change together with the binding.
    multisampled_ = false;
    if (back_) bindFramebuffer_(GL_FRAMEBUFFER, back_);
}

// With the multisample buffer bound: the samples' heights, turned to count
// from the top of the pixel (GL counts from its bottom), must be rows one
// sample count apart for the sweep to skip what lies between them.
void VqGLPresenter::MeasureSampleRows(int32_t samples) {
    // A pitch of 0 means there are no usable rows, and each early return below leaves it so.
    rowOffset_ = rowPitch_ = 0;
    if (!getMultisamplefv_ || samples > kMaxSamples) return;
    float rows[kMaxSamples] = {}, columns[kMaxSamples] = {};
    for (int32_t i = 0; i < samples; ++i) {
        // Starting outside the range 0 to 1 makes a query that writes nothing fail the check
        // below. That check is written as a negation so that NaN fails as well.
        GLfloat position[2] = {-1, -1};
        getMultisamplefv_(GL_SAMPLE_POSITION, GLuint(i), position);
        if (!(position[1] >= 0 && position[1] <= 1 && position[0] >= 0 && position[0] <= 1)) return;
        rows[i] = 1 - position[1];
        columns[i] = position[0];
    }
    // An insertion sort by row, top first, that moves each column along with its row.
    for (int32_t i = 1; i < samples; ++i) {
        for (int32_t j = i; j > 0 && rows[j] < rows[j - 1]; --j) {
            std::swap(rows[j], rows[j - 1]);
            std::swap(columns[j], columns[j - 1]);
        }
    }
    // Four samples at GL heights 0.875, 0.375, 0.125 and 0.625 sort to rows 0.125, 0.375, 0.625
    // and 0.875. They lie 0.25 apart, which is 1/4, so the offset becomes 0.125 and the pitch
    // 0.25. One row at 0.4 instead of 0.375 would reject the whole pattern.
    const float pitch = 1.0f / float(samples);
    for (int32_t i = 0; i < samples; ++i)
        if (std::fabs(rows[i] - (rows[0] + pitch * float(i))) > 0.001f) return;
    rowOffset_ = rows[0];
    rowPitch_ = pitch;
    std::copy(columns, columns + samples, rowColumns_);
}

// samples_ is the sample count of the existing buffer, 0 when there is none, and -1 once the
// context has refused. Only a positive count is reset here, so a refusal also outlasts a Resize.
void VqGLPresenter::DropMultisample() {
    if (multisample_) {
        GLuint renderbuffers[] = {multisampleColour_, multisampleDepthStencil_};
        deleteFramebuffers_(1, &multisample_);
        deleteRenderbuffers_(2, renderbuffers);
    }
    multisample_ = multisampleColour_ = multisampleDepthStencil_ = 0;
    rowOffset_ = rowPitch_ = 0;
    if (samples_ > 0) samples_ = 0;  // a refusal stands for the context
    multisampled_ = false;
}

bool VqGLPresenter::BindMultisample(int32_t samples) {
    multisampled_ = false;
    if (!back_ || samples < 2 || samples_ < 0 || !renderbufferStorageMultisample_) return false;
    // The buffer is built only when the count changes or after it was dropped; otherwise the call
    // just binds it again, with its contents kept.
    if (samples_ != samples) {
        DropMultisample();
        // Starting from 0 makes a failed query count as no support.
        GLint most = 0;
        getIntegerv_(GL_MAX_SAMPLES, &most);
        if (most < samples) {
            samples_ = -1;
            return false;
        }
        GLuint renderbuffers[2];
        genFramebuffers_(1, &multisample_);
        genRenderbuffers_(2, renderbuffers);
        multisampleColour_ = renderbuffers[0];
        multisampleDepthStencil_ = renderbuffers[1];
        auto storage = [&](GLuint renderbuffer, GLenum format) {
            bindRenderbuffer_(GL_RENDERBUFFER, renderbuffer);
            renderbufferStorageMultisample_(GL_RENDERBUFFER, samples, format, width_, height_);
        };
        storage(multisampleColour_, GL_RGBA8);
        storage(multisampleDepthStencil_, GL_DEPTH24_STENCIL8);
        bindRenderbuffer_(GL_RENDERBUFFER, 0);
        bindFramebuffer_(GL_FRAMEBUFFER, multisample_);
        framebufferRenderbuffer_(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                 multisampleColour_);
        framebufferRenderbuffer_(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                 multisampleDepthStencil_);
        const bool complete = checkFramebufferStatus_(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (!complete) {
            DropMultisample();
            samples_ = -1;
            // Drawing can go on with one sample in the back buffer.
            bindFramebuffer_(GL_FRAMEBUFFER, back_);
            return false;
        }
        samples_ = samples;
        // Sample positions are read from the bound framebuffer, so this must run while the new one
        // is still bound.
        MeasureSampleRows(samples);
    }
    bindFramebuffer_(GL_FRAMEBUFFER, multisample_);
    multisampled_ = true;
    return true;
}

void VqGLPresenter::AddHint(GLint x, GLint y, GLsizei width, GLsizei height) {
    if (width <= 0 || height <= 0) return;
    // Clamped in 64 bits: the rectangle comes from the caller's arithmetic.
    auto clamp = [](int64_t v, int32_t limit) { return GLint(v < 0 ? 0 : v > limit ? limit : v); };
    // At a width of 800, a hint with x -20 and width 100 becomes 0 to 80. Both edges are clamped
    // separately, so the part cut off on the left does not move the right edge.
    Rect r{clamp(x, width_), clamp(y, height_), clamp(int64_t(x) + width, width_),
           clamp(int64_t(y) + height, height_)};
    // A hint wholly outside ends up empty, such as x 900 clamped to 800 on both sides. If no hint
    // of a frame survives, the count stays 0 and Present copies everything.
    if (r.x0 >= r.x1 || r.y0 >= r.y1) return;
    if (hintCount_ == kMaxHints) {
        hintOverflow_ = true;  // too many to keep apart: present everything
        return;
    }
    hints_[hintCount_++] = r;
}

void VqGLPresenter::CopyBackToFront(const Rect& r) {
    // From the multisample buffer this is the resolve, which wants the
    // same rectangle on both sides.
    blitFramebuffer_(r.x0, r.y0, r.x1, r.y1, r.x0, r.y0, r.x1, r.y1, GL_COLOR_BUFFER_BIT,
                     GL_NEAREST);
}

void VqGLPresenter::Present() {
    if (!back_) return;
    // Blits obey the scissor test, which the drawing may have left on.
    bool scissor = isEnabled_(GL_SCISSOR_TEST);
    if (scissor) disable_(GL_SCISSOR_TEST);
    bindFramebuffer_(GL_READ_FRAMEBUFFER, multisampled_ ? multisample_ : back_);
    bindFramebuffer_(GL_DRAW_FRAMEBUFFER, front_);
    // No hints means the whole picture. With hints, the front buffer keeps its earlier pixels
    // outside the rectangles; overlapping ones are merely copied twice.
    if (hintCount_ == 0 || hintOverflow_) {
        CopyBackToFront(Rect{0, 0, width_, height_});
    } else {
        for (int32_t i = 0; i < hintCount_; ++i) CopyBackToFront(hints_[i]);
    }
    // Hints hold for one present only.
    hintCount_ = 0;
    hintOverflow_ = false;
    // Puts back the target that was in use, so drawing can continue on the retained pixels without
    // another bind.
    bindFramebuffer_(GL_FRAMEBUFFER, multisampled_ ? multisample_ : back_);
    if (scissor) enable_(GL_SCISSOR_TEST);
}

void VqGLPresenter::CopyFrontTo(GLuint framebuffer, int32_t width, int32_t height) {
    if (!front_) return;
    bool scissor = isEnabled_(GL_SCISSOR_TEST);
    if (scissor) disable_(GL_SCISSOR_TEST);
    bindFramebuffer_(GL_READ_FRAMEBUFFER, front_);
    bindFramebuffer_(GL_DRAW_FRAMEBUFFER, framebuffer);
    // The picture is stretched when the sizes differ, as when a window has grown since the buffers
    // were last fitted: 800 by 600 would fill 1000 by 750.
    blitFramebuffer_(0, 0, width_, height_, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                     GL_NEAREST);
    // This binds the back buffer even if drawing was multisampled and leaves multisampled_ as it
    // was, so the caller should follow with BindBack or BindMultisample.
    bindFramebuffer_(GL_FRAMEBUFFER, back_);
    if (scissor) enable_(GL_SCISSOR_TEST);
}

// The caller provides width_ * height_ * 4 bytes; the size is not checked here.
bool VqGLPresenter::ReadFront(uint8_t* rgba) {
    if (!front_) return false;
    bindFramebuffer_(GL_READ_FRAMEBUFFER, front_);
    // RGBA rows are multiples of 4 bytes, so this alignment adds no padding. A row of 3 pixels
    // takes 12 bytes, where an alignment of 8 would take 16.
    pixelStorei_(GL_PACK_ALIGNMENT, 4);
    readPixels_(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    bindFramebuffer_(GL_FRAMEBUFFER, back_);
    return true;
}

void VqGLPresenter::SetCurrent(VqGLPresenter* presenter) { currentPresenter = presenter; }

VqGLPresenter* VqGLPresenter::Current() { return currentPresenter; }

// Handed out as a plain function pointer that carries no context, so it finds its presenter
// through the thread. With none current the hint is dropped.
void VqGLPresenter::AddSwapHintToCurrent(GLint x, GLint y, GLsizei width, GLsizei height) {
    if (currentPresenter) currentPresenter->AddHint(x, y, width, height);
}
