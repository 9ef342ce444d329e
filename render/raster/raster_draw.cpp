/*
 * Draws a scene's display list through cairo into a 32-bit ARGB pixel buffer, which is either
 * allocated here or lent by the caller. SetSize and SetTarget both end in MakeTarget, and one of
 * them must have succeeded before RenderFrame paints anything. A frame refreshes the stage size,
 * settles on the whole target or only the changed area, clips to it, paints the background and
 * walks the display list, with masked runs composed in separate layers. The clip bounds, the
 * drawingMask and hitOnly_ flags and the cairo context in state_ are shared by the whole walk.
 */
#include "render/raster/raster_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/memory.h"
#include "render/draw_scene.h"
#include "render/raster/raster_state.h"
#include "swf/character.h"
#include "swf/shape.h"

VqRasterDraw::VqRasterDraw(VqPlayer* player, VqDrawScene* scene) : VqDraw(player, scene), scene_(scene) {
    TakeStage();
}

// Measures the stage in 64 bits, so that bounds far apart cannot overflow before the clamp. A
// stage whose xMax lies below its xMin gets width 0, which RootMatrix turns into a zero scale.
void VqRasterDraw::TakeStage() {
    if (!scene_) return;
    const VqRect stage = scene_->Stage();
    stageWidth = int32_t(std::clamp<int64_t>(int64_t(stage.xMax) - stage.xMin, 0, INT32_MAX));
    stageHeight = int32_t(std::clamp<int64_t>(int64_t(stage.yMax) - stage.yMin, 0, INT32_MAX));
}

// The target goes first, because DropTarget reaches the cairo objects through state_.
VqRasterDraw::~VqRasterDraw() {
    DropTarget();
    delete state_;
}

void VqRasterDraw::DeleteTextures() {
    if (state_) state_->ClearBitmaps();
}

// ---------------------------------------------------------------------------
// The target

void VqRasterDraw::DropTarget() {
    // The context and surface are destroyed before the pixels are freed, since the surface refers
    // to that memory without owning it. Everything is nulled, so a second call does nothing;
    // state_ itself is kept for the next target.
    if (state_) {
        if (state_->cr) cairo_destroy(state_->cr);
        if (state_->surface) cairo_surface_destroy(state_->surface);
        state_->cr = nullptr;
        state_->surface = nullptr;
    }
    if (ownsPixels_) VqFree(pixels_);
    pixels_ = nullptr;
    ownsPixels_ = false;
    width_ = height_ = stride_ = 0;
}

// Replaces the target. With own set, the buffer belongs to this object from the call on, and is
// freed here on failure too, so the caller must not free it again. A failure leaves no target at
// all.
bool VqRasterDraw::MakeTarget(uint32_t* pixels, int32_t width, int32_t height, int32_t stride, bool own) {
    DropTarget();
    // The new buffer holds nothing of the last frame, so a partial redraw would leave the rest of
    // it unpainted.
    fullRedraw = true;
    if (!state_) state_ = new (std::nothrow) VqRasterState;
    if (!state_) {
        if (own) VqFree(pixels);
        return false;
    }
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(pixels), CAIRO_FORMAT_ARGB32, width, height, stride);
    // Cairo reports failure through an object in an error state rather than a null pointer, hence
    // the status tests here and on the context.
    cairo_t* cr = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS ? cairo_create(surface) : nullptr;
    if (!cr || cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        if (cr) cairo_destroy(cr);
        cairo_surface_destroy(surface);
        if (own) VqFree(pixels);
        return false;
    }
    state_->surface = surface;
    state_->cr = cr;
    pixels_ = pixels;
    ownsPixels_ = own;
    width_ = width;
    height_ = height;
    stride_ = stride;
    return true;
}

bool VqRasterDraw::SetSize(int32_t width, int32_t height) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        DropTarget();
        return false;
    }
    const int32_t stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    if (stride <= 0) return false;
    const size_t bytes = size_t(stride) * size_t(height);
    auto* pixels = static_cast<uint32_t*>(VqMalloc(bytes));
    if (!pixels) {
        DropTarget();
        return false;
    }
    std::memset(pixels, 0, bytes);
    return MakeTarget(pixels, width, height, stride, true);
}

// Borrows the caller's buffer, which must stay alive until the target is replaced or this object
// is destroyed. The stride is in bytes and must hold whole pixels: a width of 10 needs at least
// 40.
bool VqRasterDraw::SetTarget(uint32_t* pixels, int32_t width, int32_t height, int32_t stride) {
    if (!pixels || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
        stride % 4 != 0 || int64_t(stride) < int64_t(width) * 4) {
        DropTarget();
        return false;
    }
    return MakeTarget(pixels, width, height, stride, false);
}

// Writes rows of width_ * 4 bytes with no padding, whatever the target's stride, so rgba must have
// room for width_ * height_ * 4 bytes.
bool VqRasterDraw::ReadRgba(uint8_t* rgba) const {
    if (!pixels_ || !rgba) return false;
    for (int32_t y = 0; y < height_; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels_) +
                                                            int64_t(y) * stride_);
        uint8_t* out = rgba + int64_t(y) * width_ * 4;
        for (int32_t x = 0; x < width_; ++x) {
            const uint32_t p = row[x];
            const uint32_t a = p >> 24;
            uint32_t c[3] = {(p >> 16) & 255, (p >> 8) & 255, p & 255};
            // Cairo stores colours multiplied by alpha; this divides it out, rounding to nearest.
            // With a = 128 and v = 64 the result is (16320 + 64) / 128 = 128. Alpha 0 is left out
            // to avoid dividing by zero, and the minimum catches a colour greater than its alpha.
            if (a != 255 && a != 0)
                for (uint32_t& v : c) v = std::min<uint32_t>(255, (v * 255 + a / 2) / a);
            out[4 * x] = uint8_t(c[0]);
            out[4 * x + 1] = uint8_t(c[1]);
            out[4 * x + 2] = uint8_t(c[2]);
            out[4 * x + 3] = uint8_t(a);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// The frame

VqMatrix VqRasterDraw::RootMatrix() const {
    // The axes scale independently, so the stage is stretched to the target: 11000 units across
    // 550 pixels give 0.05.
    VqMatrix m;
    m.scaleX = stageWidth > 0 ? float(width_) / float(stageWidth) : 0;
    m.scaleY = stageHeight > 0 ? float(height_) / float(stageHeight) : 0;
    return m;
}

// Sets the clip to the changed area in whole pixels. False means that nothing on the target needs
// painting.
bool VqRasterDraw::SetUpPartialRedraw(const VqMatrix& root) {
    const VqDrawBox changed = scene_->TakeChangedArea();
    if (changed.empty) return false;
    const VqDrawBox area = VqTransformBox(root, changed);
    // Written as negated comparisons so that NaN bounds are refused as well.
    if (area.empty || !(area.xMax >= area.xMin) || !(area.yMax >= area.yMin)) return false;
    // Anti-aliased edges reach a pixel beyond a shape's bounds; the margin
    // also covers the rounding of the bounds to pixels.
    constexpr float kMargin = 3;
    const float w = float(width_), h = float(height_);
    // An area from 10.4 to 20.2 becomes 7 to 24. One wholly off the target has both ends clamped
    // to the same edge, and the last test then rejects it.
    clipXMin = std::floor(std::clamp(area.xMin - kMargin, 0.0f, w));
    clipYMin = std::floor(std::clamp(area.yMin - kMargin, 0.0f, h));
    clipXMax = std::ceil(std::clamp(area.xMax + kMargin, 0.0f, w));
    clipYMax = std::ceil(std::clamp(area.yMax + kMargin, 0.0f, h));
    return clipXMax > clipXMin && clipYMax > clipYMin;
}

void VqRasterDraw::RenderFrame(VqGLSurface*, int32_t x, int32_t y, bool forceFull) {
    stats = VqRasterFrameStats();
    if (!state_ || !state_->cr) return;
    BeginFrame(x, y, width_, height_);
    const VqDrawList* root = scene_ ? scene_->RootList() : nullptr;
    if (!root) return;
    // The movie may have been loaded, or replaced, since the last frame.
    const int32_t oldWidth = stageWidth, oldHeight = stageHeight;
    TakeStage();
    // A different stage size changes the root scale and so moves everything, not just the changed
    // area.
    if (stageWidth != oldWidth || stageHeight != oldHeight) fullRedraw = true;
    const VqMatrix rootMatrix = RootMatrix();
    cairo_t* cr = state_->cr;

    const bool partial = !fullRedraw && !forceFull;
    stats.partial = partial;
    if (partial) {
        if (!SetUpPartialRedraw(rootMatrix)) {
            // Nothing changed on the screen, but the mouse may have moved
            // onto or stayed over a button.
            if (mouseInside) {
                // hitOnly_ makes the walk go over the entries without painting, so DrawMasked
                // builds no layers.
                hitOnly_ = true;
                DrawDisplayList(*root, rootMatrix, nullptr);
                hitOnly_ = false;
            }
            return;
        }
    } else {
        // The whole target is repainted, so the pending area is taken and its value ignored.
        scene_->TakeChangedArea();
        clipXMin = 0, clipYMin = 0, clipXMax = float(width_), clipYMax = float(height_);
    }

    // Low quality draws as the movie's own low setting does: edges and
    // pictures unsmoothed.
    const bool smooth = scene_->HighQuality();
    state_->smoothBitmaps = smooth;
    cairo_set_antialias(cr, smooth ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_save(cr);
    if (partial) {
        cairo_rectangle(cr, clipXMin, clipYMin, clipXMax - clipXMin, clipYMax - clipYMin);
        cairo_clip(cr);
    }
    VqColor background = scene_->Background();
    if (outline && blackAndWhite) background = VqColor{255, 255, 255, 255};
    // SOURCE replaces the old pixels, alpha included; with OVER a translucent background would let
    // the last frame show through.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, background.red / 255.0, background.green / 255.0, background.blue / 255.0,
                          background.alpha / 255.0);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    state_->maskDepth = 0;
    DrawDisplayList(*root, rootMatrix, nullptr);
    cairo_restore(cr);
    // Cairo must finish its pending drawing before the pixels are read directly, as ReadRgba does.
    cairo_surface_flush(state_->surface);

    stats.drew = true;
    stats.areaX = int32_t(clipXMin);
    stats.areaY = int32_t(clipYMin);
    stats.areaWidth = int32_t(clipXMax - clipXMin);
    stats.areaHeight = int32_t(clipYMax - clipYMin);
    fullRedraw = false;
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        // A context that failed (out of memory in a mask, say) stays failed:
        // it is made again, and the next frame is drawn in full.
        ++stats.shapesFailed;
        cairo_destroy(cr);
        state_->cr = cairo_create(state_->surface);
        fullRedraw = true;
    }
}

// ---------------------------------------------------------------------------
// Display lists and masks

void VqRasterDraw::DrawDisplayList(const VqDrawList& list, const VqMatrix& matrix, const VqCxform* cxform) {
    const int32_t count = list.DrawCount();
    for (int32_t i = list.NextDrawIndex(-1); i < count; i = list.NextDrawIndex(i)) {
        VqDrawEntry entry;
        if (!list.DrawEntryAt(i, entry)) continue;
        if (entry.clipDepth == 0) {
            DrawObject(entry, matrix, cxform);
            continue;
        }
        // A mask inside the content of a mask being drawn is no mask: its
        // masked entries are drawn later as ordinary ones.
        if (drawingMask) continue;
        // For a mask at index 3 with clipDepth 7 in a list of 6, last is 5: entries 4 and 5 are
        // drawn masked and the walk resumes after 5.
        const int32_t last = std::min(int32_t(entry.clipDepth), count - 1);
        DrawMasked(list, entry, i + 1, last, matrix, cxform);
        // A clipDepth below the mask's own index must not move the walk backwards, or it would
        // meet the same mask again without end.
        i = std::max(i, last);
    }
}

// Draws entries first to last, inclusive, through the coverage of the mask entry. The mask goes
// into one layer and the entries into another, and the second is then painted through the first.
void VqRasterDraw::DrawMasked(const VqDrawList& list, const VqDrawEntry& mask, int32_t first,
                              int32_t last, const VqMatrix& matrix, const VqCxform* cxform) {
    auto drawEntries = [&] {
        for (int32_t j = list.NextDrawIndex(first - 1); j <= last; j = list.NextDrawIndex(j)) {
            VqDrawEntry entry;
            if (list.DrawEntryAt(j, entry)) DrawObject(entry, matrix, cxform);
        }
    };
    // Hit tests and walks that draw nothing need no coverage: the mask is
    // walked as the entries are.
    const bool painting = !hitTestMode && !hitOnly_ && !countingPass;
    if (!painting) {
        drawingMask = true;
        DrawObject(mask, matrix, cxform);
        drawingMask = false;
        drawEntries();
        return;
    }
    // Each level of masks holds two layers the size of the clip; past a few
    // levels the inner masks are ignored rather than the memory spent.
    if (state_->maskDepth >= kMaxMaskDepth) {
        drawEntries();
        return;
    }
    cairo_t* cr = state_->cr;
    cairo_save(cr);
    // The layers need cover no more than the mask's own bounds, where the
    // walk knows them.
    const int32_t kind = mask.character ? mask.character->kind : -1;
    const VqShape* maskShape = kind == kCharShape   ? static_cast<const VqShape*>(mask.character)
                               : kind == kCharMorph ? mask.morphShape
                                                    : nullptr;
    // Without a known shape the layers span the current clip. With one, bounds of 10.5 to 20.5
    // widen to 8 to 23, held within the frame's clip; a mask wholly outside that clip leaves
    // nothing to draw.
    if (maskShape) {
        const VqDrawBox box =
            VqTransformBox(VqConcatMatrix(matrix, mask.matrix), VqDrawBox::FromRect(maskShape->bounds));
        if (box.empty) {
            cairo_restore(cr);
            return;  // an empty mask shows nothing
        }
        const double x0 = std::floor(std::clamp(box.xMin - 2, clipXMin, clipXMax));
        const double y0 = std::floor(std::clamp(box.yMin - 2, clipYMin, clipYMax));
        const double x1 = std::ceil(std::clamp(box.xMax + 2, clipXMin, clipXMax));
        const double y1 = std::ceil(std::clamp(box.yMax + 2, clipYMin, clipYMax));
        if (!(x1 > x0 && y1 > y0)) {
            cairo_restore(cr);
            return;
        }
        cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
        cairo_clip(cr);
    }
    ++state_->maskDepth;
    // Only alpha is kept, so the mask's colours have no effect on the result.
    cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
    drawingMask = true;
    DrawObject(mask, matrix, cxform);
    drawingMask = false;
    cairo_pattern_t* coverage = cairo_pop_group(cr);
    // The entries are blended with one another first and the coverage is applied once to the
    // outcome. Masking each entry separately would let lower entries show through upper ones along
    // soft mask edges.
    cairo_push_group(cr);
    drawEntries();
    cairo_pop_group_to_source(cr);
    cairo_mask(cr, coverage);
    cairo_pattern_destroy(coverage);
    --state_->maskDepth;
    // Undoes the mask's clip and also the source, which still refers to the entries' layer.
    cairo_restore(cr);
}
