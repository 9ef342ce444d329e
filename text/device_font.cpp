/*
 * Finds system fonts by name and style and turns their glyph outlines into shapes on demand. A
 * lookup in the set gives a face, and the face keeps a sparse table of glyph entries, each filled
 * in on its first request by running the font's outline through a sink that appends edges to a new
 * shape. A code the face cannot supply goes to the set's shared fallback. Names, faces and glyphs
 * are all kept until the set is destroyed, so the pointers handed out last as long as it does.
 */
#include "text/device_font.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>

#include "platform/system_font.h"
#include "swf/shape.h"

namespace {

constexpr uint32_t kPageBits = 8;
// 0x10FFFF >> 8 is 4351, so 4352 pages cover the code points up to the last one.
constexpr uint32_t kPageCount = (0x10FFFF >> kPageBits) + 1;
// Counts name and style pairs: one family asked for in regular and in bold takes two places.
constexpr int32_t kMaxNames = 64;

// Collects an outline as shape edges, y turned down, in em units.
class EdgeSink : public VqOutlineSink {
public:
    EdgeSink(VqShape& shape, VqFillStyle* fill, float scale) : shape_(shape), fill_(fill), scale_(scale) {}
    // Only a move made before the first edge starts a group, so the later contours of a glyph,
    // such as the hole of an "o", stay in the same group.
    void MoveTo(float x, float y) override {
        x_ = X(x), y_ = Y(y);
        groupStart_ = shape_.edges.Count() == 0;
    }
    void LineTo(float x, float y) override { Add(true, x_, y_, X(x), Y(y)); }
    void QuadTo(float cx, float cy, float x, float y) override { Add(false, X(cx), Y(cy), X(x), Y(y)); }
    bool ok = true;

private:
    int32_t X(float v) const { return int32_t(std::lround(v * scale_)); }
    // With 1000 units to the em the scale is 20.48, so a height of 700 becomes -14336.
    int32_t Y(float v) const { return -int32_t(std::lround(v * scale_)); }
    void Add(bool straight, int32_t cx, int32_t cy, int32_t x, int32_t y) {
        // Steps that round to nothing are dropped. A curve that ends where it began is kept if its
        // control point lies elsewhere.
        if (x == x_ && y == y_ && (straight || (cx == x && cy == y))) return;
        if (!ok || !shape_.edges.SetCount(shape_.edges.Count() + 1)) {
            // The outline callbacks return nothing, so a failure is remembered here, stops further
            // edges and is read by Make at the end.
            ok = false;
            return;
        }
        VqShapeEdge& e = shape_.edges[shape_.edges.Count() - 1];
        e = VqShapeEdge{};
        e.straight = straight;
        e.groupStart = groupStart_;
        groupStart_ = false;
        e.x0 = x_, e.y0 = y_, e.x1 = x, e.y1 = y;
        e.cx = straight ? x : cx, e.cy = straight ? y : cy;
        e.fill1 = fill_;
        x_ = x, y_ = y;
    }
    VqShape& shape_;
    VqFillStyle* fill_;
    float scale_;
    int32_t x_ = 0, y_ = 0;
    bool groupStart_ = true;
};

}  // namespace

VqDeviceFace::VqDeviceFace(VqSystemFont* font, VqDeviceFontSet* set) : font_(font), set_(set) {
    // A font of 2048 units to the em gets a scale of 10, so an ascent of 1900 becomes 19000.
    scale_ = float(kEm) / float(font->UnitsPerEm());
    ascent_ = int32_t(std::lround(float(font->Ascent()) * scale_));
    descent_ = int32_t(std::lround(float(font->Descent()) * scale_));
}

VqDeviceFace::~VqDeviceFace() {
    for (Entry* page : pages_) {
        if (!page) continue;
        for (uint32_t i = 0; i < (1u << kPageBits); ++i) delete page[i].shape;
        delete[] page;
    }
    delete font_;
}

const char* VqDeviceFace::Path() const { return font_->Path(); }

// The high bits of the code pick a page and the low eight bits the entry: 0x4E2D is entry 0x2D of
// page 0x4E.
VqDeviceFace::Entry* VqDeviceFace::Find(uint32_t code) const {
    if (code > 0x10FFFF) return nullptr;
    if (pages_.Count() == 0) {
        if (!pages_.Allocate(int32_t(kPageCount))) return nullptr;
        for (Entry*& page : pages_) page = nullptr;
    }
    Entry*& page = pages_[int32_t(code >> kPageBits)];
    if (!page) {
        page = new (std::nothrow) Entry[1u << kPageBits];
        if (!page) return nullptr;
        // Zeroed entries read as not asked yet, and their null shapes can be deleted by the
        // destructor.
        std::memset(static_cast<void*>(page), 0, sizeof(Entry) << kPageBits);
    }
    Entry& entry = page[code & ((1u << kPageBits) - 1)];
    // Both outcomes are stored, so Make runs at most once for a code.
    if (entry.state == 0) entry.state = Make(code, entry) ? 1 : 2;
    return &entry;
}

// The outline becomes a shape as a glyph of an embedded font is read: one
// black fill, edges normalised and their fill sides made consistent.
bool VqDeviceFace::Make(uint32_t code, Entry& entry) const {
    if (!font_->HasGlyph(code)) return false;
    auto* shape = new (std::nothrow) VqShape(0);
    auto* fills = new (std::nothrow) VqFillStyleArray;
    if (!shape || !fills || !fills->Allocate(1) || !shape->fillStyles.Add(fills)) {
        delete fills;
        delete shape;
        return false;
    }
    fills->styles[0].color = VqColor{0, 0, 0, 255};
    EdgeSink sink(*shape, &fills->styles[0], scale_);
    int32_t advance = 0;
    const bool read = font_->Outline(code, sink, advance);
    if (!read || !sink.ok) {
        delete shape;
        return false;
    }
    entry.advance = int32_t(std::lround(float(advance) * scale_));
    // The entry still counts as found, with its advance set, so a blank glyph does not send the
    // lookup to the fallback.
    if (shape->edges.Count() == 0) {
        delete shape;  // a space
        entry.shape = nullptr;
        return true;
    }
    shape->edges.Shrink(shape->edges.Count());
    shape->LinkEdges();
    if (!shape->PrepareEdges() || !shape->FixFillSides()) {
        delete shape;
        return false;
    }
    VqRect& b = shape->bounds;
    // The box starts at a real point, not at the origin. Control points are included, which surely
    // encloses each curve but can overshoot it: from (0,0) to (100,0) by way of (50,-80), yMin is
    // -80 though the curve only reaches -40.
    b = VqRect{shape->edges[0].x0, shape->edges[0].x0, shape->edges[0].y0, shape->edges[0].y0};
    for (const VqShapeEdge& e : shape->edges) {
        for (int32_t x : {e.x0, e.x1, e.cx}) b.xMin = x < b.xMin ? x : b.xMin, b.xMax = x > b.xMax ? x : b.xMax;
        for (int32_t y : {e.y0, e.y1, e.cy}) b.yMin = y < b.yMin ? y : b.yMin, b.yMax = y > b.yMax ? y : b.yMax;
    }
    entry.shape = shape;
    ++shapesMade_;
    return true;
}

bool VqDeviceFace::Glyph(uint32_t code, VqFaceGlyph& out) const {
    const Entry* entry = Find(code);
    if (entry && entry->state == 1) {
        out.shape = entry->shape;
        out.advance = entry->advance;
        return true;
    }
    // Both faces share the em, so the fallback's glyph fits as it is. Text
    // that its own font covers never opens the fallback.
    const VqDeviceFace* fallback = set_ ? set_->Fallback() : nullptr;
    // The fallback is built with a null set, so its own Glyph call searches no further and the
    // recursion ends after one step.
    return fallback && fallback != this && fallback->Glyph(code, out);
}

VqDeviceFontSet::~VqDeviceFontSet() {
    for (Named& n : names_) delete n.name;
    // Several names may point to one face, so faces are freed through this list and not through
    // the names.
    for (VqDeviceFace* face : faces_) delete face;
    delete fallback_;
}

// The match is exact, case included, and name is measured by length because it need not end in a
// NUL.
const char* VqDeviceFontSet::FamilyOf(const char* name, int32_t length) {
    auto is = [&](const char* generic) {
        return int32_t(std::strlen(generic)) == length && std::memcmp(name, generic, size_t(length)) == 0;
    };
    if (length == 0 || is("_sans")) return "sans-serif";
    if (is("_serif")) return "serif";
    if (is("_typewriter")) return "monospace";
    return nullptr;  // the name itself
}

const VqDeviceFace* VqDeviceFontSet::Fallback() {
    if (!fallbackTried_) {
        // Set before the attempt, so a failed open is not repeated for each uncovered character.
        fallbackTried_ = true;
        VqSystemFont* font = VqOpenSystemFont("sans-serif", false, false, "zh-cn");
        if (font) {
            fallback_ = new (std::nothrow) VqDeviceFace(font, nullptr);
            if (!fallback_) delete font;
        }
    }
    return fallback_;
}

const VqFace* VqDeviceFontSet::Find(const char* name, int32_t length, bool bold, bool italic) {
    // A name already asked for, in the same style, answers at once; a
    // movie's fields ask for few.
    for (const Named& n : names_)
        if (n.bold == bold && n.italic == italic && n.name->Equals(name, length)) return n.face;
    // A movie that names fonts without end gets the default for the rest,
    // rather than a search of the system's fonts for each.
    if (names_.Count() >= kMaxNames) return faces_.Count() ? faces_[0] : nullptr;
    auto* key = new (std::nothrow) VqString;
    if (!key || !key->Allocate(length)) {
        delete key;
        return nullptr;
    }
    std::memcpy(key->text, name, size_t(length));
    // The font is opened by a C string, so the name needs its own terminated copy, which then
    // serves as the key.
    key->text[length] = 0;
    const char* family = FamilyOf(name, length);
    VqSystemFont* font = VqOpenSystemFont(family ? family : key->text, bold, italic);
    VqDeviceFace* face = nullptr;
    if (font) {
        // Names that come to one file share its face.
        for (VqDeviceFace* f : faces_)
            if (std::strcmp(f->Path(), font->Path()) == 0) face = f;
        if (face) {
            // The shared face already has its own font open, so the new one is closed.
            delete font;
        } else {
            face = new (std::nothrow) VqDeviceFace(font, this);
            if (!face) {
                delete font;
            } else if (!faces_.Add(face)) {
                // This closes the font too, since the face owns it.
                delete face;
                face = nullptr;
            }
        }
    }
    // A null face is recorded as well, so a name that opened nothing is not searched for again. If
    // the record cannot be added, the face is still valid because faces_ owns it.
    if (!names_.Add(Named{key, uint8_t(bold), uint8_t(italic), face})) {
        delete key;
        return face;
    }
    return face;
}
