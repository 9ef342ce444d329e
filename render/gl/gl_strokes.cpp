// The stroke drawer of the OpenGL backend: the line styles of an edge group
// as GL lines after its fills, the fill edges again as thin lines when
// smoothing is on, and every edge in the outline view modes.
#include <cmath>
#include <cstring>

#include "platform/gl.h"
#include "render/gl/gl_words.h"
#include "render/draw_scene.h"
#include "render/gl/gl_draw.h"
#include "graphics/shape_edges.h"
#include "swf/shape.h"

namespace {

VqColor Through(const VqCxform* cxform, VqColor c) { return cxform ? VqTransformColor(*cxform, c) : c; }

// The solid fill beside an edge (fill1 first); false when there is none.
bool FillColor(const VqShapeEdge& e, VqColor& color) {
    const VqFillStyle* fill = e.fill1 ? e.fill1 : e.fill0;
    if (!fill || fill->type != kFillSolid) return false;
    color = fill->color;
    return true;
}

// Whether the points all lie beyond one side of the clip rectangle.
bool Outside(const VqClipRect& clip, const float* xs, const float* ys, int n) {
    bool left = true, right = true, above = true, below = true;
    for (int i = 0; i < n; ++i) {
        left = left && xs[i] < clip.xMin;
        right = right && xs[i] >= clip.xMax;
        above = above && ys[i] < clip.yMin;
        below = below && ys[i] >= clip.yMax;
    }
    return left || right || above || below;
}

}  // namespace

bool VqGLDraw::AppendLine(float x0, float y0, float x1, float y1, uint32_t color) {
    if (!ReserveBatch(6)) return false;
    uint32_t* out = batch_ + batchUsed_;
    *out++ = color;
    *out++ = VqWordOf(x0);
    *out++ = VqWordOf(y0);
    *out++ = color;
    *out++ = VqWordOf(x1);
    *out++ = VqWordOf(y1);
    batchUsed_ += 6;
    return true;
}

// A quadratic (x0, y0, cx, cy, x1, y1) as lines: a piece whose ends are
// close and whose control point lies near its chord is its chord; others
// are halved, at most twice, and a piece left at the last depth becomes
// the three lines of its control polygon's midpoints.
bool VqGLDraw::AppendCurve(const float p[6], uint32_t color) {
    struct Piece {
        float x0, y0, x1, y1, x2, y2;
        int depth;
    };
    Piece stack[4];
    int top = 0;
    stack[top++] = {p[0], p[1], p[2], p[3], p[4], p[5], 2};
    while (top > 0) {
        const Piece c = stack[--top];
        const float dx = c.x2 - c.x0, dy = c.y2 - c.y0;
        const float cross = dx * (c.y1 - c.y0) - dy * (c.x1 - c.x0);
        if (std::fabs(dx) + std::fabs(dy) < 4 && std::fabs(cross) < 4) {
            if (!AppendLine(c.x0, c.y0, c.x2, c.y2, color)) return false;
            continue;
        }
        const float ax = (c.x0 + c.x1) / 2, ay = (c.y0 + c.y1) / 2;
        const float bx = (c.x1 + c.x2) / 2, by = (c.y1 + c.y2) / 2;
        if (c.depth > 0) {
            const float mx = (ax + bx) / 2, my = (ay + by) / 2;
            // The second half goes under the first, so lines run in order.
            stack[top++] = {mx, my, bx, by, c.x2, c.y2, c.depth - 1};
            stack[top++] = {c.x0, c.y0, ax, ay, mx, my, c.depth - 1};
            continue;
        }
        const float xs[4] = {c.x0, ax, bx, c.x2}, ys[4] = {c.y0, ay, by, c.y2};
        for (int i = 0; i < 3; ++i) {
            if (xs[i] == xs[i + 1] && ys[i] == ys[i + 1]) continue;
            if (!AppendLine(xs[i], ys[i], xs[i + 1], ys[i + 1], color)) return false;
        }
    }
    return true;
}

void VqGLDraw::DrawLines(bool blend) {
    if (batchUsed_ > 0) {
        if (blend) gGL.Enable(GL_BLEND);
        gGL.InterleavedArrays(GL_C4UB_V2F, 0, batch_);
        gGL.DrawArrays(GL_LINES, 0, batchUsed_ / 3);
        if (blend) gGL.Disable(GL_BLEND);
        stats.strokeLines += batchUsed_ / 6;
    }
    batchUsed_ = 0;
    batchNeedsBlending_ = false;
}

void VqGLDraw::DrawStrokes(const VqMatrix& matrix, const VqCxform* cxform, const VqShapeEdge* first,
                           const VqShapeEdge* stop) {
    if (drawingMask || hitTestMode || countOnly_) return;
    const bool smooth = scene_ ? scene_->HighQuality() : true;
    const bool blackAndWhiteOutline = outline && blackAndWhite;
    if (smooth) {
        gGL.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gGL.Enable(GL_BLEND);
        gGL.Enable(GL_LINE_SMOOTH);
    }
    const float outlineWidth = outline && !blackAndWhite ? 1.5f : 1.0f;
    float width = outlineWidth;
    gGL.LineWidth(width);
    batchUsed_ = 0;
    batchNeedsBlending_ = false;
    // A translucent line blends even without smoothing.
    auto flush = [&] { DrawLines(!smooth && batchNeedsBlending_); };

    const VqLineStyle* run = nullptr;  // the style whose colour and width are at hand
    VqColor runColor;
    float runWidth = 0;
    const float scale = (std::fabs(matrix.scaleX) + std::fabs(matrix.scaleY)) / 2;
    bool ok = true;
    for (const VqShapeEdge* e = first; e && e != stop && ok; e = e->next) {
        const VqLineStyle* line = e->line && e->line->width > 0 ? e->line : nullptr;
        if (!line && !smooth && !outline) continue;
        float p[6];
        VqTransformPoint(matrix, float(e->x0), float(e->y0), p[0], p[1]);
        VqTransformPoint(matrix, float(e->x1), float(e->y1), p[4], p[5]);
        if (p[0] == p[4] && p[1] == p[5]) continue;

        VqColor color;
        float w = outlineWidth;
        if (blackAndWhiteOutline) {
            color = VqColor{0, 0, 0, 255};
        } else if (outline) {
            if (line) {
                color = Through(cxform, line->color);
            } else {
                if (FillColor(*e, color)) color = Through(cxform, color);
                else color = VqColor{0, 0, 0, 255};
                color.alpha = AlphaTable()[color.alpha];
            }
        } else if (line) {
            if (line != run) {
                run = line;
                runColor = Through(cxform, line->color);
                runWidth = scale * float(line->width);
            }
            color = runColor;
            w = runWidth;
        } else {
            // A fill edge, smoothed by a thin line in its fill's colour.
            if (!FillColor(*e, color)) continue;
            color = Through(cxform, color);
            color.alpha = AlphaTable()[color.alpha];
            w = 0.5f;
        }
        if (w != width) {
            flush();
            width = w;
            gGL.LineWidth(width);
        }
        if (color.alpha != 255) batchNeedsBlending_ = true;
        const uint32_t c = VqWordOf(color);
        if (e->straight) {
            const float xs[2] = {p[0], p[4]}, ys[2] = {p[1], p[5]};
            if (!Outside(tessellator_.clip, xs, ys, 2)) ok = AppendLine(p[0], p[1], p[4], p[5], c);
            continue;
        }
        VqTransformPoint(matrix, float(e->cx), float(e->cy), p[2], p[3]);
        const float xs[3] = {p[0], p[2], p[4]}, ys[3] = {p[1], p[3], p[5]};
        if (Outside(tessellator_.clip, xs, ys, 3)) continue;
        const float curve[6] = {p[0], p[1], p[2], p[3], p[4], p[5]};
        ok = AppendCurve(curve, c);
    }
    if (ok) {
        flush();
    } else {
        // Out of memory: the group's strokes end here, undrawn.
        batchUsed_ = 0;
        batchNeedsBlending_ = false;
    }
    if (smooth) {
        gGL.Disable(GL_LINE_SMOOTH);
        gGL.Disable(GL_BLEND);
    }
    if (width != 1.0f) gGL.LineWidth(1.0f);
}
