#include "render/draw.h"

#include "swf/character.h"
#include "swf/shape.h"

bool VqDraw::Culled(const VqDrawBox& box) const {
    if (box.empty) return true;
    return clipXMax <= box.xMin || clipXMin > box.xMax || clipYMax <= box.yMin ||
           clipYMin > box.yMax;
}

void VqDraw::BeginFrame(int32_t x, int32_t y, int32_t width, int32_t height) {
    mouseInside = x >= 0 && x < width && y >= 0 && y < height;
    mouseX = mouseInside ? x : -1;
    mouseY = mouseInside ? y : -1;
    mouseXf = float(mouseX);
    mouseYf = float(mouseY);
    viewportWidth = float(width);
    viewportHeight = float(height);
    hitResult = nullptr;
}

bool VqDraw::DrawShapeCulled(const VqShape* shape, const VqMatrix& matrix, const VqCxform* cxform) {
    if (Culled(VqTransformBox(matrix, VqDrawBox::FromRect(shape->bounds)))) return true;
    // A shape that runs out of memory costs only itself; the walk goes on.
    DrawShape(matrix, cxform, *shape);
    return true;
}

void VqDraw::HitPass(const VqDrawEntry& entry, const VqMatrix& matrix, const VqCxform* cxform) {
    const float saved[4] = {clipXMin, clipYMin, clipXMax, clipYMax};
    const void* savedButton = hitTestButton;
    clipXMin = 0, clipYMin = 0, clipXMax = viewportWidth, clipYMax = viewportHeight;
    hitTestMode = true;
    hitTestButton = entry.instance;
    DrawDisplayList(*entry.hitArea, matrix, cxform);
    clipXMin = saved[0], clipYMin = saved[1], clipXMax = saved[2], clipYMax = saved[3];
    hitTestButton = savedButton;
    hitTestMode = false;
}

bool VqDraw::DrawObject(const VqDrawEntry& entry, const VqMatrix& incoming, const VqCxform* incomingCxform) {
    if (!entry.character) return true;
    const int32_t kind = entry.character->kind;
    if (countingPass && kind != kCharSprite && kind != kCharButton) return true;

    const VqMatrix matrix = VqConcatMatrix(incoming, entry.matrix);
    VqCxform combined;
    const VqCxform* own = VqIsIdentityCxform(entry.cxform) ? nullptr : &entry.cxform;
    const VqCxform* cxform = VqConcatCxform(incomingCxform, own, combined);
    if (cxform && VqIsIdentityCxform(*cxform)) cxform = nullptr;

    switch (kind) {
        case kCharShape:
            return DrawShapeCulled(static_cast<const VqShape*>(entry.character), matrix, cxform);
        case kCharMorph:
            if (!entry.morphShape) return false;
            return DrawShapeCulled(entry.morphShape, matrix, cxform);
        case kCharButton:
            if (entry.children) DrawDisplayList(*entry.children, matrix, cxform);
            if (!hitTestMode && mouseInside && entry.hitArea) HitPass(entry, matrix, cxform);
            return true;
        case kCharSprite:
            if (entry.children) DrawDisplayList(*entry.children, matrix, cxform);
            return true;
        default:
            // Bitmaps, fonts and sounds are not drawn as entries; static
            // text is drawn glyph by glyph once texts are read.
            return true;
    }
}
