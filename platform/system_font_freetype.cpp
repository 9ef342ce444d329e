// System fonts through fontconfig (matching) and FreeType (outlines).
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstring>
#include <new>

#include "platform/system_font.h"

namespace {

// Owns one open face and the FreeType library behind it. The methods below use face_ unchecked, so
// they may be called only after Open has returned true. Outline loads into the face's single glyph
// slot, overwriting the glyph before it.
class FreeTypeFont : public VqSystemFont {
public:
    ~FreeTypeFont() override {
        // The face goes first, because FT_Done_FreeType also frees the faces still open in the
        // library. The null checks cover an Open that stopped halfway.
        if (face_) FT_Done_Face(face_);
        if (library_) FT_Done_FreeType(library_);
        delete[] path_;
    }

    bool Open(const char* path, int index) {
        const size_t n = std::strlen(path);
        path_ = new (std::nothrow) char[n + 1];
        if (!path_) return false;
        std::memcpy(path_, path, n + 1);
        // The library must exist before the face. A face without scalable outlines can report an
        // em of 0; refusing it keeps UnitsPerEm above zero.
        return FT_Init_FreeType(&library_) == 0 && FT_New_Face(library_, path, index, &face_) == 0 &&
               face_->units_per_EM > 0;
    }

    int32_t UnitsPerEm() const override { return face_->units_per_EM; }
    int32_t Ascent() const override { return face_->ascender; }
    // A distance below the baseline, whichever sign the font uses: -512 comes out as 512.
    int32_t Descent() const override { return face_->descender < 0 ? -face_->descender : face_->descender; }
    bool HasGlyph(uint32_t code) const override { return FT_Get_Char_Index(face_, code) != 0; }
    const char* Path() const override { return path_; }

    bool Outline(uint32_t code, VqOutlineSink& sink, int32_t& advance) override {
        const FT_UInt index = FT_Get_Char_Index(face_, code);
        // Index 0 is the missing glyph, so it counts as failure and advance stays untouched.
        // FT_LOAD_NO_SCALE keeps font units: at 2048 units per em, an advance of 1024 is half an
        // em.
        if (index == 0 || FT_Load_Glyph(face_, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return false;
        advance = int32_t(face_->glyph->advance.x);
        // A glyph in another form, such as a bitmap, still succeeds with its advance, but the sink
        // receives nothing.
        if (face_->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return true;
        Walk walk{&sink, 0, 0};
        FT_Outline_Funcs funcs{};
        funcs.move_to = MoveTo;
        funcs.line_to = LineTo;
        funcs.conic_to = ConicTo;
        funcs.cubic_to = CubicTo;
        return FT_Outline_Decompose(&face_->glyph->outline, &funcs, &walk) == 0;
    }

private:
    struct Walk {
        VqOutlineSink* sink;
        float x, y;
    };
    // Like the other callbacks, it records the point reached, because FreeType does not pass a
    // curve's start and CubicTo needs it. Returning 0 lets the walk go on.
    static int MoveTo(const FT_Vector* to, void* user) {
        auto* w = static_cast<Walk*>(user);
        w->x = float(to->x), w->y = float(to->y);
        w->sink->MoveTo(w->x, w->y);
        return 0;
    }
    static int LineTo(const FT_Vector* to, void* user) {
        auto* w = static_cast<Walk*>(user);
        w->x = float(to->x), w->y = float(to->y);
        w->sink->LineTo(w->x, w->y);
        return 0;
    }
    static int ConicTo(const FT_Vector* c, const FT_Vector* to, void* user) {
        auto* w = static_cast<Walk*>(user);
        w->x = float(to->x), w->y = float(to->y);
        w->sink->QuadTo(float(c->x), float(c->y), w->x, w->y);
        return 0;
    }
    // A cubic as two quadratics: split at its middle, each half replaced by
    // the quadratic whose control is (3 (Q1 + Q2) - Q0 - Q3) / 4 (close at
    // glyph sizes; only fonts of cubic outlines come this way).
    static int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
        auto* w = static_cast<Walk*>(user);
        const float x0 = w->x, y0 = w->y, x3 = float(to->x), y3 = float(to->y);
        const float x1 = float(c1->x), y1 = float(c1->y), x2 = float(c2->x), y2 = float(c2->y);
        // De Casteljau halving: m is the middle, a and b control the first half, c and d the
        // second. For x values 0, 0, 8, 8 these are ax 0, bx 2, mx 4, cx 6, dx 8, and the
        // quadratic controls become 0.5 and 7.5.
        const float ax = (x0 + x1) / 2, ay = (y0 + y1) / 2;
        const float bx = (x0 + 2 * x1 + x2) / 4, by = (y0 + 2 * y1 + y2) / 4;
        const float mx = (x0 + 3 * x1 + 3 * x2 + x3) / 8, my = (y0 + 3 * y1 + 3 * y2 + y3) / 8;
        const float cx = (x1 + 2 * x2 + x3) / 4, cy = (y1 + 2 * y2 + y3) / 4;
        const float dx = (x2 + x3) / 2, dy = (y2 + y3) / 2;
        w->sink->QuadTo((3 * (ax + bx) - x0 - mx) / 4, (3 * (ay + by) - y0 - my) / 4, mx, my);
        w->sink->QuadTo((3 * (cx + dx) - mx - x3) / 4, (3 * (cy + dy) - my - y3) / 4, x3, y3);
        w->x = x3, w->y = y3;
        return 0;
    }

    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    char* path_ = nullptr;
};

}  // namespace

// The caller owns the returned font; null means failure. Fontconfig answers with its nearest
// match, which may be of another family.
VqSystemFont* VqOpenSystemFont(const char* family, bool bold, bool italic, const char* language) {
    if (!FcInit()) return nullptr;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return nullptr;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if (language) FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    FreeTypeFont* font = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        font = new (std::nothrow) FreeTypeFont;
        // The file string belongs to match, so match is destroyed only after Open has copied the
        // path.
        if (font && !font->Open(reinterpret_cast<const char*>(file), index)) {
            delete font;
            font = nullptr;
        }
    }
    FcPatternDestroy(match);
    return font;
}
