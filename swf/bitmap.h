// Bitmap characters: a decoded picture prepared for use as a texture. They
// are drawn only through bitmap fills, which name them by id.
#pragma once
#include "graphics/texture_source.h"
#include "swf/character.h"

class VqBitmap : public VqChar, public VqTextureSource {
public:
    explicit VqBitmap(uint16_t id) : VqChar(kCharBitmap, id) {}
};
