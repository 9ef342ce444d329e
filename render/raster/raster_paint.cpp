#include "render/raster/raster_paint.h"

#include "render/draw_math.h"
#include "render/raster/raster_state.h"
#include "swf/shape.h"

namespace {

void SetColor(cairo_t* cr, VqColor c) {
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

}  // namespace

bool VqSetFillSource(VqRasterState& state, const VqFillStyle& fill, const VqMatrix&, const VqCxform* cxform,
                     const VqDictionary*) {
    if (fill.type != kFillSolid) return false;
    SetColor(state.cr, cxform ? VqTransformColor(*cxform, fill.color) : fill.color);
    return true;
}
