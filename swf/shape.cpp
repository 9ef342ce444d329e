/*
 * Owns the memory of fill and line style arrays, which are emptied before being refilled, and
 * keeps gradient texture reference counts balanced when fill styles are copied or freed.
 */
#include "swf/shape.h"

#include <new>

void VqCopyFillStyle(VqFillStyle& destination, const VqFillStyle& source) {
    if (&destination == &source) return;
    VqRefCounted* old = destination.gradient.texture;
    destination = source;
    // Taken before the old reference is released, so a texture both styles share cannot reach zero
    // in between.
    if (destination.gradient.texture) destination.gradient.texture->AddRef();
    if (old) old->Release();
}

namespace {

void FreeFillStyles(VqFillStyle*& styles, int32_t& count) {
    // VqFillStyle has no destructor, so delete[] alone would leak these references.
    for (int32_t i = 0; i < count; ++i) VqReleaseRef(styles[i].gradient.texture);
    delete[] styles;
    styles = nullptr;
    count = 0;
}

}  // namespace

VqFillStyleArray::~VqFillStyleArray() { FreeFillStyles(styles, count); }

bool VqFillStyleArray::Allocate(int32_t n) {
    FreeFillStyles(styles, count);
    if (n <= 0) return true;
    styles = new (std::nothrow) VqFillStyle[size_t(n)];
    if (!styles) return false;
    count = n;
    return true;
}

VqLineStyleArray::~VqLineStyleArray() { delete[] styles; }

bool VqLineStyleArray::Allocate(int32_t n) {
    // A count of 0 just empties the fills; line styles pointing into them are deleted next.
    if (!fills.Allocate(0)) return false;
    delete[] styles;
    styles = nullptr;
    count = 0;
    if (n <= 0) return true;
    styles = new (std::nothrow) VqLineStyle[size_t(n)];
    if (!styles) return false;
    count = n;
    return true;
}

VqShape::~VqShape() {
    for (VqFillStyleArray* a : fillStyles) delete a;
    for (VqLineStyleArray* a : lineStyles) delete a;
}
