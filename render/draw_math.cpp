/*
 * Does the arithmetic that carries coordinates and colours down the display-list walk. Matrices
 * are joined child first, then parent, and both points and boxes go through VqTransformPoint.
 * Colour transforms are kept in fixed point, where 256 means one, and a null pointer stands for no
 * transform. Results that would leave their range are clamped, or replaced by a default matrix in
 * the case of inversion.
 */
#include "render/draw_math.h"

#include <algorithm>
#include <cmath>

VqDrawBox VqDrawBox::FromRect(const VqRect& r) {
    VqDrawBox b;
    b.xMin = float(r.xMin);
    b.xMax = float(r.xMax);
    b.yMin = float(r.yMin);
    b.yMax = float(r.yMax);
    b.empty = false;
    return b;
}

VqMatrix VqConcatMatrix(const VqMatrix& parent, const VqMatrix& child) {
    VqMatrix r;
    // With a parent that scales by 2 and moves by 10, a child at x 5 lands at 5 * 2 + 10 = 20, and
    // the scales multiply. Swapping the arguments gives a different result.
    r.scaleX = child.scaleX * parent.scaleX + child.rotateSkew0 * parent.rotateSkew1;
    r.rotateSkew0 = child.scaleX * parent.rotateSkew0 + child.rotateSkew0 * parent.scaleY;
    r.rotateSkew1 = child.rotateSkew1 * parent.scaleX + child.scaleY * parent.rotateSkew1;
    r.scaleY = child.rotateSkew1 * parent.rotateSkew0 + child.scaleY * parent.scaleY;
    VqTransformPoint(parent, child.translateX, child.translateY, r.translateX, r.translateY);
    return r;
}

void VqTransformPoint(const VqMatrix& m, float x, float y, float& outX, float& outY) {
    outX = x * m.scaleX + y * m.rotateSkew1 + m.translateX;
    outY = x * m.rotateSkew0 + y * m.scaleY + m.translateY;
}

VqMatrix VqInvertMatrix(const VqMatrix& m) {
    // Doubles keep the products and the division from overflowing early. A scale of 2 with a move
    // of 10 inverts to a scale of 0.5 and a move of -5.
    const double det = double(m.scaleX) * m.scaleY - double(m.rotateSkew0) * m.rotateSkew1;
    if (det == 0 || !std::isfinite(det)) return VqMatrix();
    const double a = m.scaleY / det, b = -m.rotateSkew1 / det;
    const double c = -m.rotateSkew0 / det, d = m.scaleX / det;
    const double tx = -(a * m.translateX + b * m.translateY);
    const double ty = -(c * m.translateX + d * m.translateY);
    const double all[6] = {a, b, c, d, tx, ty};
    for (double v : all) {
        // The limit lies just below the largest float, so the casts that follow stay in range.
        if (!std::isfinite(v) || std::fabs(v) > 3.0e38) return VqMatrix();
    }
    VqMatrix r;
    r.scaleX = float(a);
    r.rotateSkew1 = float(b);
    r.rotateSkew0 = float(c);
    r.scaleY = float(d);
    r.translateX = float(tx);
    r.translateY = float(ty);
    return r;
}

VqDrawBox VqTransformBox(const VqMatrix& m, const VqDrawBox& box) {
    if (box.empty) return box;
    const float xs[4] = {box.xMin, box.xMax, box.xMin, box.xMax};
    const float ys[4] = {box.yMin, box.yMin, box.yMax, box.yMax};
    VqDrawBox out;
    for (int i = 0; i < 4; ++i) {
        float x, y;
        VqTransformPoint(m, xs[i], ys[i], x, y);
        // The first corner seeds the box; starting from the zeros of a new box would stretch it to
        // the origin. Taking min and max also handles mirroring: 2 to 5 under a scale of -1
        // becomes -5 to -2.
        if (i == 0) {
            out.xMin = out.xMax = x;
            out.yMin = out.yMax = y;
        } else {
            out.xMin = std::min(out.xMin, x);
            out.xMax = std::max(out.xMax, x);
            out.yMin = std::min(out.yMin, y);
            out.yMax = std::max(out.yMax, y);
        }
    }
    out.empty = false;
    return out;
}

bool VqIsIdentityCxform(const VqCxform& c) {
    return c.addRed == 0 && c.addGreen == 0 && c.addBlue == 0 && c.addAlpha == 0 &&
           c.multRed == 256 && c.multGreen == 256 && c.multBlue == 256 && c.multAlpha == 256;
}

namespace {

// Products of two 16-bit terms shifted back fit in 16 bits only sometimes;
// the result saturates rather than wrapping into the opposite sign.
int16_t Saturate(int32_t v) { return int16_t(std::clamp(v, -32768, 32767)); }

// The child's add is scaled by the parent before the parent's own add joins it. Parent multiply
// 128, add 10 and child multiply 128, add 20 give multiply 64 and add 10 + 10 = 20.
void ConcatChannel(int16_t parentAdd, int16_t parentMult, int16_t childAdd, int16_t childMult,
                   int16_t& outAdd, int16_t& outMult) {
    outMult = Saturate((int32_t(parentMult) * childMult) >> 8);
    outAdd = Saturate(((int32_t(childAdd) * parentMult) >> 8) + parentAdd);
}

uint8_t TransformChannel(int16_t add, int16_t mult, uint8_t value) {
    return uint8_t(std::clamp(add + ((int32_t(mult) * value) >> 8), 0, 255));
}

}  // namespace

// The result may point to either input or to out, so all three must live as long as it is used.
// out is written only when both inputs exist.
const VqCxform* VqConcatCxform(const VqCxform* parent, const VqCxform* child, VqCxform& out) {
    if (!parent) return child;
    if (!child) return parent;
    ConcatChannel(parent->addRed, parent->multRed, child->addRed, child->multRed, out.addRed,
                  out.multRed);
    ConcatChannel(parent->addGreen, parent->multGreen, child->addGreen, child->multGreen,
                  out.addGreen, out.multGreen);
    ConcatChannel(parent->addBlue, parent->multBlue, child->addBlue, child->multBlue, out.addBlue,
                  out.multBlue);
    ConcatChannel(parent->addAlpha, parent->multAlpha, child->addAlpha, child->multAlpha,
                  out.addAlpha, out.multAlpha);
    return &out;
}

VqColor VqTransformColor(const VqCxform& c, VqColor color) {
    VqColor r;
    r.red = TransformChannel(c.addRed, c.multRed, color.red);
    r.green = TransformChannel(c.addGreen, c.multGreen, color.green);
    r.blue = TransformChannel(c.addBlue, c.multBlue, color.blue);
    r.alpha = TransformChannel(c.addAlpha, c.multAlpha, color.alpha);
    return r;
}
