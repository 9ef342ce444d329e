// The stroke drawer of the OpenGL backend: the line styles of an edge group
// as GL lines after its fills, the fill edges again as thin lines when
// smoothing is on, and every edge in the outline view modes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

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
    uint32_t* out = solid_.words + solid_.used;
    *out++ = color;
    *out++ = VqWordOf(x0);
    *out++ = VqWordOf(y0);
    *out++ = color;
    *out++ = VqWordOf(x1);
    *out++ = VqWordOf(y1);
    solid_.used += 6;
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
    if (solid_.used > 0) {
        if (blend) gGL.Enable(GL_BLEND);
        gGL.InterleavedArrays(GL_C4UB_V2F, 0, solid_.words);
        DrawArrays(GL_LINES, 0, solid_.used / 3);
        if (blend) gGL.Disable(GL_BLEND);
        stats.strokeLines += solid_.used / 6;
    }
    solid_.used = 0;
    batchNeedsBlending_ = false;
}

void VqGLDraw::DrawStrokes(const VqMatrix& matrix, const VqCxform* cxform, const VqShapeEdge* first,
                           const VqShapeEdge* stop) {
    if (drawingMask || hitTestMode || countOnly_) return;
    // Multisampling smooths every edge; without it high quality smooths
    // fill edges with thin lines and strokes with GL's line smoothing.
    const bool smooth = (scene_ ? scene_->HighQuality() : true) && !multisampled_;
    bool stroked = outline || smooth;
    for (const VqShapeEdge* e = first; e && e != stop && !stroked; e = e->next) stroked = e->line != nullptr;
    if (!stroked) return;  // no line to draw: the fills' batch goes on
    DrawBatch();
    SetTexturing(false);
    const bool blackAndWhiteOutline = outline && blackAndWhite;
    if (smooth) {
        gGL.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gGL.Enable(GL_BLEND);
        gGL.Enable(GL_LINE_SMOOTH);
    }
    const float outlineWidth = outline && !blackAndWhite ? 1.5f : 1.0f;
    float width = outlineWidth;
    gGL.LineWidth(width);
    solid_.used = 0;
    batchNeedsBlending_ = false;
    // A translucent line blends even without smoothing.
    auto flush = [&] { DrawLines(!smooth && batchNeedsBlending_); };

    const VqLineStyle* run = nullptr;  // the style whose colour and width are at hand
    VqColor runColor;
    float runWidth = 0;
    const float scale = (std::fabs(matrix.scaleX) + std::fabs(matrix.scaleY)) / 2;
    bool ok = true;
    for (const VqShapeEdge* e = first; e && e != stop && ok; e = e->next) {
        // Outside the outline views, line styles are stroked as outlines
        // below; this loop draws only the smoothing lines of fill edges.
        if (!outline && e->line) continue;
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
        solid_.used = 0;
        batchNeedsBlending_ = false;
    }
    if (smooth) {
        gGL.Disable(GL_LINE_SMOOTH);
        gGL.Disable(GL_BLEND);
    }
    if (width != 1.0f) gGL.LineWidth(1.0f);
    if (!outline) StrokeEdges(matrix, cxform, first, stop);
}

// ---------------------------------------------------------------------------
// Strokes as filled outlines

// How one line style is widened: a circle of `radius` in stroke space,
// which is the shape's own space (so that the matrix scales and shears the
// pen as it does the shape) or, for hairlines, window pixels.
struct VqGLDraw::StrokePen {
    VqMatrix toScreen;
    float radius = 0;
    float screenRadius = 0;  // the pen's largest extent on the screen
    int32_t discSegments = 8;
    bool hairline = false;
    bool screenSpace = false;  // stroked in window pixels: hairlines, and strokes that do not scale
    // The line style's caps (the start cap stands for both ends) and joins;
    // hairlines are round.
    uint8_t cap = kCapRound;
    uint8_t join = kJoinRound;
    float miterLimit = 3;
    bool closes = true;  // a run ending where it began is joined there
    bool RoundEnds() const { return cap == kCapRound && join == kJoinRound; }
};

namespace {

constexpr float kFlatness = 0.2f;  // pixels a flattened curve may stray

// The larger singular value of the matrix's linear part: how far a unit
// step can reach on the screen.
float LargestScale(const VqMatrix& m) {
    const float a = m.scaleX, b = m.rotateSkew1, c = m.rotateSkew0, d = m.scaleY;
    const float s1 = a * a + b * b + c * c + d * d;
    const float det = a * d - b * c;
    const float s2 = std::sqrt(std::max(0.0f, s1 * s1 - 4 * det * det));
    return std::sqrt((s1 + s2) / 2);
}

}  // namespace

VqGLDraw::StrokePen VqGLDraw::MakePen(const VqMatrix& matrix, const VqLineStyle& line) {
    StrokePen pen;
    const float scale = LargestScale(matrix);
    const float width = float(line.width) * scale;
    // A width kept from scaling one way takes the scale of the other, both
    // ways 20 twips a pixel: a round pen in window pixels.
    const float xScale = std::hypot(matrix.scaleX, matrix.rotateSkew0);
    const float yScale = std::hypot(matrix.rotateSkew1, matrix.scaleY);
    const float unscaled = line.noHScale && line.noVScale ? float(line.width) / 20
                           : line.noHScale                ? float(line.width) * yScale
                           : line.noVScale                ? float(line.width) * xScale
                                                          : -1.0f;
    if (unscaled >= 1 && std::isfinite(unscaled)) {
        pen.toScreen = VqMatrix();
        pen.radius = pen.screenRadius = unscaled / 2;
        pen.screenSpace = true;
    } else if (unscaled < 0 && line.width > 0 && width >= 1 && std::isfinite(width)) {
        pen.toScreen = matrix;
        pen.radius = float(line.width) / 2;
        pen.screenRadius = width / 2;
    } else {
        // Hairlines, and strokes thinner than a pixel, are one pixel wide
        // at any scale.
        pen.toScreen = VqMatrix();
        pen.radius = pen.screenRadius = 0.5f;
        pen.hairline = pen.screenSpace = true;
    }
    if (!pen.hairline) {
        pen.cap = line.startCap;
        pen.join = line.join;
        pen.miterLimit = line.miterLimit;
        pen.closes = !line.noClose;
    }
    // Enough segments that the disc strays at most kFlatness from a circle.
    const float r = pen.screenRadius;
    const float step = r > kFlatness ? 2 * std::acos(1 - kFlatness / r) : 3.2f;
    pen.discSegments = std::clamp(int32_t(std::ceil(2 * float(M_PI) / step)), 8, 128);
    return pen;
}

bool VqGLDraw::AppendStrokeTriangle(const StrokePen& pen, const float* a, const float* b, const float* c,
                                    uint32_t color) {
    if (!solid_.Reserve(3 * kSolidWords)) return false;
    uint32_t* out = solid_.words + solid_.used;
    for (const float* p : {a, b, c}) {
        float x, y;
        VqTransformPoint(pen.toScreen, p[0], p[1], x, y);
        *out++ = color;
        *out++ = VqWordOf(x);
        *out++ = VqWordOf(y);
    }
    solid_.used += 3 * kSolidWords;
    return true;
}

// A round cap or join: the pen's disc around the point.
bool VqGLDraw::AppendDisc(const StrokePen& pen, float x, float y, uint32_t color) {
    const int32_t n = pen.discSegments;
    const float centre[2] = {x, y};
    float previous[2] = {x + pen.radius, y};
    for (int32_t i = 1; i <= n; ++i) {
        const float a = 2 * float(M_PI) * float(i) / float(n);
        const float next[2] = {x + pen.radius * std::cos(a), y + pen.radius * std::sin(a)};
        if (!AppendStrokeTriangle(pen, centre, previous, next, color)) return false;
        previous[0] = next[0];
        previous[1] = next[1];
    }
    return true;
}

// The pen swept along a straight piece, without its ends.
bool VqGLDraw::AppendSegment(const StrokePen& pen, const float* a, const float* b, uint32_t color) {
    const float dx = b[0] - a[0], dy = b[1] - a[1];
    const float length = std::sqrt(dx * dx + dy * dy);
    if (!(length > 0)) return true;
    const float nx = -dy / length * pen.radius, ny = dx / length * pen.radius;
    const float p0[2] = {a[0] + nx, a[1] + ny}, p1[2] = {b[0] + nx, b[1] + ny};
    const float p2[2] = {b[0] - nx, b[1] - ny}, p3[2] = {a[0] - nx, a[1] - ny};
    return AppendStrokeTriangle(pen, p0, p1, p2, color) && AppendStrokeTriangle(pen, p0, p2, p3, color);
}

namespace {

// The direction of an edge at its start and at its end, in stroke space
// (p: start, control, end; a straight edge's control is its end).
void EdgeDirections(const float* p, float start[2], float end[2]) {
    start[0] = p[2] - p[0], start[1] = p[3] - p[1];
    if (start[0] == 0 && start[1] == 0) start[0] = p[4] - p[0], start[1] = p[5] - p[1];
    end[0] = p[4] - p[2], end[1] = p[5] - p[3];
    if (end[0] == 0 && end[1] == 0) end[0] = p[4] - p[0], end[1] = p[5] - p[1];
}

}  // namespace

// A cap at point a of a run whose stroke leaves in direction d (pointing
// out of the stroke): nothing, the pen's disc, or a half square.
bool VqGLDraw::AppendCap(const StrokePen& pen, const float* a, const float* d, uint32_t color) {
    if (pen.cap == kCapRound) return AppendDisc(pen, a[0], a[1], color);
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    if (pen.cap != kCapSquare || !(length > 0)) return true;
    const float b[2] = {a[0] + d[0] / length * pen.radius, a[1] + d[1] / length * pen.radius};
    return AppendSegment(pen, a, b, color);
}

// A bevel or miter join at b between a piece arriving in direction d1 and
// one leaving in d2: the triangle across the outer gap, and with a miter
// the point where the outer edges meet, unless it reaches past the limit
// (in widths beyond the corner), where it is bevelled.
bool VqGLDraw::AppendJoin(const StrokePen& pen, const float* b, const float* d1, const float* d2, uint32_t color) {
    if (pen.join == kJoinRound) return AppendDisc(pen, b[0], b[1], color);
    const float l1 = std::sqrt(d1[0] * d1[0] + d1[1] * d1[1]), l2 = std::sqrt(d2[0] * d2[0] + d2[1] * d2[1]);
    if (!(l1 > 0) || !(l2 > 0)) return true;
    const float cross = d1[0] * d2[1] - d1[1] * d2[0];
    if (cross == 0) return true;  // straight on: no gap
    const float side = cross > 0 ? -1.0f : 1.0f;
    const float n1[2] = {-d1[1] / l1 * side, d1[0] / l1 * side}, n2[2] = {-d2[1] / l2 * side, d2[0] / l2 * side};
    const float o1[2] = {b[0] + n1[0] * pen.radius, b[1] + n1[1] * pen.radius};
    const float o2[2] = {b[0] + n2[0] * pen.radius, b[1] + n2[1] * pen.radius};
    const float dot = n1[0] * n2[0] + n1[1] * n2[1];
    if (pen.join == kJoinMiter && dot > -0.999f && std::sqrt(2 / (1 + dot)) <= 2 * pen.miterLimit) {
        const float k = pen.radius / (1 + dot);
        const float m[2] = {b[0] + (n1[0] + n2[0]) * k, b[1] + (n1[1] + n2[1]) * k};
        return AppendStrokeTriangle(pen, b, o1, m, color) && AppendStrokeTriangle(pen, b, m, o2, color);
    }
    return AppendStrokeTriangle(pen, b, o1, o2, color);
}

// One edge: its pieces with a disc at its end, and at its start when the
// edge before did not end there. A pen with other caps or joins gets its
// start's cap or join here (`before`: the direction the edge before ended
// in) and its end's cap from the caller, once it knows the run ends.
bool VqGLDraw::AppendStrokeEdge(const StrokePen& pen, const float* p, bool straight, bool startJoined,
                                uint32_t color, const float* before) {
    // p: start, control, end in stroke space.
    if (pen.RoundEnds()) {
        if (!startJoined && !AppendDisc(pen, p[0], p[1], color)) return false;
    } else {
        float start[2], end[2];
        EdgeDirections(p, start, end);
        const float out[2] = {-start[0], -start[1]};
        if (!(startJoined && before ? AppendJoin(pen, p, before, start, color) : AppendCap(pen, p, out, color)))
            return false;
    }
    bool ok = true;
    int32_t pieces = 1;
    if (!straight) {
        float dx, dy;
        const VqMatrix& m = pen.toScreen;
        const float sx = p[0] - 2 * p[2] + p[4], sy = p[1] - 2 * p[3] + p[5];
        dx = sx * m.scaleX + sy * m.rotateSkew1;
        dy = sx * m.rotateSkew0 + sy * m.scaleY;
        const float bend = std::sqrt(dx * dx + dy * dy);  // the second difference on the screen
        pieces = std::clamp(int32_t(std::ceil(std::sqrt(bend / (4 * kFlatness)))), 1, 256);
    }
    float previous[2] = {p[0], p[1]};
    for (int32_t i = 1; i <= pieces; ++i) {
        float next[2];
        if (straight || i == pieces) {
            next[0] = p[4], next[1] = p[5];
        } else {
            const float t = float(i) / float(pieces), u = 1 - t;
            next[0] = u * u * p[0] + 2 * u * t * p[2] + t * t * p[4];
            next[1] = u * u * p[1] + 2 * u * t * p[3] + t * t * p[5];
        }
        if (!AppendSegment(pen, previous, next, color)) return false;
        // The bends of the flattened curve are round joins on their outer
        // side; the edge's end gets the whole disc.
        bool joined = false;
        if (i < pieces) {
            const float t = float(i + 1) / float(pieces), u = 1 - t;
            const float after[2] = {u * u * p[0] + 2 * u * t * p[2] + t * t * p[4],
                                    u * u * p[1] + 2 * u * t * p[3] + t * t * p[5]};
            joined = AppendWedges(pen, previous, next, after, color, ok);
            if (!ok) return false;
        }
        // Without round ends the edge's end is the next edge's join or
        // the run's cap, and a bend of the curve is met by its wedges.
        if (!joined && (pen.RoundEnds() || i < pieces) && !AppendDisc(pen, next[0], next[1], color)) return false;
        previous[0] = next[0], previous[1] = next[1];
    }
    return true;
}

bool VqGLDraw::AppendWedges(const StrokePen& pen, const float* a, const float* b, const float* c,
                            uint32_t color, bool& ok) {
    ok = true;
    const float d1x = b[0] - a[0], d1y = b[1] - a[1], d2x = c[0] - b[0], d2y = c[1] - b[1];
    const float l1 = std::sqrt(d1x * d1x + d1y * d1y), l2 = std::sqrt(d2x * d2x + d2y * d2y);
    if (!(l1 > 0) || !(l2 > 0)) return false;
    // Only the outer side of the bend has a gap between the pieces: the
    // pen's arc from one piece's offset to the next's closes it, in as many
    // steps as a disc of this pen takes for that angle.
    const float cross = d1x * d2y - d1y * d2x, dot = d1x * d2x + d1y * d2y;
    const float turn = std::atan2(std::fabs(cross), dot);
    const float side = cross > 0 ? -1.0f : 1.0f;
    const float from = std::atan2(side * d1x, -side * d1y);  // the angle of side * (-d1y, d1x)
    const float sweep = cross > 0 ? turn : -turn;  // the offsets turn as the pieces do
    const int32_t steps =
        std::clamp(int32_t(std::ceil(turn * float(pen.discSegments) / (2 * float(M_PI)))), 1, pen.discSegments);
    float previous[2] = {b[0] + pen.radius * std::cos(from), b[1] + pen.radius * std::sin(from)};
    for (int32_t i = 1; i <= steps && ok; ++i) {
        const float angle = from + sweep * float(i) / float(steps);
        const float next[2] = {b[0] + pen.radius * std::cos(angle), b[1] + pen.radius * std::sin(angle)};
        ok = AppendStrokeTriangle(pen, b, previous, next, color);
        previous[0] = next[0], previous[1] = next[1];
    }
    return true;
}

void VqGLDraw::StrokeEdges(const VqMatrix& matrix, const VqCxform* cxform, const VqShapeEdge* first,
                           const VqShapeEdge* stop) {
    solid_.used = 0;
    const VqLineStyle* style = nullptr;  // of the triangles gathered
    bool translucent = false;
    StrokePen pen;
    uint32_t color = 0;
    const VqShapeEdge* previous = nullptr;
    bool ok = true;
    // Where the last edge drawn ended and in which direction, for the cap
    // a pen without round ends puts there once the run ends.
    float endPoint[2] = {0, 0}, endDirection[2] = {0, 0};
    float runStart[2] = {0, 0}, runDirection[2] = {0, 0};  // where the run began, and how
    bool capPending = false;
    auto endRun = [&] {
        // A run back where it began is joined there (its start had the cap
        // of a pen without caps, or one a square cap covers).
        const bool closed = pen.closes && endPoint[0] == runStart[0] && endPoint[1] == runStart[1];
        if (capPending && ok) {
            ok = closed ? AppendJoin(pen, endPoint, endDirection, runDirection, color)
                        : AppendCap(pen, endPoint, endDirection, color);
        }
        capPending = false;
    };
    auto flush = [&] {
        DrawStrokeTriangles(translucent, true);
        solid_.used = 0;
    };
    for (const VqShapeEdge* e = first; e && e != stop && ok; e = e->next) {
        if (!e->line) continue;
        if (e->line != style) {
            endRun();
            const VqColor c = Through(cxform, e->line->color);
            const bool clear = c.alpha != 255;
            // Opaque styles share a draw; a translucent one is drawn on its
            // own, each of its pixels once however its pieces overlap.
            if (style && (clear || translucent)) flush();
            style = e->line;
            translucent = clear;
            color = VqWordOf(c);
            pen = MakePen(matrix, *style);
            previous = nullptr;
        }
        float screen[6];
        VqTransformPoint(matrix, float(e->x0), float(e->y0), screen[0], screen[1]);
        VqTransformPoint(matrix, float(e->cx), float(e->cy), screen[2], screen[3]);
        VqTransformPoint(matrix, float(e->x1), float(e->y1), screen[4], screen[5]);
        // Beyond the clip rectangle by more than the pen reaches: skipped.
        const float xs[3] = {screen[0], screen[4], screen[2]}, ys[3] = {screen[1], screen[5], screen[3]};
        VqClipRect grown = tessellator_.clip;
        grown.xMin -= pen.screenRadius + 1, grown.yMin -= pen.screenRadius + 1;
        grown.xMax += pen.screenRadius + 1, grown.yMax += pen.screenRadius + 1;
        if (Outside(grown, xs, ys, e->straight ? 2 : 3)) {
            endRun();
            previous = nullptr;
            continue;
        }
        float p[6];
        if (pen.screenSpace) {
            std::copy(screen, screen + 6, p);
        } else {
            p[0] = float(e->x0), p[1] = float(e->y0), p[2] = float(e->cx), p[3] = float(e->cy);
            p[4] = float(e->x1), p[5] = float(e->y1);
        }
        if (e->straight) p[2] = p[4], p[3] = p[5];
        const bool joined = previous && previous->x1 == e->x0 && previous->y1 == e->y0;
        if (!joined) endRun();
        ok = ok && AppendStrokeEdge(pen, p, e->straight, joined, color, capPending ? endDirection : nullptr);
        previous = e;
        if (!pen.RoundEnds()) {
            float start[2];
            EdgeDirections(p, start, endDirection);
            if (!joined) {
                runStart[0] = p[0], runStart[1] = p[1];
                runDirection[0] = start[0], runDirection[1] = start[1];
            }
            endPoint[0] = p[4], endPoint[1] = p[5];
            capPending = true;
        }
        // However many edges a style has, what waits to be drawn stays
        // bounded; a translucent style's drawn samples stay marked.
        if (ok && solid_.used >= kBatchFlushWords) {
            DrawStrokeTriangles(translucent, false);
            solid_.used = 0;
        }
    }
    endRun();
    if (style) flush();
    solid_.used = 0;
}

void VqGLDraw::DrawStrokeTriangles(bool translucent, bool last) {
    const int32_t vertices = solid_.used / kSolidWords;
    if (!translucent) {
        if (vertices == 0) return;
        gGL.InterleavedArrays(GL_C4UB_V2F, 0, solid_.words);
        DrawArrays(GL_TRIANGLES, 0, vertices);
        stats.strokeTriangles += vertices / 3;
        return;
    }
    // The stencil's top bit marks the samples drawn already; once the
    // style is drawn it is cleared again over the stroke's box. Inside
    // masks the low bits must still hold the mask level.
    constexpr uint32_t kDrawnBit = 0x80;
    if (vertices > 0) {
        for (int32_t i = 0; i < vertices; ++i) {
            const float x = VqFloatOf(solid_.words[i * kSolidWords + 1]);
            const float y = VqFloatOf(solid_.words[i * kSolidWords + 2]);
            strokeBox_[0] = std::min(strokeBox_[0], x), strokeBox_[2] = std::max(strokeBox_[2], x);
            strokeBox_[1] = std::min(strokeBox_[1], y), strokeBox_[3] = std::max(strokeBox_[3], y);
        }
        if (maskLevel_ == 0) gGL.Enable(GL_STENCIL_TEST);
        gGL.StencilMask(kDrawnBit);
        if (maskLevel_ == 0) gGL.StencilFunc(GL_EQUAL, 0, kDrawnBit);
        else gGL.StencilFunc(GL_EQUAL, maskLevel_, kMaskBits | kDrawnBit);
        gGL.StencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
        gGL.Enable(GL_BLEND);
        gGL.InterleavedArrays(GL_C4UB_V2F, 0, solid_.words);
        DrawArrays(GL_TRIANGLES, 0, vertices);
        gGL.Disable(GL_BLEND);
        stats.strokeTriangles += vertices / 3;
        gGL.StencilMask(kMaskBits);
        gGL.StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        if (maskLevel_ == 0) gGL.Disable(GL_STENCIL_TEST);
        else gGL.StencilFunc(GL_EQUAL, maskLevel_, kMaskBits);
    }
    if (!last || !(strokeBox_[2] >= strokeBox_[0])) return;
    const int32_t w = int32_t(viewportWidth), h = int32_t(viewportHeight);
    const int32_t left = int32_t(std::clamp(std::floor(strokeBox_[0]) - 1, 0.0f, float(w)));
    const int32_t right = int32_t(std::clamp(std::ceil(strokeBox_[2]) + 1, 0.0f, float(w)));
    const int32_t top = int32_t(std::clamp(std::floor(strokeBox_[1]) - 1, 0.0f, float(h)));
    const int32_t bottom = int32_t(std::clamp(std::ceil(strokeBox_[3]) + 1, 0.0f, float(h)));
    strokeBox_[0] = strokeBox_[1] = 1e30f;
    strokeBox_[2] = strokeBox_[3] = -1e30f;
    // The 3D views project the stage: the box says nothing of where the
    // stroke landed, and the whole bit is cleared.
    const bool flat = viewMode == kViewStandard;
    if (flat && (right <= left || bottom <= top)) return;
    gGL.StencilMask(kDrawnBit);
    if (flat) {
        gGL.Enable(GL_SCISSOR_TEST);
        gGL.Scissor(left, h - bottom, right - left, bottom - top);
    }
    gGL.ClearStencil(0);
    gGL.Clear(GL_STENCIL_BUFFER_BIT);
    if (flat) gGL.Disable(GL_SCISSOR_TEST);
    gGL.StencilMask(kMaskBits);
}
