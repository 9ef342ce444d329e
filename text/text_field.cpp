/*
 * Keeps a text field's source, styled text, layout and drawn shapes in step. Setting plain or HTML
 * text stores the source, refills the styled text and ends in Relayout, even after a failure.
 * Relayout charges the character budget, lays out the lines, fits the box and then builds the
 * shapes from the result. Fonts of the dictionary become faces in FaceOf, reached through
 * BaseFormat and, while HTML is parsed, through Resolve. The styled text points at those faces, so
 * the field keeps the ones it made until it is destroyed.
 */
#include "text/text_field.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "swf/dictionary.h"
#include "swf/font.h"
#include "swf/shape.h"
#include "swf/text.h"
#include "text/box_shapes.h"
#include "text/face.h"

namespace {

// Folds only A to Z; the bytes of other letters must match exactly.
bool SameName(const VqString& a, const char* b, int32_t n) {
    if (a.length != n) return false;
    for (int32_t i = 0; i < n; ++i) {
        char x = a.text[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Copies n bytes that need not end in a NUL and may be out's own.
bool Copy(VqString& out, const char* text, int32_t n) {
    if (!text || n < 0) n = 0;
    // Built apart and moved in last, so that passing Text() back to SetText reads the old bytes
    // before they go. When the allocation fails, out is unchanged.
    VqString copy;
    if (!copy.Allocate(n)) return false;
    if (n) std::memcpy(copy.text, text, size_t(n));
    copy.text[n] = 0;
    out = std::move(copy);
    return true;
}

}  // namespace

VqTextField::VqTextField(const VqEditText& definition, const VqDictionary* dictionary, VqDeviceFaces* devices,
                         VqTextBudget* budget)
    : definition_(definition), dictionary_(dictionary), devices_(devices), budget_(budget) {
    bounds_ = definition.bounds;
}

VqTextField::~VqTextField() {
    if (budget_) budget_->used -= charged_;
    for (VqFace* face : faces_) delete face;
    delete frame_;
    delete background_;
    delete underlines_;
}

const VqString& VqTextField::VariableName() const { return definition_.variableName; }

bool VqTextField::Init() {
    return definition_.Has(kEditHtml)
               ? SetHtmlText(definition_.initialText.CStr(), definition_.initialText.length)
               : SetText(definition_.initialText.CStr(), definition_.initialText.length);
}

bool VqTextField::SetText(const char* utf8, int32_t length) {
    html_ = false;
    changed = true;
    styled_.Clear();
    links_.Allocate(0);
    if (!Copy(source_, utf8, length) ||
        !styled_.AddUtf8(source_.CStr(), source_.length, BaseFormat()))
    {
        // Laid out even now, so that the lines and shapes of the former text do not linger.
        Relayout();
        return false;
    }
    return Relayout();
}

bool VqTextField::SetHtmlText(const char* html, int32_t length) {
    html_ = true;
    changed = true;
    styled_.Clear();
    links_.Allocate(0);
    const VqFont* font = nullptr;
    const VqChar* c = dictionary_ ? dictionary_->GetChar(definition_.fontId) : nullptr;
    if (c && c->kind == kCharFont) font = static_cast<const VqFont*>(c);
    const char* faceName = font && font->info ? font->info->name.CStr() : "";
    // Parses source_ rather than html, because each link is a span of the parsed source and needs
    // that text to stay around.
    if (!Copy(source_, html, length) ||
        !VqParseHtml(source_.CStr(), source_.length, BaseFormat(), faceName, this, styled_, &links_))
    {
        Relayout();
        return false;
    }
    return Relayout();
}

int32_t VqTextField::MaxScroll() const {
    const int32_t lines = layout_.lines.Count();
    if (lines == 0) return 1;
    // The last line that can be first is the one from which the rest fits.
    const float room = float(int64_t(bounds_.yMax) - bounds_.yMin) - 2 * kVqTextGutter;
    // The last line's leading is left out. With tops at 40, 280, 520 and 760, a bottom of 1000 and
    // a room of 720, the second line still fits (1000 - 280 = 720) and the first does not, so the
    // result is 2.
    const float bottom = layout_.lines[lines - 1].baseline + layout_.lines[lines - 1].descent;
    int32_t first = lines - 1;
    while (first > 0 && bottom - layout_.lines[first - 1].top <= room) --first;
    return first + 1;
}

const VqFace* VqTextField::FaceOf(const VqFont* font) {
    if (!font) return nullptr;
    // A field that does not use the font's outlines draws in the device
    // font of its name, where there are device fonts.
    if (!definition_.Has(kEditUseOutlines) && devices_ && font->info)
        return devices_->Find(font->info->name.CStr(), font->info->name.length, font->info->bold, font->info->italic);
    // faces_ and faceFonts_ run in parallel: a face has the index of its font. Reusing it matters
    // beyond memory, since format equality and kerning compare faces by pointer.
    for (int32_t i = 0; i < faceFonts_.Count(); ++i)
        if (faceFonts_[i] == font) return faces_[i];
    // A font that embeds no outlines draws from the device font of its name.
    if (font->glyphs.Count() == 0) {
        if (!devices_ || !font->info) return nullptr;
        return devices_->Find(font->info->name.CStr(), font->info->name.length, font->info->bold,
                              font->info->italic);
    }
    auto* face = new (std::nothrow) VqEmbeddedFace(font);
    if (!face || !faces_.Add(face)) {
        delete face;
        return nullptr;
    }
    // Both arrays must stay equally long. A face whose font cannot be recorded leaves faces_
    // before it is deleted, or the destructor would delete it again.
    if (!faceFonts_.Add(font)) {
        faces_.SetCount(faces_.Count() - 1);
        delete face;
        return nullptr;
    }
    return face;
}

const VqFace* VqTextField::BaseFace() {
    const VqChar* c = dictionary_ && definition_.Has(kEditHasFont) ? dictionary_->GetChar(definition_.fontId) : nullptr;
    if (c && c->kind == kCharFont) return FaceOf(static_cast<const VqFont*>(c));
    // No font, or a font id that names nothing: the default device font.
    return devices_ ? devices_->Find("_sans", 5, false, false) : nullptr;
}

VqTextFormat VqTextField::BaseFormat() {
    // Bold, italic, underline, bullet and link keep the struct's defaults, so plain text has none
    // of them.
    VqTextFormat f;
    f.face = BaseFace();
    f.height = definition_.fontHeight ? definition_.fontHeight : 240;
    f.color = definition_.color;
    f.align = definition_.align;
    f.leftMargin = definition_.leftMargin;
    f.rightMargin = definition_.rightMargin;
    f.indent = definition_.indent;
    f.leading = definition_.leading;
    return f;
}

// An embedded font of the name and style, else one of the name, else a
// device font of the name.
const VqFace* VqTextField::Resolve(const char* name, int32_t length, bool bold, bool italic) {
    if (!fontsGathered_ && dictionary_) {
        // Set before the walk, so it is made once even when memory runs out midway; later calls
        // then search the fonts gathered so far.
        fontsGathered_ = true;
        for (int32_t id = 0; id < dictionary_->SlotCount(); ++id) {
            const VqChar* c = dictionary_->GetChar(uint32_t(id));
            if (c && c->kind == kCharFont && !fonts_.Add(static_cast<const VqFont*>(c))) break;
        }
    }
    const VqFont* named = nullptr;
    // If a regular font has id 3 and a bold one of the same name id 7, asking for bold returns 7,
    // while asking for italic matches neither and takes 3, the first of the name.
    for (const VqFont* font : fonts_) {
        if (!font->info || font->glyphs.Count() == 0 || !SameName(font->info->name, name, length)) continue;
        if ((font->info->bold != 0) == bold && (font->info->italic != 0) == italic) return FaceOf(font);
        if (!named) named = font;
    }
    if (named) return FaceOf(named);
    return devices_ ? devices_->Find(name, length, bold, italic) : nullptr;
}

bool VqTextField::Charge() {
    if (!budget_) return true;
    // The old charge goes back first, so a field does not compete with its own former text. With a
    // limit of 1000, 900 used and 300 of that held here, a new text of 400 gives 600 + 400 and
    // still fits.
    budget_->used -= charged_;
    charged_ = styled_.Count();
    if (budget_->used + charged_ <= budget_->limit) {
        budget_->used += charged_;
        return true;
    }
    // Already given back above; zero keeps the destructor from returning it twice.
    charged_ = 0;
    styled_.Clear();
    return false;
}

bool VqTextField::Relayout() {
    // Over the budget the field is empty; that is no failure of memory.
    Charge();
    VqLayoutOptions o;
    const bool wrap = definition_.Has(kEditWordWrap);
    const bool autoSize = definition_.Has(kEditAutoSize);
    // Starts from the definition's box, not bounds_, so that the size taken for an earlier text
    // does not carry over.
    const VqRect& box = definition_.bounds;
    o.width = float(int64_t(box.xMax) - box.xMin);
    o.wordWrap = wrap;
    o.password = definition_.Has(kEditPassword);
    // A field that grows sideways lays its lines out in their own width
    // first, then aligns them in the width it takes.
    if (autoSize && !wrap) {
        o.width = 1e9f;
        o.align = false;
    }
    bool ok = VqLayoutText(styled_, o, layout_);
    bounds_ = box;
    if (ok && autoSize) {
        const float height = layout_.textHeight + 2 * kVqTextGutter;
        // Clamped before the cast, because converting a float beyond the range of int32_t is
        // undefined.
        bounds_.yMax = bounds_.yMin + int32_t(std::min(height, 1e9f));
        if (!wrap) {
            const int32_t width = int32_t(std::min(layout_.textWidth + 2 * kVqTextGutter, 1e9f));
            const int32_t old = box.xMax - box.xMin;
            // Right alignment keeps the right edge and centring keeps the middle: a box from 0 to
            // 2000 whose text needs 1000 becomes 1000 to 2000, or 500 to 1500. Other alignments
            // keep the left edge.
            if (definition_.align == kAlignRight) bounds_.xMin = box.xMax - width;
            else if (definition_.align == kAlignCenter) bounds_.xMin = box.xMin + (old - width) / 2;
            bounds_.xMax = bounds_.xMin + width;
            o.width = float(width);
            o.align = true;
            ok = VqLayoutText(styled_, o, layout_);
        }
    }
    // A shorter text can leave scroll past its end. MaxScroll reads both bounds_ and layout_, so
    // this has to follow the last change to either.
    scroll = std::min(scroll, MaxScroll());
    // BuildShapes comes first in the condition so that it also runs after a failed layout and
    // drops the old shapes.
    return BuildShapes() && ok;
}

bool VqTextField::BuildShapes() {
    delete frame_;
    delete background_;
    delete underlines_;
    // Cleared before anything can fail, so neither the destructor nor the next call deletes a
    // shape twice.
    frame_ = background_ = underlines_ = nullptr;
    const float w = float(int64_t(bounds_.xMax) - bounds_.xMin), h = float(int64_t(bounds_.yMax) - bounds_.yMin);
    bool ok = true;
    if (definition_.Has(kEditBorder) && w > 0 && h > 0) {
        // A white background drawn over a black box one pixel larger on
        // every side: two shapes, so that neither has a hole.
        const VqColor black{0, 0, 0, 255}, white{255, 255, 255, 255};
        // At most half the box, so that the inner rectangle cannot turn inside out: a height of 30
        // gives an edge of 15 and an inner height of 0.
        const float t = std::min({20.0f, w / 2, h / 2});
        const VqBoxRect outer{0, 0, w, h, 1}, inner{t, t, w - t, h - t, 1};
        frame_ = VqNewBoxShape(&black, 1, &outer, 1);
        background_ = VqNewBoxShape(&white, 1, &inner, 1);
        ok = frame_ && background_;
    }
    const int32_t n = layout_.underlines.Count();
    if (n > 0) {
        VqTArray<VqColor> colors;
        VqTArray<VqBoxRect> rects;
        ok = ok && colors.Allocate(n) && rects.Allocate(n);
        for (int32_t i = 0; ok && i < n; ++i) {
            const VqUnderline& u = layout_.underlines[i];
            colors[i] = u.color;
            // The last value counts colours from 1, so rectangle i takes colors[i].
            rects[i] = VqBoxRect{u.x0, u.y, u.x1, u.y + u.thickness, i + 1};
        }
        if (ok) {
            underlines_ = VqNewBoxShape(colors.Data(), n, rects.Data(), n);
            ok = underlines_ != nullptr;
        }
    }
    return ok;
}
