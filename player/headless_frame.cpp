#include "player/headless_frame.h"

#include "player/button_clip.h"
#include "player/display_list.h"
#include "player/player.h"
#include "swf/shape.h"

namespace {

// The child's matrix followed by the parent's.
VqMatrix Concat(const VqMatrix& p, const VqMatrix& c) {
    VqMatrix m;
    m.scaleX = c.scaleX * p.scaleX + c.rotateSkew0 * p.rotateSkew1;
    m.rotateSkew1 = c.rotateSkew1 * p.scaleX + c.scaleY * p.rotateSkew1;
    m.rotateSkew0 = c.scaleX * p.rotateSkew0 + c.rotateSkew0 * p.scaleY;
    m.scaleY = c.rotateSkew1 * p.rotateSkew0 + c.scaleY * p.scaleY;
    m.translateX = c.translateX * p.scaleX + c.translateY * p.rotateSkew1 + p.translateX;
    m.translateY = c.translateX * p.rotateSkew0 + c.translateY * p.scaleY + p.translateY;
    return m;
}

struct Point {
    float x, y;
};

Point Map(const VqMatrix& m, float x, float y) {
    return {x * m.scaleX + y * m.rotateSkew1 + m.translateX,
            x * m.rotateSkew0 + y * m.scaleY + m.translateY};
}

// Curves are cut into this many chords; at window scale the error is far
// below a pixel for any shape that fits a window.
constexpr int kCurvePieces = 16;

// The crossings nearest to the point on its row, one on each side. After
// an edge is oriented down the screen, fill0 lies on its right (east) and
// fill1 on its left; a mirroring matrix swaps the two. The span holding the
// point is filled when the edge on its left has a fill on its right and the
// edge on its right a fill on its left, as the scan-line fill decides.
struct Crossings {
    Point at;
    bool mirrored;
    bool left = false, right = false;
    float leftX = 0, rightX = 0;
    const VqFillStyle* leftFill = nullptr;   // east of the left crossing
    const VqFillStyle* rightFill = nullptr;  // west of the right crossing

    void Segment(Point a, Point b, const VqShapeEdge& e) {
        const bool down = a.y < b.y;
        const Point top = down ? a : b;
        const Point bottom = down ? b : a;
        // Half-open in y, so a row through a vertex meets one of its edges.
        if (!(top.y <= at.y && at.y < bottom.y)) return;
        const float x = top.x + (at.y - top.y) * (bottom.x - top.x) / (bottom.y - top.y);
        const VqFillStyle* east = down != mirrored ? e.fill0 : e.fill1;
        const VqFillStyle* west = down != mirrored ? e.fill1 : e.fill0;
        if (x <= at.x) {
            if (left && x < leftX) return;
            left = true;
            leftX = x;
            leftFill = east;
        } else {
            if (right && x > rightX) return;
            right = true;
            rightX = x;
            rightFill = west;
        }
    }
};

bool GroupContains(const VqShapeEdge* first, const VqMatrix& m, Point at, const VqShapeEdge*& next) {
    Crossings crossings{at, m.scaleX * m.scaleY < 0};
    const VqShapeEdge* e = first;
    do {
        if (e->fill0 || e->fill1) {
            const Point a = Map(m, float(e->x0), float(e->y0));
            const Point b = Map(m, float(e->x1), float(e->y1));
            if (e->straight) {
                crossings.Segment(a, b, *e);
            } else {
                const Point c = Map(m, float(e->cx), float(e->cy));
                Point from = a;
                for (int k = 1; k <= kCurvePieces; ++k) {
                    const float t = float(k) / kCurvePieces, u = 1 - t;
                    const Point to = {u * u * a.x + 2 * u * t * c.x + t * t * b.x,
                                      u * u * a.y + 2 * u * t * c.y + t * t * b.y};
                    crossings.Segment(from, to, *e);
                    from = to;
                }
            }
        }
        e = e->next;
    } while (e && !e->groupStart);
    next = e;
    return crossings.left && crossings.right && crossings.leftFill && crossings.rightFill;
}

}  // namespace

VqHeadlessFrame::VqHeadlessFrame(VqPlayer& player, int32_t width, int32_t height)
    : player_(player) {
    const VqRect& stage = player.frameRect;
    width_ = width > 0 ? float(width) : float((int64_t(stage.xMax) - stage.xMin) / 20);
    height_ = height > 0 ? float(height) : float((int64_t(stage.yMax) - stage.yMin) / 20);
}

bool VqHeadlessFrame::ShapeContains(const VqShape& shape, const VqMatrix& matrix, float x, float y) {
    const VqShapeEdge* e = shape.EdgeHead();
    while (e) {
        const VqShapeEdge* next = nullptr;
        if (GroupContains(e, matrix, Point{x, y}, next)) return true;
        e = next;
    }
    return false;
}

void VqHeadlessFrame::RenderFrame(int32_t mouseX, int32_t mouseY) {
    hitResult_ = nullptr;
    const bool inside = mouseX >= 0 && float(mouseX) < width_ && mouseY >= 0 && float(mouseY) < height_;
    mouseX_ = inside ? float(mouseX) : -1;
    mouseY_ = inside ? float(mouseY) : -1;
    if (!inside || !player_.rootClip) return;
    const VqRect& stage = player_.frameRect;
    VqMatrix root;
    root.scaleX = width_ / float(int64_t(stage.xMax) - stage.xMin);
    root.scaleY = height_ / float(int64_t(stage.yMax) - stage.yMin);
    WalkList(player_.rootClip->displayList, root);
}

void VqHeadlessFrame::WalkList(const VqDisplayList& list, const VqMatrix& parent) {
    for (const VqDListObject* object : list.Objects()) {
        if (!object->character) continue;
        const VqMatrix matrix = Concat(parent, object->matrix);
        switch (object->character->kind) {
            case kCharShape:
                if (hitTestMode_ &&
                    ShapeContains(*static_cast<const VqShape*>(object->character), matrix, mouseX_, mouseY_))
                    hitResult_ = hitTestButton_;
                break;
            case kCharSprite:
                if (object->clip) WalkList(object->clip->displayList, matrix);
                break;
            case kCharButton: {
                if (!object->clip || !object->clip->isButton) break;
                auto* button = static_cast<VqButtonClip*>(object->clip);
                WalkList(button->displayList, matrix);
                if (hitTestMode_ || !button->hitClip) break;
                hitTestMode_ = true;
                hitTestButton_ = button;
                WalkList(button->hitClip->displayList, matrix);
                hitTestButton_ = nullptr;
                hitTestMode_ = false;
                break;
            }
            default:
                break;
        }
    }
}
