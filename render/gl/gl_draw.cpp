#include "render/gl/gl_words.h"
#include "render/gl/gl_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/memory.h"
#include "platform/gl.h"
#include "platform/gl_present.h"
#include "platform/gl_view.h"
#include "platform/user_cache.h"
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
    : VqDraw(player, scene), scene_(scene), view_(view) {
    if (scene_) {
        const VqRect stage = scene_->Stage();
        stageWidth = int32_t(std::clamp<int64_t>(int64_t(stage.xMax) - stage.xMin, 0, INT32_MAX));
        stageHeight = int32_t(std::clamp<int64_t>(int64_t(stage.yMax) - stage.yMin, 0, INT32_MAX));
    }
}

VqGLDraw::~VqGLDraw() {
    DetachTextureQueue();
    VqFree(solid_.words);
    VqFree(textured_.words);
    VqFree(batch_.words);
    delete view_;
}

bool VqGLDraw::Init() {
    if (!view_) return false;
    if (!tessellator_.Init()) return false;
    if (!solid_.Reserve(kBatchWordsReserved) || !textured_.Reserve(kBatchWordsReserved)) return false;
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
    atlasTexture_ = 0;
}

WGLView* VqGLDraw::TakeView() {
    WGLView* view = view_;
    view_ = nullptr;
    if (!view || !view->MakeCurrent(view->Surface())) return view;
    DeleteTextures();
    const VqGLFragmentPrograms& f = gGLFragmentPrograms;
    for (uint32_t* program : {&batchProgram_, &colourProgram_}) {
        if (*program && f.DeleteProgramsARB) f.DeleteProgramsARB(1, program);
        *program = 0;
    }
    view->ReleaseCurrent();
    return view;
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
        if (VqGradientAtlas::IsCell(name)) {
            atlas_.Free(name);
            continue;
        }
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
    CalibrateOnce();
    DeletePendingTextures();

    // The client area is the size of the drawable the context draws into.
    VqGLPresenter* presenter = VqGLPresenter::Current();
    if (!presenter) return false;
    const int32_t w = presenter->Width(), h = presenter->Height();
    if (w < 2 || h < 2) return false;
    BeginFrame(mouseX, mouseY, w, h);

    // High quality draws into a multisample buffer, which smooths every
    // edge; where the context has none, fill edges get smoothed lines.
    const bool highQuality = scene_ ? scene_->HighQuality() : true;
    multisampled_ = highQuality && multisampleEnabled && presenter->BindMultisample(kSamples);
    if (!multisampled_) presenter->BindBack();
    stats.multisampled = multisampled_;

    gGL.Viewport(0, 0, w, h);
    gGL.MatrixMode(GL_PROJECTION);
    gGL.LoadIdentity();
    gGL.Ortho(0, w, h, 0, -1, 1);
    gGL.MatrixMode(GL_MODELVIEW);
    gGL.LoadIdentity();
    gGL.Disable(GL_LIGHTING);
    gGL.ShadeModel(GL_FLAT);
    gGL.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Texturing and the bound texture are tracked through the frame, so
    // that they change only when the texture does.
    gGL.Disable(GL_TEXTURE_2D);
    texturing_ = false;
    boundTexture_ = 0;
    batching_ = StartBatching();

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
    // The stencil starts clear: translucent strokes count on its top bit.
    gGL.StencilMask(0xFF);
    gGL.ClearStencil(0);
    if (depthEnabled_) {
        // Layers lie apart in depth; within one, later shapes cover earlier
        // ones at the same depth.
        gGL.Enable(GL_DEPTH_TEST);
        gGL.DepthFunc(GL_LEQUAL);
        gGL.DepthMask(GL_TRUE);
        gGL.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    } else {
        gGL.Disable(GL_DEPTH_TEST);
        gGL.DepthMask(GL_FALSE);
        gGL.Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }

    // The 3D views draw with their camera, sub-pixel skipping off (a
    // trapezoid that misses a window row may still show in perspective).
    in3D = viewMode != kViewStandard;
    // The calibration's skipping comes back after the frame.
    const bool wasCalibrated = tessellator_.calibrated;
    const float savedLow = tessellator_.bandLow, savedHigh = tessellator_.bandHigh;
    const float savedScale = tessellator_.rowScale;
    const int32_t savedColumns = tessellator_.sampleColumnCount;
    const float savedColumn = tessellator_.sampleColumns[0];
    // A trapezoid that misses every pixel centre may still cover samples:
    // multisampled, what is skipped is what passes between the buffer's
    // own sample rows and the samples on them.
    float rowOffset = 0, rowPitch = 0;
    if (in3D) tessellator_.ClearSampleOffset();
    else if (multisampled_ && presenter->SampleRows(&rowOffset, &rowPitch))
        tessellator_.SetSampleRows(rowOffset, rowPitch, presenter->SampleColumns());
    else if (multisampled_)
        tessellator_.ClearSampleOffset();
    if (!sampleColumnSkipping) tessellator_.sampleColumnCount = 0;
    layerCounter = 0;
    maskLevel_ = 0;
    if (in3D) {
        Draw3DFrame(*root, rootMatrix, w, h);
    } else {
        DrawDisplayList(*root, rootMatrix, nullptr);
    }
    DrawBatch();
    tessellator_.calibrated = wasCalibrated;
    tessellator_.bandLow = savedLow, tessellator_.bandHigh = savedHigh;
    tessellator_.rowScale = savedScale;
    tessellator_.sampleColumnCount = savedColumns;
    tessellator_.sampleColumns[0] = savedColumn;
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

namespace {

constexpr int kCalibrationSamples = 20, kCalibrationHeights = 500;

// The probe reads at (10, 10) and (10, 11): a smaller drawable has no such
// pixels to read.
bool CalibrationFits(int32_t w, int32_t h) { return w >= 2 && h >= 2 && w > 10 && h > 11; }

// Where the answers of earlier runs are kept: one line per driver, its
// vendor, renderer and version, a tab, then the row offset's float bits in
// hexadecimal (exact, and whatever the locale) and, after a space, the
// column offset's or "-" where columns did not come out stable; or "-"
// alone for a driver whose rows did not. Lines of the older form, the row
// offset alone, are measured over.
constexpr char kCalibrationCache[] = "gl-sample-rows";
constexpr int32_t kCalibrationCacheBytes = 8192;
constexpr int kCalibrationCacheLines = 16;

// The driver's name as one line of text; false when the GL gives none.
bool DriverKey(char* key, size_t size) {
    const GLenum names[] = {GL_VENDOR, GL_RENDERER, GL_VERSION};
    size_t used = 0;
    for (GLenum name : names) {
        const auto* text = reinterpret_cast<const char*>(gGL.GetString(name));
        if (!text) return false;
        if (used > 0 && used + 2 < size) key[used++] = '|';
        for (const char* p = text; *p && used + 2 < size; ++p)
            key[used++] = static_cast<unsigned char>(*p) < 32 ? ' ' : *p;
    }
    key[used] = 0;
    return used > 0;
}

// The line of the cache that starts with key and a tab, or null.
const char* FindCacheLine(const char* text, const char* key) {
    const size_t length = std::strlen(key);
    for (const char* line = text; *line;) {
        if (std::strncmp(line, key, length) == 0 && line[length] == '\t') return line + length + 1;
        const char* end = std::strchr(line, '\n');
        if (!end) break;
        line = end + 1;
    }
    return nullptr;
}

// The float whose bits the eight hexadecimal digits at text give; false
// for other text or a value beyond about a pixel.
bool ParseOffsetBits(const char* text, float& offset) {
    uint32_t bits = 0;
    for (int digit = 0; digit < 8; ++digit) {
        const char c = text[digit];
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) return false;
        bits = bits << 4 | uint32_t(d);
    }
    std::memcpy(&offset, &bits, sizeof offset);
    return std::isfinite(offset) && offset > -2 && offset < 2;
}

bool LineEnds(const char* text) { return *text == '\n' || *text == 0; }

// What a cache line says: 1 offsets (column kNoColumn when unknown), 0 no
// stable sampling, -1 garbled.
int ParseCachedOffsets(const char* value, float& offset, float& column) {
    if (value[0] == '-' && LineEnds(value + 1)) return 0;
    if (!ParseOffsetBits(value, offset) || value[8] != ' ') return -1;
    column = VqGLDraw::kNoColumn;
    if (value[9] == '-' && LineEnds(value + 10)) return 1;
    return ParseOffsetBits(value + 9, column) && LineEnds(value + 17) ? 1 : -1;
}

float CalibrationHeight(int i) { return 2.0f * float(i) / float(kCalibrationHeights); }

}  // namespace

void VqGLDraw::ProbeCalibration(bool across, const float* bases, const int* sizes, int probes, int* lit) {
    static const GLubyte kBlack[] = {0, 0, 0, 255};
    static const GLubyte kWhite[] = {255, 255, 255, 255};
    // Each probe has a column (a row, across) of its own, so that one read
    // answers them all: every read waits for the driver to finish drawing,
    // and on a software rasteriser that wait is most of the calibration's
    // cost.
    const float breadth = probes > 1 ? 1.0f : 10.0f;
    for (int c = 0; c < probes; ++c) {
        const float lane = 10.0f + float(c);
        const float from = bases[c], to = bases[c] + CalibrationHeight(sizes[c]);
        gGL.Color4ubv(kBlack);
        if (across) gGL.Rectf(from - 10, lane, from + 10, lane + breadth);
        else gGL.Rectf(lane, from - 10, lane + breadth, from + 10);
        gGL.Color4ubv(kWhite);
        if (across) gGL.Rectf(from, lane, to, lane + breadth);
        else gGL.Rectf(lane, from, lane + breadth, to);
    }
    gGL.Flush();
    GLubyte pixels[2 * kCalibrationSamples * 3] = {};
    gGL.PixelStorei(GL_PACK_ALIGNMENT, 1);
    if (across) gGL.ReadPixels(10, 10, 2, probes, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    else gGL.ReadPixels(10, 10, probes, 2, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    gGL.PixelStorei(GL_PACK_ALIGNMENT, 4);
    for (int c = 0; c < probes; ++c) {
        lit[c] = -1;
        for (int k = 1; k >= 0; --k) {
            const size_t at = across ? size_t(c) * 2 + size_t(k) : size_t(k) * size_t(probes) + size_t(c);
            const GLubyte* p = pixels + at * 3;
            if (p[0] || p[1] || p[2]) lit[c] = k;
        }
    }
}

// Where the driver samples a pixel along one axis (y up, or x across),
// from its low edge: twenty probes from bases a twentieth of a pixel apart
// each find the smallest white rectangle that lights a pixel; false when
// they do not agree on one place.
bool VqGLDraw::MeasureSamplePosition(bool across, int32_t w, int32_t h, float* position) {
    // The 20 probes side by side when the drawable is wide (tall) enough,
    // else one at a time in the first lane.
    const int32_t room = across ? h : w;
    const int probes = room >= 10 + kCalibrationSamples ? kCalibrationSamples : 1;
    float positions[kCalibrationSamples];
    for (int first = 0; first < kCalibrationSamples; first += probes) {
        float bases[kCalibrationSamples];
        // A larger white rectangle lights every pixel a smaller one lit, so
        // the first size that lights pixel 0 or 1 is found by halving the
        // range [low, high] rather than by trying all 500 in turn.
        int low[kCalibrationSamples], high[kCalibrationSamples], mid[kCalibrationSamples];
        int lit[kCalibrationSamples];
        for (int c = 0; c < probes; ++c) {
            bases[c] = 10.0f + float(first + c) / 20.0f;
            low[c] = 0;
            high[c] = kCalibrationHeights;
        }
        for (bool searching = true; searching;) {
            searching = false;
            for (int c = 0; c < probes; ++c) {
                mid[c] = (low[c] + high[c]) / 2;
                searching = searching || low[c] < high[c];
            }
            if (!searching) break;
            ProbeCalibration(across, bases, mid, probes, lit);
            for (int c = 0; c < probes; ++c) {
                if (low[c] >= high[c]) continue;
                if (lit[c] >= 0) {
                    high[c] = mid[c];
                } else {
                    low[c] = mid[c] + 1;
                }
            }
        }
        for (int c = 0; c < probes; ++c) {
            if (low[c] == kCalibrationHeights) return false;
        }
        ProbeCalibration(across, bases, low, probes, lit);
        for (int c = 0; c < probes; ++c) {
            if (lit[c] < 0) return false;
            positions[first + c] = bases[c] + CalibrationHeight(low[c]) - float(lit[c]) - 10.0f;
        }
    }
    float mean = 0;
    for (float c : positions) mean += c;
    mean /= kCalibrationSamples;
    float squares = 0;
    for (float c : positions) squares += (c - mean) * (c - mean);
    const float spread = std::sqrt(squares) / kCalibrationSamples;
    if (!(spread < 0.001f)) return false;
    *position = mean;
    return true;
}

bool VqGLDraw::Calibrate() {
    const VqGLPresenter* presenter = VqGLPresenter::Current();
    if (!presenter) return false;
    const int32_t w = presenter->Width(), h = presenter->Height();
    if (!CalibrationFits(w, h)) return false;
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
    float row = 0, column = 0;
    if (!MeasureSamplePosition(false, w, h, &row)) return false;
    // The rows alone still let trapezoids between them be skipped.
    const bool columns = MeasureSamplePosition(true, w, h, &column);
    UseSampleOffset(1.0f - row, columns ? column : kNoColumn);
    return true;
}

void VqGLDraw::UseSampleOffset(float h, float column) {
    calibrated_ = true;
    sampleOffset_ = h;
    sampleColumn_ = column;
    bandLow_ = sampleOffset_ - 0.005f;
    bandHigh_ = sampleOffset_ + 0.005f;
    tessellator_.SetSampleOffset(sampleOffset_, column == kNoColumn ? nullptr : &sampleColumn_);
}

namespace {

// How far the sub-pixel skipping keeps from a GL's samples. A corner
// snapped to a grid of 2^-bits pixels moves up to half a step each way;
// the margin is a whole step. The GL promises 4 bits at least, and past 8
// the margin would come near the float error of the corners.
float SnapMargin(int32_t subpixelBits) { return std::ldexp(1.0f, -std::clamp(subpixelBits, 4, 8)); }

}  // namespace

void VqGLDraw::CalibrateOnce() {
    if (calibrationAttempted_) return;
    calibrationAttempted_ = true;
    if (!calibrationEnabled) return;
    GLint subpixelBits = 0;
    gGL.GetIntegerv(GL_SUBPIXEL_BITS, &subpixelBits);
    tessellator_.snapMargin = SnapMargin(subpixelBits);
    const VqGLPresenter* presenter = VqGLPresenter::Current();
    char key[512];
    if (!presenter || !CalibrationFits(presenter->Width(), presenter->Height()) || !DriverKey(key, sizeof key)) {
        Calibrate();
        return;
    }
    // The answer depends on the driver alone, and measuring it costs many
    // round trips to the GL: what an earlier run found with the same
    // driver is taken as it stands.
    char* text = static_cast<char*>(VqMalloc(kCalibrationCacheBytes));
    if (!text) {
        Calibrate();
        return;
    }
    if (!PlatformReadCache(kCalibrationCache, text, kCalibrationCacheBytes)) text[0] = 0;
    float offset = 0, column = kNoColumn;
    const char* line = FindCacheLine(text, key);
    const int cached = line ? ParseCachedOffsets(line, offset, column) : -1;
    if (cached >= 0) {
        calibrationRecalled_ = true;
        if (cached == 1) UseSampleOffset(offset, column);
        VqFree(text);
        return;
    }
    const bool stable = Calibrate();
    // The new line first, then the other drivers' lines, the oldest dropped.
    char* out = static_cast<char*>(VqMalloc(kCalibrationCacheBytes));
    if (out) {
        uint32_t bits, columnBits;
        std::memcpy(&bits, &sampleOffset_, sizeof bits);
        std::memcpy(&columnBits, &sampleColumn_, sizeof columnBits);
        char value[32] = "-";
        if (stable && sampleColumn_ == kNoColumn) std::snprintf(value, sizeof value, "%08x -", unsigned(bits));
        else if (stable) std::snprintf(value, sizeof value, "%08x %08x", unsigned(bits), unsigned(columnBits));
        int used = std::snprintf(out, size_t(kCalibrationCacheBytes), "%s\t%s\n", key, value);
        int lines = 1;
        const size_t keyLength = std::strlen(key);
        for (const char* p = text; *p && lines < kCalibrationCacheLines;) {
            const char* end = std::strchr(p, '\n');
            if (!end) break;
            const int length = int(end - p) + 1;
            const bool same = std::strncmp(p, key, keyLength) == 0 && p[keyLength] == '\t';
            if (!same && used + length < kCalibrationCacheBytes) {
                std::memcpy(out + used, p, size_t(length));
                used += length;
                ++lines;
            }
            p = end + 1;
        }
        if (used > 0 && used < kCalibrationCacheBytes) PlatformWriteCache(kCalibrationCache, out, used);
        VqFree(out);
    }
    VqFree(text);
}

bool VqGLDraw::PrepareContext(VqGLSurface* surface) {
    if (!view_) return false;
    if (!surface) surface = view_->Surface();
    if (!view_->MakeCurrent(surface)) return false;
    CalibrateOnce();
    view_->ReleaseCurrent();
    return true;
}

// ---------------------------------------------------------------------------
// Display lists and masks

void VqGLDraw::AfterEntry() {
    if (!in3D) return;
    DrawBatch();
    if (!countingPass && !countOnly_ && !hitOnly_) LayerStep3D();
    ++layerCounter;
}

void VqGLDraw::DrawDisplayList(const VqDrawList& list, const VqMatrix& matrix, const VqCxform* cxform) {
    const int32_t count = list.DrawCount();
    for (int32_t i = list.NextDrawIndex(-1); i < count; i = list.NextDrawIndex(i)) {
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

// Masks nest through the stencil's low bits: inside n masks the content
// is drawn where the stencil holds n. A mask met there raises what it
// covers from n to n + 1 (a sample covered twice fails the test the second
// time), its content is drawn at n + 1, and the mask is drawn once more to
// lower it back. The outermost mask starts from a cleared stencil.
void VqGLDraw::DrawMasked(const VqDrawList& list, const VqDrawEntry& mask, int32_t first,
                          int32_t last, const VqMatrix& matrix, const VqCxform* cxform) {
    const bool savedIn3D = in3D;
    in3D = false;
    const bool gl = !countingPass && !countOnly_ && !hitOnly_;
    const int32_t level = maskLevel_;
    // Deeper than the stencil can count, the content stays under the
    // masks around it.
    const bool counted = level < kMaxMaskLevel;
    if (gl && counted) {
        DrawBatch();
        if (level == 0) {
            gGL.StencilMask(kMaskBits);
            gGL.ClearStencil(0);
            gGL.Clear(GL_STENCIL_BUFFER_BIT);
            gGL.Enable(GL_STENCIL_TEST);
        }
        WriteMask(mask, matrix, cxform, level, GL_INCR);
        gGL.StencilFunc(GL_EQUAL, level + 1, kMaskBits);
    }
    if (counted) maskLevel_ = level + 1;
    for (int32_t j = list.NextDrawIndex(first - 1); j <= last; j = list.NextDrawIndex(j)) {
        VqDrawEntry entry;
        if (list.DrawEntryAt(j, entry)) DrawObject(entry, matrix, cxform);
    }
    maskLevel_ = level;
    in3D = savedIn3D;
    if (!gl || !counted) return;
    DrawBatch();
    if (level == 0) {
        gGL.Disable(GL_STENCIL_TEST);
        if (depthEnabled_) gGL.DepthMask(GL_TRUE);
        return;
    }
    WriteMask(mask, matrix, cxform, level + 1, GL_DECR);
    gGL.StencilFunc(GL_EQUAL, level, kMaskBits);
}

void VqGLDraw::WriteMask(const VqDrawEntry& mask, const VqMatrix& matrix, const VqCxform* cxform,
                         int32_t from, uint32_t op) {
    if (depthEnabled_) {
        gGL.Disable(GL_DEPTH_TEST);
        gGL.DepthMask(GL_FALSE);
    }
    gGL.StencilMask(kMaskBits);
    gGL.StencilFunc(GL_EQUAL, from, kMaskBits);
    gGL.StencilOp(GL_KEEP, GL_KEEP, op);
    gGL.ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    drawingMask = true;
    DrawObject(mask, matrix, cxform);
    DrawBatch();
    drawingMask = false;
    gGL.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gGL.StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    // The masked entries share one layer of the cut view: they are tested
    // against the layers behind but write no depth (until the outermost
    // mask ends), so that they cover each other in their own order rather
    // than by the rounding of their depths.
    if (depthEnabled_) gGL.Enable(GL_DEPTH_TEST);
}

// ---------------------------------------------------------------------------
// Shapes

bool VqGLDraw::DrawShape(const VqMatrix& matrix, const VqCxform* cxform, const VqShape& shape) {
    if (hitOnly_ && !hitTestMode) return true;
    tessellator_.clip = VqClipRect{clipXMin, clipYMin, clipXMax, clipYMax};
    batchFill_ = nullptr;  // a shape rebuilt in place may reuse a fill's address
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
        } else if (!FillGroup(matrix, cxform, group, shape.EdgeCount(), &next)) {
            // The group is abandoned; the next one is still drawn.
            ok = filled = false;
            ResetBatch();
            next = VqNextEdgeGroup(group);
        }
        if (filled && !FlushTextured()) ok = filled = false;
        FlushBatch();
        if (filled) DrawStrokes(matrix, cxform, group, next);
        group = next;
    }
    tessellator_.calibrated = skipping;
    if (!ok) ++stats.shapesFailed;
    return ok;
}

// A group of a large shape is swept in bands on the workers; the others, and
// any the workers cannot take, by the tessellator alone.
bool VqGLDraw::FillGroup(const VqMatrix& matrix, const VqCxform* cxform, const VqShapeEdge* group,
                         int32_t shapeEdges, const VqShapeEdge** next) {
    if (bandedSweep && shapeEdges >= bandSweep_.minEdges) {
        bool banded = false;
        const bool ok = bandSweep_.FillGroup(tessellator_, matrix, cxform, group, next, *this, &banded);
        if (banded) {
            stats.trapezoids += bandSweep_.lastTrapezoids;
            ++stats.bandedGroups;
            return ok;
        }
    }
    const bool ok = tessellator_.FillGroup(matrix, cxform, group, next, *this);
    stats.trapezoids += tessellator_.lastTrapezoids;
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
    // which takes the same geometry; other fill types draw nothing.
    const uint8_t type = t.fill->type;
    const bool textured = VqIsTexturedFill(type);
    if (type != kFillSolid && !textured) return true;
    const int32_t nl = CurvePoints(t.left, t.top, t.bottom);
    const int32_t nr = CurvePoints(t.right, t.top, t.bottom);
    if (nl == 0 && nr == 0) ++stats.quads;
    else if (nl == 0 || nr == 0) ++stats.fans;
    else ++stats.strips;
    if (batching_) {
        const BatchJoin join = AddToBatch(matrix, cxform, t, nl, nr);
        if (join != kNotJoined) return join == kJoined;
    }
    if (textured) {
        // Consecutive trapezoids of one fill are drawn together.
        if (run_.fill != t.fill && !FlushTextured()) return false;
        run_.fill = t.fill;
        run_.matrix = matrix;
        run_.cxform = cxform;
        return AddTriangles(textured_, t, nl, nr, 0, kTexturedWords);
    }
    const VqColor color = cxform ? VqTransformColor(*cxform, t.fill->color) : t.fill->color;
    if (color.alpha != 255) batchNeedsBlending_ = true;
    if (!AddTriangles(solid_, t, nl, nr, VqWordOf(color), kSolidWords)) return false;
    if (solid_.used >= kBatchFlushWords) FlushBatch();
    return true;
}

bool VqGLDraw::WordBuffer::Reserve(int32_t extra) {
    const int64_t need = int64_t(used) + extra;
    if (need <= capacity) return true;
    const int64_t grown = std::max<int64_t>(int64_t(capacity) + capacity / 4, need);
    if (grown > INT32_MAX / int64_t(sizeof(uint32_t))) return false;
    void* p = VqRealloc(words, size_t(grown) * sizeof(uint32_t));
    if (!p) return false;
    words = static_cast<uint32_t*>(p);
    capacity = int32_t(grown);
    return true;
}

void VqGLDraw::DrawArrays(uint32_t mode, int32_t first, int32_t count) {
    gGL.DrawArrays(mode, first, count);
    ++stats.draws;
}

bool VqGLDraw::ReserveBatch(int32_t extra) { return solid_.Reserve(extra); }

void VqGLDraw::ResetBatch() {
    solid_.used = 0;
    textured_.used = 0;
    run_ = TexturedRun();
    batchNeedsBlending_ = false;
    if (!countOnly_) gGL.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void VqGLDraw::FlushBatch() {
    if (solid_.used > 0 && !countOnly_) {
        DrawBatch();
        SetTexturing(false);
        if (batchNeedsBlending_) gGL.Enable(GL_BLEND);
        gGL.InterleavedArrays(GL_C4UB_V2F, 0, solid_.words);
        DrawArrays(GL_TRIANGLES, 0, solid_.used / kSolidWords);
        if (batchNeedsBlending_) gGL.Disable(GL_BLEND);
        ++stats.batches;
        stats.blendedBatches += batchNeedsBlending_;
    }
    solid_.used = 0;
    batchNeedsBlending_ = false;
}

bool VqGLDraw::FlushTextured() {
    bool ok = true;
    if (textured_.used > 0 && run_.fill && !countOnly_)
        ok = DrawTexturedFill(textured_.words, GL_TRIANGLES, textured_.used / kTexturedWords,
                              run_.matrix, run_.cxform, *run_.fill);
    textured_.used = 0;
    run_ = TexturedRun();
    return ok;
}

// ---------------------------------------------------------------------------
// The batch: solid and gradient pieces of shape after shape in one draw.
// A software rasteriser such as llvmpipe keeps a copy of its whole fragment
// state (some 33 KB) for every draw, whatever changed, so a frame of many
// small shapes is drawn in as few draws as the stencil, strokes, bitmaps
// and colour transforms on gradients allow.

bool VqGLDraw::StartBatching() {
    batch_.used = 0;
    batchBlend_ = batchTransformed_ = false;
    batchFill_ = nullptr;
    const VqGLFragmentPrograms& f = gGLFragmentPrograms;
    if (!batchEnabled || !colourProgramEnabled || programRefused_ || !f.GenProgramsARB || !gGLTexSubImage2D)
        return false;
    return batchProgram_ || CompileBatchProgram();
}

bool VqGLDraw::MakeAtlas() {
    if (atlasTexture_) return true;
    GLint maxSide = 0;
    gGL.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    if (maxSide < VqGradientAtlas::kHeight) return false;
    const uint32_t name = NewTexture();
    if (!name) return false;
    while (gGL.GetError() != GL_NO_ERROR) {
    }
    gGL.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, VqGradientAtlas::kWidth, VqGradientAtlas::kHeight, 0, GL_RGBA,
                   GL_UNSIGNED_BYTE, nullptr);
    // Sampled as each gradient texture of its own is.
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const GLint clamp = gGLTextureClampMode ? GLint(gGLTextureClampMode) : GLint(GL_CLAMP);
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, clamp);
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, clamp);
    boundTexture_ = name;
    if (gGL.GetError() != GL_NO_ERROR) {
        QueueTextureDelete(this, name);
        return false;
    }
    atlasTexture_ = name;
    return true;
}

namespace {

// Whether a transform can leave an opaque texel translucent.
bool LowersAlpha(const VqCxform& c) { return float(c.multAlpha) / 256 + float(c.addAlpha) / 255 < 1; }

}  // namespace

VqGLDraw::BatchJoin VqGLDraw::AddToBatch(const VqMatrix& matrix, const VqCxform* cxform, const VqTrapezoid& t,
                                          int32_t nl, int32_t nr) {
    const VqFillStyle& fill = *t.fill;
    const bool gradient = fill.type != kFillSolid;
    if (gradient && !VqIsGradientFill(fill.type)) return kNotJoined;
    // The atlas clamps each ramp within its cell: a linear gradient that
    // repeats or reflects is drawn with a texture of its own.
    if (fill.type == kFillLinearGradient && fill.gradient.spread != kSpreadPad) return kNotJoined;
    uint32_t color = 0;
    if (gradient) {
        // A gradient piece's colour (flat across each triangle, so the
        // cheapest thing a rasteriser hands a program) names its cell.
        if (!fill.gradient.texture) return kJoined;  // no stops could be had: nothing to draw
        if (batchFill_ != &fill || batchMatrix_ != matrix) {
            if (!AtlasCellFor(fill)) return kNotJoined;
            ++stats.texturedFills;
            ++stats.programFills;
            stats.blendedFills += !batchOpaque_ || (cxform && LowersAlpha(*cxform));
            batchFill_ = &fill;
            batchMatrix_ = matrix;
            batchTexMatrix_ = GradientTexMatrix(matrix, fill);
        }
        // The program applies one transform to every gradient piece drawn.
        const VqCxform cx = cxform ? *cxform : VqCxform();
        if (batchTransformed_ && cx != batchCxform_) DrawBatch();
        batchCxform_ = cx;
        batchTransformed_ = true;
        if (!batchOpaque_ || LowersAlpha(cx)) batchBlend_ = true;
        const VqAtlasCell& cell = batchCell_;
        color = VqWordOf(VqColor{uint8_t(cell.x / 64), uint8_t(cell.y & 255), uint8_t(cell.y >> 8),
                                 uint8_t(cell.code)});
    } else {
        const VqColor c = cxform ? VqTransformColor(*cxform, fill.color) : fill.color;
        if (c.alpha != 255) batchBlend_ = true;
        color = VqWordOf(c);
    }
    const int32_t from = batch_.used;
    if (!AddTriangles(batch_, t, nl, nr, color, kBatchWords)) return kJoinFailed;
    if (gradient) {
        // The fill's own coordinates in texels of its cell (the program
        // adds where the cell lies); a ramp's across held at its centre.
        const float w = float(batchCell_.width), h = float(batchCell_.height);
        for (uint32_t* v = batch_.words + from; v < batch_.words + batch_.used; v += kBatchWords) {
            float s, u;
            VqTransformPoint(batchTexMatrix_, VqFloatOf(v[1]), VqFloatOf(v[2]), s, u);
            v[3] = VqWordOf(s * w);
            v[4] = VqWordOf(batchLinear_ ? 0.5f : u * h);
            v[5] = VqWordOf(1.0f);
        }
    }
    if (batch_.used >= kBatchDrawWords) DrawBatch();
    return kJoined;
}

void VqGLDraw::DrawBatch() {
    if (batch_.used == 0) return;
    const int32_t vertices = batch_.used / kBatchWords;
    batch_.used = 0;
    if (countOnly_ || !batching_) return;
    const uint32_t* w = batch_.words;
    if (batchBlend_) {
        gGL.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gGL.Enable(GL_BLEND);
    }
    if (!batchTransformed_) {
        // Solid pieces alone: the program's texturing would only cost, and
        // the driver reads half as much once their colour and place are
        // packed together.
        SetTexturing(false);
        uint32_t* packed = batch_.words;
        for (int32_t i = 0; i < vertices; ++i, packed += kSolidWords) {
            const uint32_t* v = w + size_t(i) * kBatchWords;
            packed[0] = v[0], packed[1] = v[1], packed[2] = v[2];
        }
        gGL.InterleavedArrays(GL_C4UB_V2F, 0, w);
        DrawArrays(GL_TRIANGLES, 0, vertices);
    } else {
        DrawGradientBatch(vertices);
    }
    if (batchBlend_) gGL.Disable(GL_BLEND);
    ++stats.batches;
    stats.blendedBatches += batchBlend_;
    batchBlend_ = batchTransformed_ = false;
}

void VqGLDraw::SetTexturing(bool on) {
    if (texturing_ == on) return;
    if (on) gGL.Enable(GL_TEXTURE_2D);
    else gGL.Disable(GL_TEXTURE_2D);
    texturing_ = on;
}

namespace {

// Appends one vertex: solid ones as colour, x, y (GL_C4UB_V2F); textured
// ones as s, t, x, y, z (GL_T2F_V3F), s and t filled in when drawn; batch
// ones as a solid one and zeros, which the batch fills in for gradients.
void PutVertex(uint32_t*& out, int32_t words, uint32_t color, Point p) {
    if (words != 5) {
        *out++ = color;
        *out++ = VqWordOf(p.x);
        *out++ = VqWordOf(p.y);
        for (int32_t i = 3; i < words; ++i) *out++ = 0;
        return;
    }
    *out++ = 0;
    *out++ = 0;
    *out++ = VqWordOf(p.x);
    *out++ = VqWordOf(p.y);
    *out++ = 0;
}

}  // namespace

// A trapezoid as triangles between its two sides, each side drawn through
// its own points (a curved side's depend on that side alone), so that the
// trapezoids on either side of a shared curve meet without gap or overlap.
bool VqGLDraw::AddTriangles(WordBuffer& buffer, const VqTrapezoid& t, int32_t nl, int32_t nr,
                            uint32_t color, int32_t words) {
    const int32_t triangles = nl + nr + 2;
    if (!buffer.Reserve(triangles * 3 * words)) return false;
    const float top = t.top, bottom = t.bottom;
    auto left = [&](int32_t i) {
        return i == 0 ? Point{t.left.xTop, top}
               : i == nl + 1 ? Point{t.left.xBottom, bottom}
                             : SideAt(t.left, top, bottom, float(i) / float(nl + 1));
    };
    auto right = [&](int32_t j) {
        return j == 0 ? Point{t.right.xTop, top}
               : j == nr + 1 ? Point{t.right.xBottom, bottom}
                             : SideAt(t.right, top, bottom, float(j) / float(nr + 1));
    };
    uint32_t* out = buffer.words + buffer.used;
    // Both sides run downwards: advance along the one whose next point is
    // higher, so the triangles stay between the sides.
    int32_t i = 0, j = 0;
    Point l = left(0), r = right(0);
    while (i <= nl || j <= nr) {
        Point nextL = i <= nl ? left(i + 1) : l;
        Point nextR = j <= nr ? right(j + 1) : r;
        const bool stepLeft = j > nr || (i <= nl && nextL.y <= nextR.y);
        PutVertex(out, words, color, l);
        PutVertex(out, words, color, r);
        if (stepLeft) {
            PutVertex(out, words, color, nextL);
            l = nextL;
            ++i;
        } else {
            PutVertex(out, words, color, nextR);
            r = nextR;
            ++j;
        }
    }
    buffer.used += triangles * 3 * words;
    return true;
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
