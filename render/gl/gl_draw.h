// VqGLDraw: the OpenGL 1.1 backend of the drawing interface. It sets up
// each frame (projection, background, partial redraw with the swap hint),
// draws masks through the stencil buffer, turns the tessellator's
// trapezoids into batched quads, fans and strips, tests buttons' hit areas
// against the mouse, and keeps the lifetime of GL texture names.
#pragma once
#include <cstdint>

#include "core/array.h"
#include "render/draw.h"
#include "render/gl/tessellator.h"
#include "render/gl/trapezoid.h"

class VqDrawScene;
class WGLView;
struct VqFillStyle;
struct VqShapeEdge;
struct VqTextureQueue;

// What the last frame did, for tests, tools and benchmarks.
struct VqGLFrameStats {
    bool drew = false;       // something was drawn (and presented)
    bool partial = false;    // drawn as a partial redraw
    int64_t trapezoids = 0;  // emitted by the tessellator
    int64_t quads = 0, fans = 0, strips = 0;
    int64_t batches = 0;     // batched quad draws
    int64_t blendedBatches = 0;
    int64_t shapesFailed = 0;
    int64_t texturedFills = 0;   // gradient and bitmap geometry drawn
    int64_t decalFills = 0;      // of which in GL_DECAL
    int64_t blendedFills = 0;    // of which blended
    int64_t additivePasses = 0;  // second passes for colour-transform add terms
    int64_t textureUploads = 0;
    int64_t strokeLines = 0;     // GL lines drawn by the stroke drawer
};

class VqGLDraw : public VqDraw, public VqTrapezoidEmitter {
public:
    static constexpr int32_t kBatchWordsReserved = 2000;
    static constexpr int32_t kBatchFlushWords = 24000;
    // Points on one curved side at most, whatever the file's coordinates:
    // a side bowing far enough to want more is far larger than any window.
    static constexpr int32_t kMaxCurvePoints = 1000;

    // Takes ownership of the view; scene is not owned.
    VqGLDraw(VqPlayer* player, VqDrawScene* scene, WGLView* view);
    ~VqGLDraw() override;

    bool Init() override;
    void ReleaseView() override;
    void DeleteTextures() override;
    void RenderFrame(VqGLSurface* surface, int32_t mouseX, int32_t mouseY, bool forceFull) override;
    void DrawDisplayList(const VqDrawList& list, const VqMatrix& matrix, const VqCxform* cxform) override;
    bool DrawShape(const VqMatrix& matrix, const VqCxform* cxform, const VqShape& shape) override;
    // Measures where the driver samples a pixel row; true when the result
    // is stable, and sub-pixel skipping is then on.
    virtual bool Calibrate();
    // Makes the context current once and calibrates it, so that the first
    // frame finds everything ready; false when the context cannot be had.
    bool PrepareContext(VqGLSurface* surface = nullptr);

    bool EmitTrapezoid(const VqMatrix& matrix, const VqCxform* cxform,
                       const VqTrapezoid& trapezoid) override;

    // The hit test of one trapezoid: strictly between its top and bottom,
    // not left of its left side and not right of its right side.
    static bool TrapezoidContains(const VqTrapezoid& trapezoid, float x, float y);
    // Interior points a curved side is drawn with; 0 draws it as its chord
    // (a side within a pixel of its chord).
    static int32_t CurvePoints(const VqTrapezoidSide& side, float top, float bottom);

    // A new texture name, bound to GL_TEXTURE_2D and recorded as live; 0
    // when the live list cannot grow.
    uint32_t NewTexture();
    // The texture delete callback (a VqTextureRelease): the name is deleted
    // at the start of the next frame. owner is the VqGLDraw.
    static void QueueTextureDelete(void* owner, uint32_t name);

    // Draws geometry filled with a gradient or a bitmap. vertices are count
    // 20-byte records (s, t, x, y, z) in window pixels; s and t are written
    // here. False only when a texture cannot be made.
    bool DrawTexturedFill(uint32_t* vertices, uint32_t mode, int32_t count, const VqMatrix& matrix,
                          const VqCxform* cxform, const VqFillStyle& fill);
    // The line styles of the edge group from first up to stop (in outline
    // mode, every edge of it) as GL lines.
    void DrawStrokes(const VqMatrix& matrix, const VqCxform* cxform, const VqShapeEdge* first,
                     const VqShapeEdge* stop);

    // The last frame's walk again, with its viewport and clip rectangle,
    // through the tessellator only: no GL call is made and trapezoids are
    // counted, not drawn. Benchmarks time it as the tessellation share.
    void TessellateFrame();

    WGLView* View() const { return view_; }
    // Hands the view back without deleting it (a caller that keeps one
    // context for many movies).
    WGLView* TakeView() {
        WGLView* view = view_;
        view_ = nullptr;
        return view;
    }
    bool CalibrationAttempted() const { return calibrationAttempted_; }
    bool Calibrated() const { return calibrated_; }
    // The calibration's answer came from an earlier run with the same driver.
    bool CalibrationRecalled() const { return calibrationRecalled_; }
    float SampleOffset() const { return sampleOffset_; }
    const uint8_t* AlphaTable() const { return alphaTable_; }
    int32_t LiveTextureCount() const { return liveTextures_.Count(); }
    int32_t PendingDeleteCount() const { return pendingDeletes_.Count(); }

    VqGLFrameStats stats;
    // Calibration is skipped when false (tests draw both ways).
    bool calibrationEnabled = true;

private:
    bool DrawFrame(int32_t mouseX, int32_t mouseY, bool forceFull);
    // The walk of a frame that draws nothing, for the buttons' hit areas
    // alone: shapes outside a hit area and masks make no GL call.
    void HitTestOnly(const VqDrawList& root, const VqMatrix& matrix);
    void DeletePendingTextures();
    VqMatrix RootMatrix(int32_t width, int32_t height) const;
    // False when the changed area leaves nothing to draw.
    bool SetUpPartialRedraw(const VqMatrix& root, int32_t width, int32_t height);
    void DrawMasked(const VqDrawList& list, const VqDrawEntry& mask, int32_t first, int32_t last,
                    const VqMatrix& matrix, const VqCxform* cxform);
    void AfterEntry();
    // The 3D views: the layer count, the camera and the stage drawn once per
    // view (gl_view3d.cpp), and the stage outline after a layer.
    void CountLayers(const VqDrawList& root, const VqMatrix& rootMatrix);
    void Draw3DFrame(const VqDrawList& root, const VqMatrix& rootMatrix, int32_t w, int32_t h);
    void LayerStep3D();
    void DrawStageOutlines();
    // Calibrates on the first frame, or takes what an earlier run with the
    // same driver measured, and keeps a new measurement for later runs.
    void CalibrateOnce();
    void UseSampleOffset(float h);
    // Draws one probe per column c (base bases[c], y up, white height
    // index heights[c]) and reads rows 0 and 1 of every column: rows[c] is
    // the first lit row, or -1.
    void ProbeCalibrationRows(const float* bases, const int* heights, int columns, int* rows);

    bool ReserveBatch(int32_t extraWords);
    void ResetBatch();
    void FlushBatch();
    bool AddQuad(const VqTrapezoid& t, VqColor color);
    bool DrawFan(const VqTrapezoid& t, VqColor color, int32_t leftPoints, int32_t rightPoints,
                 const VqMatrix& matrix, const VqCxform* cxform);
    bool DrawStrip(const VqTrapezoid& t, VqColor color, int32_t leftPoints, int32_t rightPoints,
                   const VqMatrix& matrix, const VqCxform* cxform);
    void DrawVertices(uint32_t mode, int32_t count, VqColor color);
    // Fans, strips and textured quads end here: solid ones are drawn in
    // their colour, textured ones by the textured-fill drawer.
    bool FinishVertices(uint32_t mode, int32_t count, VqColor color, const VqMatrix& matrix,
                        const VqCxform* cxform, const VqFillStyle* fill);
    bool AddTexturedQuad(const VqTrapezoid& t, const VqMatrix& matrix, const VqCxform* cxform);

    // Texture names handed to bitmaps and gradients are released through a
    // queue that outlives the backend, so a texture dying after it is safe.
    VqTextureQueue* TextureQueue();
    void DetachTextureQueue();
    bool BindGradientTexture(const VqFillStyle& fill, bool& opaque);
    // found is false for a missing or non-bitmap character; drawn is false
    // when the bitmap's image was already handed over without a name.
    bool BindBitmapTexture(const VqFillStyle& fill, bool& found, bool& drawn, bool& opaque,
                           bool& decalAllowed, float& width, float& height);
    bool AppendLine(float x0, float y0, float x1, float y1, uint32_t color);
    bool AppendCurve(const float p[6], uint32_t color);
    void DrawLines(bool blend);

    VqDrawScene* scene_;
    WGLView* view_;
    uint32_t textureCounter_ = 0;
    VqTArray<uint32_t> liveTextures_;
    VqTArray<uint32_t> pendingDeletes_;
    VqTessellator tessellator_;  // the edge pool and the active edge array
    uint32_t* batch_ = nullptr;  // words
    int32_t batchCapacity_ = 0;
    int32_t batchUsed_ = 0;
    bool calibrationAttempted_ = false;
    bool calibrated_ = false;
    bool calibrationRecalled_ = false;
    float sampleOffset_ = 0, bandLow_ = 0, bandHigh_ = 0;
    uint8_t alphaTable_[256] = {};
    bool batchNeedsBlending_ = false;
    bool depthEnabled_ = false;
    bool countOnly_ = false;  // TessellateFrame's walk
    VqTextureQueue* textureQueue_ = nullptr;
    bool hitOnly_ = false;    // HitTestOnly's walk
    int32_t stageW3D_ = 0, stageH3D_ = 0;  // the 3D frame's stage in pixels
    VqTArray<float> outlines_;             // the stage outlines' lines (x, y, layer)
    bool outlinesFailed_ = false;
};
