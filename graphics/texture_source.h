// A decoded picture on its way to becoming a texture. A bitmap holds one:
// the loader gives it the decoded image, which is brought to power-of-two
// sides at once; the drawer later takes the image, uploads it, and leaves
// only the texture name and the function that deletes it.
#pragma once
#include <cstdint>

class VqImage;

// Deletes a texture name made by the drawer; owner is the drawer.
using VqTextureRelease = void (*)(void* owner, uint32_t textureName);

constexpr int32_t kMaxTextureSide = 2048;

class VqTextureSource {
public:
    VqTextureSource() = default;
    ~VqTextureSource();
    VqTextureSource(const VqTextureSource&) = delete;
    VqTextureSource& operator=(const VqTextureSource&) = delete;

    // Takes the image, records its size and whether it has alpha, then
    // prepares it at its own size with the largest texture side: only a
    // larger picture is reduced, and palettes are expanded. False when
    // preparing fails (the unprepared image is kept).
    bool SetImage(VqImage* newImage);
    // Brings the image to power-of-two sides of at most maxSide (nearest
    // sampling to enlarge, area averaging to reduce), or with anySize to
    // its own size limited to maxSide, and expands a palette to direct
    // colour. Without an image there is nothing to do.
    bool PrepareTexture(int32_t maxSide, bool anySize = false);
    // Hands the image over to the drawer, recording the texture that will
    // stand for it; null when it was handed over already.
    VqImage* TakeImage(uint32_t name, VqTextureRelease release, void* owner);

    VqImage* image = nullptr;
    int32_t width = 0;   // of the decoded picture, before preparation
    int32_t height = 0;
    bool hasAlpha = false;
    uint32_t textureName = 0;
    VqTextureRelease releaseTexture = nullptr;
    void* textureOwner = nullptr;
    uint8_t textureSampling = 0;  // the drawer's filter and wrap of the texture
};

// The smallest power of two >= n (1 for n below 2), limited to maxSide.
int32_t VqTextureSide(int32_t n, int32_t maxSide);
