// VqGLDraw: the OpenGL 1.1 backend of the drawing interface. It sets up
// each frame (projection, background, partial redraw with the swap hint,
// multisampling), draws masks through the stencil buffer, turns the
// tessellator's trapezoids into batched triangles, tests buttons' hit areas
// against the mouse, and keeps the lifetime of GL texture names.
#pragma once
#include <cstdint>

#include "core/array.h"
#include "render/draw.h"
#include "render/gl/band_sweep.h"
#include "render/gl/gl_gradient_atlas.h"
#include "render/gl/tessellator.h"
#include "render/gl/trapezoid.h"

class VqBitmap;
class VqDrawScene;
class WGLView;
struct VqFillStyle;
struct VqLineStyle;
struct VqShapeEdge;
struct VqTextureQueue;

// What the last frame did, for tests, tools and benchmarks.
struct VqGLFrameStats {
    bool drew = false;       // something was drawn (and presented)
    bool partial = false;    // drawn as a partial redraw
    int64_t trapezoids = 0;  // emitted by the tessellator
    int64_t bandedGroups = 0;  // edge groups swept in bands on worker threads
    int64_t quads = 0, fans = 0, strips = 0;
    int64_t batches = 0;     // batched quad draws
    int64_t blendedBatches = 0;
    int64_t shapesFailed = 0;
    int64_t texturedFills = 0;   // gradient and bitmap geometry drawn
    int64_t decalFills = 0;      // of which in GL_DECAL
    int64_t blendedFills = 0;    // of which blended
    int64_t additivePasses = 0;  // second passes for colour-transform add terms
    int64_t programFills = 0;    // of which transformed per texel by the fragment program
    int64_t textureUploads = 0;
    int64_t strokeLines = 0;     // GL lines drawn by the stroke drawer
    int64_t strokeTriangles = 0; // triangles of strokes drawn as outlines
    int64_t draws = 0;           // glDrawArrays calls
    bool multisampled = false;   // drawn into the multisample buffer
};

class VqGLDraw : public VqDraw, public VqTrapezoidEmitter {
public:
    static constexpr int32_t kBatchWordsReserved = 2000;
    // A solid batch is drawn once it holds this many words (a megabyte).
    static constexpr int32_t kBatchFlushWords = 1 << 18;
    // The fills' batch is drawn in pieces of about 680 vertices: llvmpipe
    // takes draws of a few hundred triangles fastest (500 moving sprites
    // 16.5 ms a frame so, 22.6 ms in pieces of 40,000 vertices).
    static constexpr int32_t kBatchDrawWords = 1 << 12;
    // Points on one curved side at most, whatever the file's coordinates:
    // a side bowing far enough to want more is far larger than any window.
    static constexpr int32_t kMaxCurvePoints = 1000;
    // Samples per pixel of high-quality frames.
    static constexpr int32_t kSamples = 4;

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
    // context for many movies). The textures and programs this backend made
    // are deleted first, or the context would keep them for every movie.
    WGLView* TakeView();
    bool CalibrationAttempted() const { return calibrationAttempted_; }
    bool Calibrated() const { return calibrated_; }
    // The calibration's answer came from an earlier run with the same driver.
    bool CalibrationRecalled() const { return calibrationRecalled_; }
    float SampleOffset() const { return sampleOffset_; }
    // Where pixels are sampled across, from their left, when calibration
    // found it (kNoColumn else): with it, aliased frames skip trapezoids
    // that pass between the samples of the rows they reach.
    static constexpr float kNoColumn = -1;
    float SampleColumn() const { return sampleColumn_; }
    const uint8_t* AlphaTable() const { return alphaTable_; }
    // The textures of bitmaps and gradients, a gradient's cell in the atlas
    // counted as one (the atlas itself is the backend's own).
    int32_t LiveTextureCount() const {
        return liveTextures_.Count() - (atlasTexture_ != 0) + atlas_.CellCount();
    }
    int32_t PendingDeleteCount() const { return pendingDeletes_.Count(); }

    VqGLFrameStats stats;
    // Calibration is skipped when false (tests draw both ways).
    bool calibrationEnabled = true;
    // High quality draws with smoothed lines along fill edges when false,
    // as on a context without multisampling.
    bool multisampleEnabled = true;
    // Colour transforms on textures use the additive pass when false, as
    // on a context without fragment programs.
    bool colourProgramEnabled = true;
    // Solid and gradient fills are drawn together, shape after shape, when
    // true and the context allows: gradients as cells of one atlas texture,
    // everything through one fragment program. False draws each fill's
    // pieces on their own (tests draw both ways).
    bool batchEnabled = true;
    // Groups of large shapes are swept in bands of rows on worker threads
    // when true (tests compare both ways).
    bool bandedSweep = true;
    // Trapezoids that pass between the samples of the rows they reach are
    // dropped when true and where the samples are known (tests compare
    // both ways).
    bool sampleColumnSkipping = true;
    // Whether the last frame drew through the batch, and the gradients
    // held in the atlas now.
    bool Batching() const { return batching_; }
    int32_t AtlasCellCount() const { return atlas_.CellCount(); }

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
    // Draws the mask into the stencil where it holds `from`, changing it
    // there by op (GL_INCR or GL_DECR); nothing reaches the colours.
    void WriteMask(const VqDrawEntry& mask, const VqMatrix& matrix, const VqCxform* cxform, int32_t from,
                   uint32_t op);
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
    // h: where rows are sampled from their top; column: where across a
    // pixel from its left, or kNoColumn.
    void UseSampleOffset(float h, float column);
    // Draws one probe per column c (base bases[c], y up, white height
    // index sizes[c]) and reads rows 0 and 1 of every column: lit[c] is
    // the first lit row, or -1. Across, the same with rows and columns
    // exchanged.
    void ProbeCalibration(bool across, const float* bases, const int* sizes, int probes, int* lit);
    bool MeasureSamplePosition(bool across, int32_t w, int32_t h, float* position);

    // Every draw goes through here, so that frames count their draws.
    void DrawArrays(uint32_t mode, int32_t first, int32_t count);

    // Vertices gathered as 32-bit words until they are drawn.
    struct WordBuffer {
        uint32_t* words = nullptr;
        int32_t capacity = 0;
        int32_t used = 0;
        bool Reserve(int32_t extraWords);
    };
    static constexpr int32_t kSolidWords = 3;     // GL_C4UB_V2F
    static constexpr int32_t kTexturedWords = 5;  // GL_T2F_V3F
    // The batch: colour, x, y as GL_C4UB_V2F, then the texture coordinates:
    // for gradient pieces the atlas texel and 1, the colour naming the
    // cell; for solid ones zeros.
    static constexpr int32_t kBatchWords = 6;
    enum BatchJoin { kJoined, kNotJoined, kJoinFailed };
    // The textured trapezoids gathered for one draw: consecutive ones of
    // one fill, drawn with the matrix and transform of their shape.
    struct TexturedRun {
        const VqFillStyle* fill = nullptr;
        VqMatrix matrix;
        const VqCxform* cxform = nullptr;
    };
    // Decides, once a frame, whether the frame's fills go through the batch.
    bool StartBatching();
    BatchJoin AddToBatch(const VqMatrix& matrix, const VqCxform* cxform, const VqTrapezoid& t, int32_t nl,
                         int32_t nr);
    // The gradient's cell, put in the atlas on its first use; false when it
    // has a texture of its own or the atlas has no room.
    bool AtlasCellFor(const VqFillStyle& fill);
    // The atlas texture, made on the first gradient; false when the context
    // cannot have it.
    bool MakeAtlas();
    // Draws what the batch holds; everything that draws otherwise, or
    // changes the stencil, calls it first so that the order stays.
    void DrawBatch();
    void DrawGradientBatch(int32_t vertices);
    static void LoadTransform(const VqCxform& cxform);
    // Compiles an ARB fragment program into name; false (and programs
    // refused from then on) where the driver will not take it.
    bool CompileProgram(const char* text, int32_t length, uint32_t& name);
    bool CompileBatchProgram();
    // Window pixels to a gradient fill's own square, 0..1 across.
    static VqMatrix GradientTexMatrix(const VqMatrix& matrix, const VqFillStyle& fill);
    bool ReserveBatch(int32_t extraWords);
    void ResetBatch();
    void FlushBatch();
    // Draws the textured run; false when its texture cannot be made.
    bool FlushTextured();
    bool FillGroup(const VqMatrix& matrix, const VqCxform* cxform, const VqShapeEdge* group, int32_t shapeEdges,
                   const VqShapeEdge** next);
    void SetTexturing(bool on);
    bool AddTriangles(WordBuffer& buffer, const VqTrapezoid& t, int32_t leftPoints, int32_t rightPoints,
                      uint32_t color, int32_t words);

    // Texture names handed to bitmaps and gradients are released through a
    // queue that outlives the backend, so a texture dying after it is safe.
    VqTextureQueue* TextureQueue();
    void DetachTextureQueue();
    bool BindGradientTexture(const VqFillStyle& fill, bool& opaque);
    // found is false for a missing or non-bitmap character; drawn is false
    // when the bitmap's image was already handed over without a name.
    bool BindBitmapTexture(const VqFillStyle& fill, bool& found, bool& drawn, bool& opaque,
                           bool& decalAllowed, float& width, float& height);
    void BindTexture(uint32_t name);
    // How a bitmap texture is sampled for a fill type: kSample* bits.
    static constexpr uint8_t kSampleSmooth = 1, kSampleRepeat = 2;
    static uint8_t BitmapSampling(const VqFillStyle& fill);
    void SetGradientSpread(const VqFillStyle& fill);
    void SetBitmapSampling(VqBitmap& bitmap, uint8_t sampling);
    // Binds and enables the colour-transform fragment program with the
    // transform's terms; false where the context has none.
    bool BindColourProgram(const VqCxform& cxform, bool premultiplied);
    bool AppendLine(float x0, float y0, float x1, float y1, uint32_t color);
    bool AppendCurve(const float p[6], uint32_t color);
    void DrawLines(bool blend);
    // Line styles as filled outlines: the pen swept along the edges, with
    // round caps and joins.
    struct StrokePen;
    static StrokePen MakePen(const VqMatrix& matrix, const VqLineStyle& line);
    void StrokeEdges(const VqMatrix& matrix, const VqCxform* cxform, const VqShapeEdge* first,
                     const VqShapeEdge* stop);
    bool AppendStrokeEdge(const StrokePen& pen, const float* points, bool straight, bool startJoined,
                          uint32_t color, const float* before = nullptr);
    bool AppendCap(const StrokePen& pen, const float* a, const float* direction, uint32_t color);
    bool AppendJoin(const StrokePen& pen, const float* b, const float* d1, const float* d2, uint32_t color);
    bool AppendSegment(const StrokePen& pen, const float* a, const float* b, uint32_t color);
    bool AppendDisc(const StrokePen& pen, float x, float y, uint32_t color);
    bool AppendStrokeTriangle(const StrokePen& pen, const float* a, const float* b, const float* c,
                              uint32_t color);
    // The round join on the outer side of the bend at b (from a, on to c);
    // false for a piece of length 0, ok false when memory ran out.
    bool AppendWedges(const StrokePen& pen, const float* a, const float* b, const float* c, uint32_t color,
                      bool& ok);
    // Draws the gathered stroke triangles; `last` ends a translucent style.
    void DrawStrokeTriangles(bool translucent, bool last);

    VqDrawScene* scene_;
    WGLView* view_;
    uint32_t textureCounter_ = 0;
    VqTArray<uint32_t> liveTextures_;
    VqTArray<uint32_t> pendingDeletes_;
    VqTessellator tessellator_;  // the edge pool and the active edge array
    VqBandSweep bandSweep_;      // the workers for groups of large shapes
    WordBuffer solid_;     // a group's solid triangles, then its stroke lines
    WordBuffer textured_;  // the textured run's triangles
    TexturedRun run_;
    VqGradientAtlas atlas_;
    uint32_t atlasTexture_ = 0;
    uint32_t batchProgram_ = 0;
    bool batching_ = false;          // this frame draws through the batch
    WordBuffer batch_;
    bool batchBlend_ = false;        // the batch holds translucent pieces
    bool batchTransformed_ = false;  // it holds gradient pieces, drawn under batchCxform_
    VqCxform batchCxform_;
    // The gradient fill whose cell and texture coordinates are at hand.
    const VqFillStyle* batchFill_ = nullptr;
    VqMatrix batchMatrix_, batchTexMatrix_;
    VqAtlasCell batchCell_;
    bool batchLinear_ = false, batchOpaque_ = true;
    bool texturing_ = false;      // GL_TEXTURE_2D is on
    uint32_t boundTexture_ = 0;   // the texture last bound, 0 when unknown
    uint32_t colourProgram_ = 0;
    bool programRefused_ = false;  // the driver would not take it
    bool calibrationAttempted_ = false;
    bool calibrated_ = false;
    bool calibrationRecalled_ = false;
    float sampleOffset_ = 0, sampleColumn_ = kNoColumn, bandLow_ = 0, bandHigh_ = 0;
    uint8_t alphaTable_[256] = {};
    bool batchNeedsBlending_ = false;
    bool depthEnabled_ = false;
    bool multisampled_ = false;  // the frame being drawn
    // Masks around what is being drawn; the stencil's low bits count them,
    // its top bit is left for translucent strokes.
    static constexpr uint32_t kMaskBits = 0x7F;
    static constexpr int32_t kMaxMaskLevel = 0x7F;
    int32_t maskLevel_ = 0;
    // The box a translucent style's strokes drew in: xMin, yMin, xMax, yMax.
    float strokeBox_[4] = {1e30f, 1e30f, -1e30f, -1e30f};
    bool countOnly_ = false;  // TessellateFrame's walk
    VqTextureQueue* textureQueue_ = nullptr;
    bool hitOnly_ = false;    // HitTestOnly's walk
    int32_t stageW3D_ = 0, stageH3D_ = 0;  // the 3D frame's stage in pixels
    VqTArray<float> outlines_;             // the stage outlines' lines (x, y, layer)
    bool outlinesFailed_ = false;
};
