// The retained back buffer that both context layers draw into: a framebuffer
// object that keeps its pixels across presents, presented into a front
// buffer either whole or, after swap hints, only in the hinted rectangles.
// This is how partial redraw is offered on drawables that have no
// swap-hint extension of their own.
#pragma once
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

class VqGLPresenter {
public:
    // Resolves what it needs in the current context; false when the
    // context has no framebuffer objects.
    bool Init(void* (*getProcAddress)(const char* name));
    bool Ready() const { return ready_; }
    // (Re)allocates both buffers in the current context; their pixels are
    // lost. Does nothing when the size is unchanged.
    bool Resize(int32_t width, int32_t height);
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    // Draws and reads go to the back buffer.
    void BindBack();
    // Draws go to a buffer of `samples` samples per pixel instead, made at
    // first use and resolved into the front buffer when presented; false
    // (and nothing bound) when the context cannot have one.
    bool BindMultisample(int32_t samples);
    bool Multisampled() const { return multisampled_; }
    // Where the multisample buffer's samples lie in height, counted from
    // the top of a pixel: rows `pitch` apart starting at `offset`. False
    // when they are not evenly spaced rows (or unknown).
    bool SampleRows(float* offset, float* pitch) const {
        *offset = rowOffset_;
        *pitch = rowPitch_;
        return rowPitch_ > 0;
    }
    // With the rows: where each row's sample lies across the pixel, from
    // its left, for the rows from the top (as many as there are samples).
    const float* SampleColumns() const { return rowColumns_; }
    void AddHint(GLint x, GLint y, GLsizei width, GLsizei height);
    // Copies the hinted rectangles, or everything when none were given,
    // from back to front, and forgets the hints.
    void Present();
    // Copies the whole front buffer into another framebuffer (a window's).
    void CopyFrontTo(GLuint framebuffer, int32_t width, int32_t height);
    // The front buffer's pixels, RGBA, bottom row first.
    bool ReadFront(uint8_t* rgba);

    // The presenter of the thread's current context, which swap hints go to.
    static void SetCurrent(VqGLPresenter* presenter);
    static VqGLPresenter* Current();
    // glAddSwapHintRectWIN as the layers hand it out.
    static void AddSwapHintToCurrent(GLint x, GLint y, GLsizei width, GLsizei height);

private:
    struct Rect {
        GLint x0, y0, x1, y1;
    };
    static constexpr int kMaxHints = 32;
    void CopyBackToFront(const Rect& r);
    void DropMultisample();

    bool ready_ = false;
    int32_t width_ = 0, height_ = 0;
    GLuint back_ = 0, front_ = 0;
    GLuint backColour_ = 0, backDepthStencil_ = 0, frontColour_ = 0;
    Rect hints_[kMaxHints];
    int32_t hintCount_ = 0;
    bool hintOverflow_ = false;
    // The multisample buffer: its sample count (0 none yet, -1 refused).
    GLuint multisample_ = 0, multisampleColour_ = 0, multisampleDepthStencil_ = 0;
    int32_t samples_ = 0;
    bool multisampled_ = false;  // the frame being drawn goes there
    static constexpr int32_t kMaxSamples = 16;
    float rowOffset_ = 0, rowPitch_ = 0;
    float rowColumns_[kMaxSamples] = {};
    void MeasureSampleRows(int32_t samples);

    PFNGLGENFRAMEBUFFERSPROC genFramebuffers_ = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers_ = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer_ = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers_ = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers_ = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer_ = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage_ = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer_ = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus_ = nullptr;
    PFNGLBLITFRAMEBUFFERPROC blitFramebuffer_ = nullptr;
    PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC renderbufferStorageMultisample_ = nullptr;
    void(APIENTRY* getIntegerv_)(GLenum, GLint*) = nullptr;
    PFNGLGETMULTISAMPLEFVPROC getMultisamplefv_ = nullptr;
    void(APIENTRY* readPixels_)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*) = nullptr;
    void(APIENTRY* pixelStorei_)(GLenum, GLint) = nullptr;
    GLboolean(APIENTRY* isEnabled_)(GLenum) = nullptr;
    void(APIENTRY* enable_)(GLenum) = nullptr;
    void(APIENTRY* disable_)(GLenum) = nullptr;
};
