#include "swf/gradient_binding.h"

#include "graphics/gradient.h"
#include "swf/shape.h"

VqGradTexStops VqGradientStops(const VqGradient& g) {
    VqGradTexStops s;
    s.count = g.count > kGradTexMaxStops ? kGradTexMaxStops : g.count;
    s.opaque = g.opaque != 0;
    for (int i = 0; i < s.count; ++i) {
        s.rgba[i][0] = g.colors[i].red;
        s.rgba[i][1] = g.colors[i].green;
        s.rgba[i][2] = g.colors[i].blue;
        s.rgba[i][3] = g.colors[i].alpha;
        s.ratios[i] = g.ratios[i];
    }
    return s;
}

bool VqBindShapeGradients(VqGradTexList& list, VqShape& shape) {
    for (VqFillStyleArray* array : shape.fillStyles) {
        if (!array) continue;
        for (int32_t i = 0; i < array->count; ++i) {
            VqFillStyle& fill = array->styles[i];
            bool linear = fill.type == kFillLinearGradient;
            if (!linear && fill.type != kFillRadialGradient) continue;
            if (fill.gradient.texture || fill.gradient.count == 0) continue;
            VqGradTex* texture = list.Find(VqGradientStops(fill.gradient), linear);
            if (!texture) return false;
            fill.gradient.texture = texture;  // the reference Find took
        }
    }
    return true;
}
