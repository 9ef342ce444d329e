// Character definitions: the base class of everything in the dictionary.
#pragma once
#include <cstdint>

#include "core/refcount.h"
#include "core/string.h"

enum VqCharKind : int32_t {
    kCharShape = 1,
    kCharMorph = 2,
    kCharBitmap = 3,
    kCharFont = 4,
    kCharText = 5,
    kCharButton = 6,
    kCharSprite = 7,
    kCharSound = 8,
    kCharEditText = 9,
};

const char* VqCharKindName(int32_t kind);

class VqChar : public VqRefCounted {
public:
    VqChar(int32_t kind, uint16_t id) : kind(kind), id(id) {}

    int32_t kind;
    uint16_t id;  // 0 for characters outside the dictionary (glyphs, streams)
    VqString name;
};

class VqMovie;

// A sprite: a character with its own timeline (one reference held).
class VqSprite : public VqChar {
public:
    VqSprite(uint16_t id, VqMovie* movie);
    ~VqSprite() override;

    VqMovie* movie;
};
