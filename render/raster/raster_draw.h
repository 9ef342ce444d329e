// VqRasterDraw: the software backend of the drawing interface. It draws a
// player's frames with anti-aliasing into a 32-bit pixel buffer through
// cairo, without any GL context: shapes as filled paths (for each fill style
// the edges beside it, closed into contours), strokes with their widths,
// gradient and bitmap fills under their matrices, colour transforms, masks
// as clips, and partial redraw of the area that changed since the last
// frame. The pixels stay in the buffer between frames, so a caller can read
// them back (or show them) at any time.
//
// Pixels are 32-bit words, one per pixel, rows top to bottom, alpha in the
// top byte and red, green, blue below it, colours premultiplied by alpha
// (cairo's CAIRO_FORMAT_ARGB32, which is QImage's ARGB32_Premultiplied).
#pragma once
#include <cstdint>

#include "render/draw.h"

class VqDrawScene;
struct VqShapeEdge;
struct VqRasterState;

// What the last frame did, for tests, tools and benchmarks.
struct VqRasterFrameStats {
    bool drew = false;     // something was drawn into the buffer
    bool partial = false;  // only the changed area was drawn
    // The pixels the frame drew (the whole target for a full frame).
    int32_t areaX = 0, areaY = 0, areaWidth = 0, areaHeight = 0;
    int64_t shapes = 0;        // shapes drawn (glyphs included)
    int64_t paths = 0;         // filled paths (one per fill style of a shape)
    int64_t strokes = 0;       // stroked paths
    int64_t shapesFailed = 0;  // shapes abandoned for want of memory
};

class VqRasterDraw : public VqDraw {
public:
    // The largest side of a target, in pixels.
    static constexpr int32_t kMaxSide = 8192;
    // Masks nested deeper than this inside one another's content are not
    // applied: each level holds two layers the size of the clip.
    static constexpr int32_t kMaxMaskDepth = 8;

    // scene is not owned and must outlive this. The backend keeps the
    // bitmaps it has drawn converted, known by their characters: it is made
    // for one loaded movie, or DeleteTextures is called before it draws
    // another.
    VqRasterDraw(VqPlayer* player, VqDrawScene* scene);
    ~VqRasterDraw() override;

    // Forgets the converted bitmaps.
    void DeleteTextures() override;

    // Makes the backend draw into a buffer of its own of width by height
    // pixels (cleared to transparent black); the next frame is drawn in
    // full. False for a side below 1 or above kMaxSide, or when memory runs
    // out (there is then no target).
    bool SetSize(int32_t width, int32_t height);
    // Makes it draw into the caller's buffer instead: width by height
    // pixels in the format above, stride bytes from one row to the next (a
    // multiple of 4, at least 4 * width). The buffer must outlive the
    // backend or the next SetSize / SetTarget. The next frame is full.
    bool SetTarget(uint32_t* pixels, int32_t width, int32_t height, int32_t stride);

    // Draws the scene's root display list into the target, testing the
    // buttons' hit areas against the mouse (window pixels, -1 outside) on
    // the way. After the first frame on a target only the changed area is
    // redrawn unless forceFull. surface is ignored: there is no GL here.
    void RenderFrame(VqGLSurface* surface, int32_t mouseX, int32_t mouseY, bool forceFull) override;
    // The same without a surface to ignore.
    void DrawFrame(int32_t mouseX, int32_t mouseY, bool forceFull) {
        RenderFrame(nullptr, mouseX, mouseY, forceFull);
    }
    void DrawDisplayList(const VqDrawList& list, const VqMatrix& matrix, const VqCxform* cxform) override;
    bool DrawShape(const VqMatrix& matrix, const VqCxform* cxform, const VqShape& shape) override;

    // The target: 0 by 0 and null before SetSize or SetTarget.
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t Stride() const { return stride_; }  // bytes
    const uint32_t* Pixels() const { return pixels_; }
    // A copy of the target as straight (not premultiplied) RGBA bytes, top
    // row first, Width() * Height() * 4 bytes. False without a target.
    bool ReadRgba(uint8_t* rgba) const;

    VqRasterFrameStats stats;

private:
    bool MakeTarget(uint32_t* pixels, int32_t width, int32_t height, int32_t stride, bool own);
    void DropTarget();
    // The stage's size from the scene, twips.
    void TakeStage();
    VqMatrix RootMatrix() const;
    // False when the changed area leaves nothing to draw.
    bool SetUpPartialRedraw(const VqMatrix& root);
    // One edge group's fills: a path per fill style, filled (or tested
    // against the mouse). False when the work array cannot grow.
    bool FillGroup(const VqMatrix& matrix, const VqCxform* cxform, const VqShapeEdge* first,
                   const VqShapeEdge* stop);
    void StrokeGroup(const VqMatrix& matrix, const VqCxform* cxform, const VqShapeEdge* first,
                     const VqShapeEdge* stop);
    void DrawMasked(const VqDrawList& list, const VqDrawEntry& mask, int32_t first, int32_t last,
                    const VqMatrix& matrix, const VqCxform* cxform);

    VqDrawScene* scene_;
    VqRasterState* state_ = nullptr;  // the cairo objects and work arrays
    uint32_t* pixels_ = nullptr;
    int32_t width_ = 0, height_ = 0, stride_ = 0;
    bool ownsPixels_ = false;
    bool hitOnly_ = false;  // the walk of a frame that only tests the buttons
};
