#include "render/draw.h"

#include "swf/character.h"
#include "swf/dictionary.h"
#include "swf/font.h"
#include "swf/shape.h"
#include "swf/text.h"
#include "render/draw_scene.h"
#include "text/face.h"
#include "text/text_field.h"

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
        case kCharText: {
            const auto& text = static_cast<const VqText&>(*entry.character);
            if (Culled(VqTransformBox(matrix, VqDrawBox::FromRect(text.bounds)))) return true;
            return DrawText(matrix, cxform, text);
        }
        case kCharEditText: {
            if (!entry.textField) return true;
            const VqRect& box = entry.textField->Bounds();
            if (Culled(VqTransformBox(matrix, VqDrawBox::FromRect(box)))) return true;
            return DrawTextField(matrix, cxform, *entry.textField);
        }
        default:
            return true;  // bitmaps, fonts and sounds are not drawn as entries
    }
}

// A font's glyphs that embed no outline (a text set in a device font keeps
// only the character codes) are drawn from the device font of its name.
const VqFace* VqDraw::DeviceFaceOf(const VqFont* font) {
    if (!font || !font->info || font->info->codeTable.Count() == 0 || !textScene) return nullptr;
    VqDeviceFaces* faces = textScene->DeviceFaces();
    if (!faces) return nullptr;
    const VqFontInfo& info = *font->info;
    return faces->Find(info.name.CStr(), info.name.length, info.bold, info.italic);
}

const VqShape* VqDraw::DeviceGlyph(const VqFace& face, const VqFont& font, uint32_t index) {
    if (index >= uint32_t(font.info->codeTable.Count())) return nullptr;
    VqFaceGlyph glyph;
    return face.Glyph(font.info->codeTable[int32_t(index)], glyph) ? glyph.shape : nullptr;
}

// The pen starts at the text's origin. A style record that names a font
// picks it (or none, when the id is not a font) at a scale of height over
// its em square (1024 units, 20480 for DefineFont3);
// offsets move the pen to absolute positions. Each glyph is its font's glyph
// shape under the text matrix, scaled and moved to the pen, with the
// record's colour written into the glyph's one fill. The pen advances also
// past glyphs that draw nothing.
bool VqDraw::DrawText(const VqMatrix& matrix, const VqCxform* cxform, const VqText& text) {
    const VqMatrix textMatrix = VqConcatMatrix(matrix, text.matrix);
    VqColor color{0, 0, 0, 255};
    const VqFont* font = nullptr;
    const VqFace* device = nullptr;
    float scale = 1, deviceScale = 1;
    int64_t x = 0, y = 0;  // wide enough for any sum of advances
    bool ok = true;
    drawingText = true;
    for (const VqTextRecord1& style : text.styles) {
        if (style.flags & kTextHasFont) {
            const VqChar* c = dictionary ? dictionary->GetChar(style.fontId) : nullptr;
            font = c && c->kind == kCharFont ? static_cast<const VqFont*>(c) : nullptr;
            scale = float(style.textHeight) / float(font ? font->emSquare : 1024);
            device = DeviceFaceOf(font);
            deviceScale = device ? float(style.textHeight) / float(device->EmSquare()) : 1;
        }
        if (style.flags & kTextHasColor) color = cxform ? VqTransformColor(*cxform, style.color) : style.color;
        if (style.flags & kTextHasXOffset) x = style.xOffset;
        if (style.flags & kTextHasYOffset) y = style.yOffset;
        for (int32_t k = 0; k < style.runCount && ok; ++k) {
            const VqTextRecord0& run = text.runs[style.firstRun + k];
            for (int32_t g = 0; g < run.glyphCount && ok; ++g) {
                const VqTextGlyphEntry& entry = text.glyphs[run.firstGlyph + g];
                const VqShape* glyph = font && entry.glyphIndex < uint32_t(font->glyphs.Count())
                                           ? font->glyphs[entry.glyphIndex]
                                           : nullptr;
                float glyphScale = scale;
                if (device && (!glyph || glyph->EdgeCount() == 0)) {
                    glyph = DeviceGlyph(*device, *font, entry.glyphIndex);
                    glyphScale = deviceScale;
                }
                if (glyph && glyph->fillStyles.Count() > 0 && glyph->fillStyles[0]->count > 0) {
                    glyph->fillStyles[0]->styles[0].color = color;
                    VqMatrix place;
                    place.scaleX = place.scaleY = glyphScale;
                    place.translateX = float(x);
                    place.translateY = float(y);
                    ok = DrawShape(VqConcatMatrix(textMatrix, place), nullptr, *glyph);
                }
                x += entry.advance;
            }
        }
        if (!ok) break;
    }
    drawingText = false;
    return ok;
}

namespace {

// Where a line's ink ends below: its bottom without the leading after it.
float LineEnd(const VqTextLayout& layout, int32_t l) {
    const VqLaidLine& line = layout.lines[l];
    return line.baseline + line.descent;
}

}  // namespace

// Glyphs are drawn as static text draws them, their colour written into the
// glyph's fill. Lines above the scroll position and those that do not end
// inside the box are left out (the first line shown is always drawn), as
// are glyphs that start right of it: the box is not a clip, so a glyph that
// crosses its edge is drawn whole.
bool VqDraw::DrawTextField(const VqMatrix& matrix, const VqCxform* cxform, const VqTextField& field) {
    const VqRect& box = field.Bounds();
    VqMatrix origin;
    origin.translateX = float(box.xMin);
    origin.translateY = float(box.yMin);
    const VqMatrix boxMatrix = VqConcatMatrix(matrix, origin);
    bool ok = true;
    if (field.Frame()) ok = DrawShape(boxMatrix, cxform, *field.Frame());
    if (ok && field.Background()) ok = DrawShape(boxMatrix, cxform, *field.Background());
    const VqTextLayout& layout = field.Layout();
    const int32_t first = field.scroll - 1;
    if (first < 0 || first >= layout.lines.Count()) return ok;
    const float shift = layout.lines[first].top - kVqTextGutter;
    const float bottom = float(int64_t(box.yMax) - box.yMin) - kVqTextGutter + shift;
    const float right = float(int64_t(box.xMax) - box.xMin) - kVqTextGutter;
    drawingText = true;
    for (int32_t l = first; l < layout.lines.Count() && ok; ++l) {
        const VqLaidLine& line = layout.lines[l];
        if (l > first && LineEnd(layout, l) > bottom) break;
        for (int32_t g = line.firstGlyph; g < line.firstGlyph + line.glyphCount && ok; ++g) {
            const VqPlacedGlyph& placed = layout.glyphs[g];
            const VqShape* glyph = placed.shape;
            if (placed.x >= right || glyph->fillStyles.Count() == 0 || glyph->fillStyles[0]->count == 0) continue;
            glyph->fillStyles[0]->styles[0].color = cxform ? VqTransformColor(*cxform, placed.color) : placed.color;
            VqMatrix place;
            place.scaleX = place.scaleY = placed.scale;
            place.translateX = placed.x;
            place.translateY = placed.y - shift;
            ok = DrawShape(VqConcatMatrix(boxMatrix, place), nullptr, *glyph);
        }
    }
    drawingText = false;
    if (ok && field.Underlines()) {
        VqMatrix up;
        up.translateY = -shift;
        ok = DrawShape(VqConcatMatrix(boxMatrix, up), cxform, *field.Underlines());
    }
    return ok;
}
