// Device fonts: system fonts found by name (_sans, _serif, _typewriter or a
// family) and drawn from their outlines. Each glyph's outline becomes a
// shape once, on first use, and stays with its face; characters the font
// lacks come from a CJK fallback font, so that Chinese text shows whatever
// font a movie names.
#pragma once
#include <cstdint>

#include "core/array.h"
#include "core/string.h"
#include "text/face.h"
#include "text/text_field.h"

class VqSystemFont;
class VqDeviceFontSet;

class VqDeviceFace : public VqFace {
public:
    // Takes the font; what it lacks comes from the set's fallback, opened
    // when first needed (set is not owned and may be null).
    VqDeviceFace(VqSystemFont* font, VqDeviceFontSet* set);
    ~VqDeviceFace() override;
    VqDeviceFace(const VqDeviceFace&) = delete;
    VqDeviceFace& operator=(const VqDeviceFace&) = delete;

    bool Glyph(uint32_t code, VqFaceGlyph& out) const override;
    int32_t EmSquare() const override { return kEm; }
    int32_t Ascent() const override { return ascent_; }
    int32_t Descent() const override { return descent_; }
    const char* Path() const;
    // Glyph shapes made so far, over the fallback's too.
    int32_t ShapesMade() const { return shapesMade_; }

    // Outlines are scaled to the em that DefineFont3 uses.
    static constexpr int32_t kEm = 20480;

private:
    struct Entry {
        VqShape* shape;    // owned; null for a glyph without outline
        int32_t advance;   // em units
        uint8_t state;     // 0 not asked yet, 1 the font has it, 2 it does not
    };
    // The entry of code, made on first use; null when memory ran out.
    Entry* Find(uint32_t code) const;
    bool Make(uint32_t code, Entry& entry) const;

    VqSystemFont* font_;
    VqDeviceFontSet* set_;
    int32_t ascent_ = 0, descent_ = 0;
    float scale_ = 1;
    // Pages of 256 codes each, made when a code of the page is first asked.
    mutable VqTArray<Entry*> pages_;
    mutable int32_t shapesMade_ = 0;
};

// Every device face a player's fields have asked for, by name and style,
// opened once each, with one CJK fallback shared by all.
class VqDeviceFontSet : public VqDeviceFaces {
public:
    VqDeviceFontSet() = default;
    ~VqDeviceFontSet() override;
    VqDeviceFontSet(const VqDeviceFontSet&) = delete;
    VqDeviceFontSet& operator=(const VqDeviceFontSet&) = delete;

    // Null when no system font can be opened at all.
    const VqFace* Find(const char* name, int32_t length, bool bold, bool italic) override;
    // The system family a movie's font name stands for.
    static const char* FamilyOf(const char* name, int32_t length);
    int32_t FaceCount() const { return faces_.Count(); }
    // The face that covers Chinese, opened on first use; null when there is
    // none.
    const VqDeviceFace* Fallback();

private:
    struct Named {
        VqString* name;
        uint8_t bold, italic;
        VqDeviceFace* face;  // owned by faces_ or null when none opened
    };
    VqTArray<Named> names_;
    VqTArray<VqDeviceFace*> faces_;  // owned, one per font file
    VqDeviceFace* fallback_ = nullptr;
    bool fallbackTried_ = false;
};
