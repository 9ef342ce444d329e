/*
 * Owns a decoded image until the drawer takes it, then a texture name and its release callback.
 * SetImage replaces the image and runs PrepareTexture, which swaps in a resized, palette-free copy
 * once every step has succeeded. TakeImage passes ownership to the caller and leaves the
 * destructor to release the texture.
 */
#include "graphics/texture_source.h"

#include <algorithm>

#include "graphics/image.h"

int32_t VqTextureSide(int32_t n, int32_t maxSide) {
    int32_t side = 1;
    while (side < n && side < maxSide) side *= 2;
    return side < maxSide ? side : maxSide;
}

VqTextureSource::~VqTextureSource() {
    delete image;
    // Name 0 stands for no texture.
    if (textureName && releaseTexture) releaseTexture(textureOwner, textureName);
}

bool VqTextureSource::SetImage(VqImage* newImage) {
    delete image;
    image = newImage;
    width = image ? image->width : 0;
    height = image ? image->height : 0;
    hasAlpha = image && image->HasAlpha();
    // Brought to powers of two, if the drawer's context needs them, when
    // the texture is made.
    return PrepareTexture(kMaxTextureSide, true);
}

bool VqTextureSource::PrepareTexture(int32_t maxSide, bool anySize) {
    if (!image) return true;
    if (maxSide < 1) return false;
    const int32_t tw = anySize ? std::min(image->width, maxSide) : VqTextureSide(image->width, maxSide);
    const int32_t th = anySize ? std::min(image->height, maxSide) : VqTextureSide(image->height, maxSide);
    VqImage* result = image;
    if (tw != image->width || th != image->height) {
        if (tw >= image->width && th >= image->height) {
            result = image->ResizeNearest(tw, th);
        } else {
            // Averaging needs colours, not palette indices, so the palette is expanded first. One
            // shrinking side is enough to come here: 300 by 5000 becomes 512 by 2048 under a limit
            // of 2048.
            VqImage* direct = image->ExpandPalette();
            result = direct ? direct->ResizeFiltered(tw, th) : nullptr;
            if (direct != image) delete direct;
        }
        if (!result) return false;
    }
    if (result->format == kImagePalette) {
        VqImage* direct = result->ExpandPalette();
        if (result != image) delete result;
        if (!direct) return false;
        result = direct;
    }
    // The old image is deleted only now, so a failure above leaves it in place.
    if (result != image) {
        delete image;
        image = result;
    }
    return true;
}

VqImage* VqTextureSource::TakeImage(uint32_t name, VqTextureRelease release, void* owner) {
    VqImage* taken = image;
    if (!taken) return nullptr;
    image = nullptr;
    textureName = name;
    releaseTexture = release;
    textureOwner = owner;
    return taken;
}
