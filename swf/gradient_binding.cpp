/*
 * Gives gradient fills their textures from a shared list. VqGradientStops turns a gradient into
 * the key that the list is searched with, and each fill keeps the reference Find took. Binding
 * fills in only missing textures, while VqRebindGradient replaces one after a gradient's values
 * have changed.
 */
#include "swf/gradient_binding.h"

#include <cmath>

#include "graphics/gradient.h"
#include "swf/shape.h"

VqGradTexStops VqGradientStops(const VqGradient& g) {
    VqGradTexStops s;
    if (g.count == 0) {
        // A gradient without stops is drawn opaque black.
        s.count = 1;
        s.rgba[0][3] = 255;
        return s;
    }
    s.count = g.count > kGradTexMaxStops ? kGradTexMaxStops : g.count;
    s.opaque = g.opaque != 0;
    s.linearRgb = g.linearRgb != 0;
    // The focal point is kept in 1/256 steps: 0.5 becomes 128.
    s.focal = int16_t(std::lround(g.focal * 256));
    for (int i = 0; i < s.count; ++i) {
        s.rgba[i][0] = g.colors[i].red;
        s.rgba[i][1] = g.colors[i].green;
        s.rgba[i][2] = g.colors[i].blue;
        s.rgba[i][3] = g.colors[i].alpha;
        s.ratios[i] = g.ratios[i];
    }
    return s;
}

namespace {

bool BindArray(VqGradTexList& list, VqFillStyleArray& array) {
    for (int32_t i = 0; i < array.count; ++i) {
        VqFillStyle& fill = array.styles[i];
        bool linear = fill.type == kFillLinearGradient;
        if (!linear && fill.type != kFillRadialGradient) continue;
        // A fill bound earlier already holds its reference, so a shape can be bound again, even
        // after a failure partway, without taking a second one.
        if (fill.gradient.texture) continue;
        VqGradTex* texture = list.Find(VqGradientStops(fill.gradient), linear);
        if (!texture) return false;
        fill.gradient.texture = texture;  // the reference Find took
    }
    return true;
}

}  // namespace

// The fill styles, and the fills that paint strokes.
bool VqBindShapeGradients(VqGradTexList& list, VqShape& shape) {
    for (VqFillStyleArray* array : shape.fillStyles)
        if (array && !BindArray(list, *array)) return false;
    for (VqLineStyleArray* array : shape.lineStyles)
        if (array && !BindArray(list, array->fills)) return false;
    return true;
}

bool VqRebindGradient(VqGradTexList& list, VqFillStyle& fill) {
    // The new texture is found before the old is released: a failure leaves the fill as it was,
    // and a texture found again stays referenced throughout.
    VqGradTex* texture = list.Find(VqGradientStops(fill.gradient), fill.type == kFillLinearGradient);
    if (!texture) return false;
    VqReleaseRef(fill.gradient.texture);
    fill.gradient.texture = texture;
    return true;
}
