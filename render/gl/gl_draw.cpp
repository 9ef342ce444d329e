#include "render/gl/gl_words.h"
#include "render/gl/gl_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/memory.h"
#include "platform/gl.h"
#include "platform/gl_present.h"
#include "platform/gl_view.h"
#include "render/draw_scene.h"
#include "swf/shape.h"

namespace {

struct Point {
    float x, y;
};

// The quadratic from (xTop, top) through the control point to (xBottom,
// bottom); a straight side is its chord.
Point SideAt(const VqTrapezoidSide& s, float top, float bottom, float t) {
    if (s.straight) return {s.xTop + (s.xBottom - s.xTop) * t, top + (bottom - top) * t};
    const float u = 1 - t;
    return {u * u * s.xTop + 2 * u * t * s.cx + t * t * s.xBottom,
            u * u * top + 2 * u * t * s.cy + t * t * bottom};
}

// Where a side is at height y, as the sweep computes it for its pieces.
float SideXAt(const VqTrapezoidSide& s, float top, float bottom, float y) {
    VqScreenEdge e{};
    e.straight = s.straight;
    e.x0 = s.xTop;
    e.y0 = top;
    e.x1 = s.xBottom;
    e.y1 = bottom;
    e.cx = s.straight ? s.xBottom : s.cx;
    e.cy = s.straight ? bottom : s.cy;
    return VqScreenEdgeXAt(e, y);
}

}  // namespace

VqGLDraw::VqGLDraw(VqPlayer* player, VqDrawScene* scene, WGLView* view)
    : VqDraw(player), scene_(scene), view_(view) {
    if (scene_) {
        const VqRect stage = scene_->Stage();
        stageWidth = int32_t(std::clamp<int64_t>(int64_t(stage.xMax) - stage.xMin, 0, INT32_MAX));
        stageHeight = int32_t(std::clamp<int64_t>(int64_t(stage.yMax) - stage.yMin, 0, INT32_MAX));
    }
}

VqGLDraw::~VqGLDraw() {
    DetachTextureQueue();
    VqFree(batch_);
    delete view_;
}

bool VqGLDraw::Init() {
    if (!view_) return false;
    if (!tessellator_.Init()) return false;
    if (!batch_) {
        batch_ = static_cast<uint32_t*>(VqMalloc(size_t(kBatchWordsReserved) * sizeof(uint32_t)));
        if (!batch_) return false;
        batchCapacity_ = kBatchWordsReserved;
    }
    for (int i = 0; i < 256; ++i) {
        const float a = float(i) / 255.0f;
        alphaTable_[i] = uint8_t(a * a * 255.0f);
    }
    return true;
}

void VqGLDraw::ReleaseView() {
    delete view_;
    view_ = nullptr;
}

void VqGLDraw::DeleteTextures() {
    for (uint32_t name : liveTextures_) gGL.DeleteTextures(1, &name);
    liveTextures_.Shrink(0);
}

uint32_t VqGLDraw::NewTexture() {
    if (!liveTextures_.Add(textureCounter_ + 1)) return 0;
    const uint32_t name = ++textureCounter_;
    gGL.BindTexture(GL_TEXTURE_2D, name);
    return name;
}

void VqGLDraw::QueueTextureDelete(void* owner, uint32_t name) {
    // Out of memory, the name stays live and goes with DeleteTextures.
    if (owner) static_cast<VqGLDraw*>(owner)->pendingDeletes_.Add(name);
}

void VqGLDraw::DeletePendingTextures() {
    for (uint32_t name : pendingDeletes_) {
        for (int32_t i = 0; i < liveTextures_.Count(); ++i) {
            if (liveTextures_[i] != name) continue;
            liveTextures_.RemoveAt(i);
            gGL.DeleteTextures(1, &name);
            break;
        }
    }
    pendingDeletes_.Shrink(0);
}

// ---------------------------------------------------------------------------
// The frame

void VqGLDraw::RenderFrame(VqGLSurface* surface, int32_t x, int32_t y, bool forceFull) {
    stats = VqGLFrameStats();
    if (!view_) return;
    if (!surface) surface = view_->Surface();
    if (!view_->MakeCurrent(surface)) return;
    if (DrawFrame(x, y, forceFull)) {
        stats.drew = true;
        SwapGLBuffers(surface);
    }
    fullRedraw = false;
    view_->ReleaseCurrent();
}

bool VqGLDraw::DrawFrame(int32_t mouseX, int32_t mouseY, bool forceFull) {
    if (!calibrationAttempted_) {
        calibrationAttempted_ = true;
        if (calibrationEnabled) Calibrate();
    }
    DeletePendingTextures();

    // The client area is the size of the drawable the context draws into.
    const VqGLPresenter* presenter = VqGLPresenter::Current();
    if (!presenter) return false;
    const int32_t w = presenter->Width(), h = presenter->Height();
    if (w < 2 || h < 2) return false;
    BeginFrame(mouseX, mouseY, w, h);

    gGL.Viewport(0, 0, w, h);
    gGL.MatrixMode(GL_PROJECTION);
    gGL.LoadIdentity();
    gGL.Ortho(0, w, h, 0, -1, 1);
    gGL.MatrixMode(GL_MODELVIEW);
    gGL.LoadIdentity();
    gGL.Disable(GL_LIGHTING);
    gGL.ShadeModel(GL_FLAT);
    gGL.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    const VqDrawList* root = scene_ ? scene_->RootList() : nullptr;
    if (!root) return false;
    const VqMatrix rootMatrix = RootMatrix(w, h);

    // The changed area is taken every frame, so that a partial redraw sees
    // only what changed since the frame before it, however that was drawn.
    const bool partial = !fullRedraw && !forceFull && viewMode == kViewStandard && gGLAddSwapHintRect;
    stats.partial = partial;
    if (partial) {
        if (!SetUpPartialRedraw(rootMatrix, w, h)) {
            // Nothing changed on the screen, but the mouse may have moved
            // onto or stayed over a button.
            HitTestOnly(*root, rootMatrix);
            return false;
        }
    } else {
        scene_->TakeChangedArea();
        clipXMin = 0, clipYMin = 0, clipXMax = float(w), clipYMax = float(h);
    }

    VqColor background = scene_->Background();
    if (outline && blackAndWhite) background = VqColor{255, 255, 255, 255};
    gGL.ClearColor(background.red / 255.0f, background.green / 255.0f, background.blue / 255.0f,
                   background.alpha / 255.0f);
    depthEnabled_ = viewMode == kViewCut3D;
    if (depthEnabled_) {
        // Layers lie apart in depth; within one, later shapes cover earlier
        // ones at the same depth.
        gGL.Enable(GL_DEPTH_TEST);
        gGL.DepthFunc(GL_LEQUAL);
        gGL.DepthMask(GL_TRUE);
        gGL.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else {
        gGL.Disable(GL_DEPTH_TEST);
        gGL.DepthMask(GL_FALSE);
        gGL.Clear(GL_COLOR_BUFFER_BIT);
    }

    // The 3D views draw with their camera, sub-pixel skipping off (a
    // trapezoid that misses a window row may still show in perspective).
    in3D = viewMode != kViewStandard;
    const bool wasCalibrated = tessellator_.calibrated;
    layerCounter = 0;
    if (in3D) {
        tessellator_.ClearSampleOffset();
        Draw3DFrame(*root, rootMatrix, w, h);
    } else {
        DrawDisplayList(*root, rootMatrix, nullptr);
    }
    tessellator_.calibrated = wasCalibrated;
    in3D = false;
    return true;
}

VqMatrix VqGLDraw::RootMatrix(int32_t w, int32_t h) const {
    VqMatrix m;
    m.scaleX = stageWidth > 0 ? float(w) / float(stageWidth) : 0;
    m.scaleY = stageHeight > 0 ? float(h) / float(stageHeight) : 0;
    return m;
}

bool VqGLDraw::SetUpPartialRedraw(const VqMatrix& root, int32_t w, int32_t h) {
    const VqDrawBox area = VqTransformBox(root, scene_->TakeChangedArea());
    if (area.empty) return false;
    if (area.xMin > float(w) || area.xMax < 0 || area.yMin > float(h) || area.yMax < 0) return false;
    clipXMin = std::clamp(area.xMin - 3, 0.0f, float(w));
    clipXMax = std::clamp(area.xMax + 3, 0.0f, float(w));
    clipYMin = std::clamp(area.yMin - 3, 0.0f, float(h));
    clipYMax = std::clamp(area.yMax + 3, 0.0f, float(h));
    // The area is within the window here, so the truncations fit.
    const int32_t x0 = int32_t(std::trunc(area.xMin < -4 ? -4 : area.xMin)) - 2;
    const int32_t y0 = int32_t(std::trunc(area.yMin < -4 ? -4 : area.yMin)) - 2;
    const int32_t x1 = std::min(int32_t(std::trunc(std::min(area.xMax, float(w)))) + 2, w);
    const int32_t y1 = std::min(int32_t(std::trunc(std::min(area.yMax, float(h)))) + 2, h);
    gGLAddSwapHintRect(x0, h - y1 - 1, x1 - x0, y1 - y0);
    return true;
}

// ---------------------------------------------------------------------------
// Calibration

int VqGLDraw::ProbeCalibrationRow(float q, float r) {
    static const GLubyte kBlack[] = {0, 0, 0, 255};
    static const GLubyte kWhite[] = {255, 255, 255, 255};
    for (int row = 0; row < 2; ++row) {
        gGL.Color4ubv(kBlack);
        gGL.Rectf(10, q - 10, 20, q + 10);
        gGL.Color4ubv(kWhite);
        gGL.Rectf(10, q, 20, q + r);
        gGL.Flush();
        GLubyte pixel[4] = {0, 0, 0, 0};
        gGL.ReadPixels(10, 10 + row, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
        if (pixel[0] || pixel[1] || pixel[2]) return row;
    }
    return -1;
}

bool VqGLDraw::Calibrate() {
    const VqGLPresenter* presenter = VqGLPresenter::Current();
    if (!presenter) return false;
    const int32_t w = presenter->Width(), h = presenter->Height();
    // The probe reads at (10, 10) and (10, 11): a smaller drawable has no
    // such pixels to read.
    if (w < 2 || h < 2 || w <= 10 || h <= 11) return false;
    gGL.Viewport(0, 0, w, h);
    gGL.MatrixMode(GL_PROJECTION);
    gGL.LoadIdentity();
    gGL.Ortho(0, w, 0, h, -1, 1);
    gGL.MatrixMode(GL_MODELVIEW);
    gGL.LoadIdentity();
    gGL.Disable(GL_DEPTH_TEST);
    gGL.DepthMask(GL_FALSE);
    gGL.Disable(GL_LIGHTING);
    gGL.Disable(GL_BLEND);
    gGL.Disable(GL_STENCIL_TEST);
    gGL.ShadeModel(GL_FLAT);

    constexpr int kSamples = 20, kHeights = 500;
    float positions[kSamples];
    for (int s = 0; s < kSamples; ++s) {
        const float q = 10.0f + float(s) / 20.0f;
        // A taller white rectangle lights every pixel a shorter one lit, so
        // the first height that lights row 0 or row 1 is found by halving
        // the range rather than by trying all 500 in turn.
        int low = 0, high = kHeights;  // the first lit height lies in [low, high]
        int litRow = -1;
        while (low < high) {
            const int mid = (low + high) / 2;
            const int row = ProbeCalibrationRow(q, 2.0f * float(mid) / float(kHeights));
            if (row >= 0) {
                high = mid;
                litRow = row;
            } else {
                low = mid + 1;
            }
        }
        if (low == kHeights) return false;
        litRow = ProbeCalibrationRow(q, 2.0f * float(low) / float(kHeights));
        if (litRow < 0) return false;
        positions[s] = q + 2.0f * float(low) / float(kHeights) - float(litRow) - 10.0f;
    }
    float mean = 0;
    for (float c : positions) mean += c;
    mean /= kSamples;
    float squares = 0;
    for (float c : positions) squares += (c - mean) * (c - mean);
    const float spread = std::sqrt(squares) / kSamples;
    if (!(spread < 0.001f)) return false;
    calibrated_ = true;
    sampleOffset_ = 1.0f - mean;
    bandLow_ = sampleOffset_ - 0.005f;
    bandHigh_ = sampleOffset_ + 0.005f;
    tessellator_.SetSampleOffset(sampleOffset_);
    return true;
}

// ---------------------------------------------------------------------------
// Display lists and masks

void VqGLDraw::AfterEntry() {
    if (!in3D) return;
    if (!countingPass && !countOnly_ && !hitOnly_) LayerStep3D();
    ++layerCounter;
}

void VqGLDraw::DrawDisplayList(const VqDrawList& list, const VqMatrix& matrix, const VqCxform* cxform) {
    const int32_t count = list.DrawCount();
    for (int32_t i = 0; i < count; ++i) {
        VqDrawEntry entry;
        if (!list.DrawEntryAt(i, entry)) continue;
        if (entry.clipDepth == 0) {
            DrawObject(entry, matrix, cxform);
            AfterEntry();
            continue;
        }
        // A mask inside the content of a mask being drawn is no mask: its
        // masked entries are drawn later as ordinary ones.
        if (drawingMask) continue;
        const int32_t last = std::min(int32_t(entry.clipDepth), count - 1);
        DrawMasked(list, entry, i + 1, last, matrix, cxform);
        AfterEntry();
        i = std::max(i, last);
    }
}

void VqGLDraw::DrawMasked(const VqDrawList& list, const VqDrawEntry& mask, int32_t first,
                          int32_t last, const VqMatrix& matrix, const VqCxform* cxform) {
    const bool savedIn3D = in3D;
    in3D = false;
    const bool gl = !countingPass && !countOnly_ && !hitOnly_;
    if (gl) {
        gGL.ClearStencil(0);
        gGL.Clear(GL_STENCIL_BUFFER_BIT);
        gGL.Enable(GL_STENCIL_TEST);
        if (depthEnabled_) {
            gGL.Disable(GL_DEPTH_TEST);
            gGL.DepthMask(GL_FALSE);
        }
        gGL.StencilFunc(GL_ALWAYS, 1, 255);
        gGL.StencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
        gGL.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    }
    drawingMask = true;
    DrawObject(mask, matrix, cxform);
    drawingMask = false;
    if (gl) {
        gGL.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gGL.StencilFunc(GL_EQUAL, 1, 255);
        gGL.StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        // The masked entries share one layer of the cut view: they are
        // tested against the layers behind but write no depth, so that
        // they cover each other in their own order rather than by the
        // rounding of their depths.
        if (depthEnabled_) gGL.Enable(GL_DEPTH_TEST);
    }
    for (int32_t j = first; j <= last; ++j) {
        VqDrawEntry entry;
        if (list.DrawEntryAt(j, entry)) DrawObject(entry, matrix, cxform);
    }
    in3D = savedIn3D;
    if (gl) {
        gGL.Disable(GL_STENCIL_TEST);
        if (depthEnabled_) gGL.DepthMask(GL_TRUE);
    }
}

// ---------------------------------------------------------------------------
// Shapes

bool VqGLDraw::DrawShape(const VqMatrix& matrix, const VqCxform* cxform, const VqShape& shape) {
    if (hitOnly_ && !hitTestMode) return true;
    tessellator_.clip = VqClipRect{clipXMin, clipYMin, clipXMax, clipYMax};
    // A hit is a point inside the fill, lit pixel or not: no trapezoid is
    // skipped for missing every sample row, and outlines are still swept.
    const bool skipping = tessellator_.calibrated;
    if (hitTestMode) tessellator_.calibrated = false;
    bool ok = true;
    const VqShapeEdge* group = shape.EdgeHead();
    while (group) {
        const VqShapeEdge* next = nullptr;
        ResetBatch();
        bool filled = true;
        if (outline && !hitTestMode) {
            // The fill sweep is skipped; the outline drawer strokes the edges.
            next = VqNextEdgeGroup(group);
        } else if (!tessellator_.FillGroup(matrix, cxform, group, &next, *this)) {
            // The group is abandoned; the next one is still drawn.
            ok = filled = false;
            ResetBatch();
            next = VqNextEdgeGroup(group);
        }
        stats.trapezoids += tessellator_.lastTrapezoids;
        FlushBatch();
        if (filled) DrawStrokes(matrix, cxform, group, next);
        group = next;
    }
    tessellator_.calibrated = skipping;
    if (!ok) ++stats.shapesFailed;
    return ok;
}

// ---------------------------------------------------------------------------
// The trapezoid emitter

bool VqGLDraw::TrapezoidContains(const VqTrapezoid& t, float x, float y) {
    if (!(t.top < y && y < t.bottom)) return false;
    const VqTrapezoidSide& l = t.left;
    const VqTrapezoidSide& r = t.right;
    const float height = t.bottom - t.top;
    if (l.straight) {
        if (!(height * (x - l.xTop) - (y - t.top) * (l.xBottom - l.xTop) >= 0)) return false;
    } else if (!(x >= SideXAt(l, t.top, t.bottom, y))) {
        return false;
    }
    if (r.straight) return height * (x - r.xTop) - (y - t.top) * (r.xBottom - r.xTop) <= 0;
    return x <= SideXAt(r, t.top, t.bottom, y);
}

int32_t VqGLDraw::CurvePoints(const VqTrapezoidSide& s, float top, float bottom) {
    if (s.straight) return 0;
    const float dx = s.xBottom - s.xTop, dy = bottom - top;
    const float chord = std::sqrt(dx * dx + dy * dy);
    const float distance = std::fabs(dy * (s.cx - s.xTop) - dx * (s.cy - top)) / chord;
    if (!(distance > 1)) return 0;  // also a chord of length 0
    const float n = std::sqrt(distance) * 1.9f;
    return n >= float(kMaxCurvePoints) ? kMaxCurvePoints : int32_t(n);
}

bool VqGLDraw::EmitTrapezoid(const VqMatrix& matrix, const VqCxform* cxform, const VqTrapezoid& t) {
    if (hitTestMode) {
        if (TrapezoidContains(t, mouseXf, mouseYf)) hitResult = hitTestButton;
        return true;
    }
    if (countOnly_ || !t.fill) return true;
    // Gradient and bitmap fills are drawn by the textured-fill drawer,
    // which takes the same corners; other fill types draw nothing.
    const uint8_t type = t.fill->type;
    const bool textured = type == kFillLinearGradient || type == kFillRadialGradient ||
                          type == kFillRepeatingBitmap || type == kFillClippedBitmap;
    if (type != kFillSolid && !textured) return true;
    const VqColor color = textured ? VqColor{255, 255, 255, 255}
                          : cxform ? VqTransformColor(*cxform, t.fill->color)
                                   : t.fill->color;
    const int32_t nl = CurvePoints(t.left, t.top, t.bottom);
    const int32_t nr = CurvePoints(t.right, t.top, t.bottom);
    if (nl == 0 && nr == 0) return textured ? AddTexturedQuad(t, matrix, cxform) : AddQuad(t, color);
    if (nl == 0 || nr == 0) return DrawFan(t, color, nl, nr, matrix, cxform);
    return DrawStrip(t, color, nl, nr, matrix, cxform);
}

bool VqGLDraw::ReserveBatch(int32_t extra) {
    const int64_t need = int64_t(batchUsed_) + extra;
    if (need <= batchCapacity_) return true;
    const int64_t grown = std::max<int64_t>(int64_t(batchCapacity_) + batchCapacity_ / 4, need);
    if (grown > INT32_MAX / int64_t(sizeof(uint32_t))) return false;
    void* p = VqRealloc(batch_, size_t(grown) * sizeof(uint32_t));
    if (!p) return false;
    batch_ = static_cast<uint32_t*>(p);
    batchCapacity_ = int32_t(grown);
    return true;
}

void VqGLDraw::ResetBatch() {
    batchUsed_ = 0;
    batchNeedsBlending_ = false;
    if (!countOnly_) gGL.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void VqGLDraw::FlushBatch() {
    if (batchUsed_ == 0) return;
    if (!countOnly_) {
        if (batchNeedsBlending_) gGL.Enable(GL_BLEND);
        gGL.InterleavedArrays(GL_C4UB_V2F, 0, batch_);
        gGL.DrawArrays(GL_QUADS, 0, batchUsed_ / 3);
        if (batchNeedsBlending_) gGL.Disable(GL_BLEND);
        ++stats.batches;
        stats.blendedBatches += batchNeedsBlending_;
    }
    batchUsed_ = 0;
    batchNeedsBlending_ = false;
}

bool VqGLDraw::AddQuad(const VqTrapezoid& t, VqColor color) {
    if (!ReserveBatch(12)) return false;
    const uint32_t c = VqWordOf(color);
    const float corners[4][2] = {{t.left.xTop, t.top},
                                 {t.left.xBottom, t.bottom},
                                 {t.right.xBottom, t.bottom},
                                 {t.right.xTop, t.top}};
    uint32_t* out = batch_ + batchUsed_;
    for (const auto& p : corners) {
        *out++ = c;
        *out++ = VqWordOf(p[0]);
        *out++ = VqWordOf(p[1]);
    }
    batchUsed_ += 12;
    if (color.alpha != 255) batchNeedsBlending_ = true;
    ++stats.quads;
    if (batchUsed_ >= kBatchFlushWords) FlushBatch();
    return true;
}

// Fans and strips are written as 20-byte vertices (s, t, x, y, z) behind
// the batch's used part, the colour in the t slot, and drawn at once.
void VqGLDraw::DrawVertices(uint32_t mode, int32_t count, VqColor color) {
    const bool blend = color.alpha != 255;
    if (blend) gGL.Enable(GL_BLEND);
    gGL.InterleavedArrays(GL_C4UB_V2F, 20, batch_ + batchUsed_ + 1);
    gGL.DrawArrays(mode, 0, count);
    if (blend) gGL.Disable(GL_BLEND);
}

namespace {

void PutVertex(uint32_t*& out, uint32_t color, Point p) {
    *out++ = VqWordOf(0.0f);
    *out++ = color;
    *out++ = VqWordOf(p.x);
    *out++ = VqWordOf(p.y);
    *out++ = VqWordOf(0.0f);
}

}  // namespace

bool VqGLDraw::DrawFan(const VqTrapezoid& trapezoid, VqColor color, int32_t nl, int32_t nr,
                       const VqMatrix& matrix, const VqCxform* cxform) {
    // The curved side is taken as the left one.
    const bool swapped = nl == 0;
    const VqTrapezoidSide& curved = swapped ? trapezoid.right : trapezoid.left;
    const VqTrapezoidSide& straight = swapped ? trapezoid.left : trapezoid.right;
    const int32_t n = swapped ? nr : nl;
    const bool flip = swapped ? curved.xTop < curved.xBottom : curved.xTop > curved.xBottom;
    if (!ReserveBatch(5 * (n + 4))) return false;

    const float top = trapezoid.top, bottom = trapezoid.bottom;
    // Flipped, the fan starts at the bottom and runs up.
    auto param = [&](float t) { return flip ? 1 - t : t; };
    const uint32_t c = VqWordOf(color);
    uint32_t* out = batch_ + batchUsed_;
    PutVertex(out, c, SideAt(straight, top, bottom, param(0)));
    PutVertex(out, c, SideAt(curved, top, bottom, param(0)));
    for (int32_t k = 1; k <= n; ++k)
        PutVertex(out, c, SideAt(curved, top, bottom, param(float(k) / float(n + 1))));
    PutVertex(out, c, SideAt(curved, top, bottom, param(1)));
    PutVertex(out, c, SideAt(straight, top, bottom, param(1)));
    ++stats.fans;
    return FinishVertices(GL_TRIANGLE_FAN, n + 4, color, matrix, cxform, trapezoid.fill);
}

bool VqGLDraw::DrawStrip(const VqTrapezoid& t, VqColor color, int32_t nl, int32_t nr,
                         const VqMatrix& matrix, const VqCxform* cxform) {
    const int32_t m = std::max(nl, nr) + 1;
    if (!ReserveBatch(5 * (2 * m + 2))) return false;
    const uint32_t c = VqWordOf(color);
    uint32_t* out = batch_ + batchUsed_;
    for (int32_t k = 0; k <= m; ++k) {
        const float s = float(k) / float(m);
        PutVertex(out, c, SideAt(t.left, t.top, t.bottom, k == m ? 1.0f : s));
        PutVertex(out, c, SideAt(t.right, t.top, t.bottom, k == m ? 1.0f : s));
    }
    ++stats.strips;
    return FinishVertices(GL_TRIANGLE_STRIP, 2 * m + 2, color, matrix, cxform, t.fill);
}

// ---------------------------------------------------------------------------
// The tessellation-only walk

void VqGLDraw::HitTestOnly(const VqDrawList& root, const VqMatrix& matrix) {
    if (!mouseInside) return;
    hitOnly_ = true;
    DrawDisplayList(root, matrix, nullptr);
    hitOnly_ = false;
}

void VqGLDraw::TessellateFrame() {
    stats = VqGLFrameStats();
    const VqDrawList* root = scene_ ? scene_->RootList() : nullptr;
    if (!root) return;
    countOnly_ = true;
    DrawDisplayList(*root, RootMatrix(int32_t(viewportWidth), int32_t(viewportHeight)), nullptr);
    countOnly_ = false;
}
