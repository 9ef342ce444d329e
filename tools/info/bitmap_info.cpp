/*
 * Turns a bitmap character into fields on the caller's node: the picture's own size and alpha
 * flag, then the format name and size of its image if it has one.
 */
#include "tools/info/bitmap_info.h"

#include "graphics/image.h"
#include "swf/bitmap.h"

namespace {

const char* FormatName(int32_t format) {
    switch (format) {
        case kImageRgb: return "rgb";
        case kImageRgba: return "rgba";
        case kImageAlpha: return "alpha";
        case kImageLuminance: return "luminance";
        case kImageLuminanceAlpha: return "luminance-alpha";
        case kImagePalette: return "palette";
        default: return "unknown";
    }
}

}  // namespace

void DescribeBitmap(const VqChar& character, InfoNode& entry) {
    // DescribeCharacter calls this for every kind of character, so the test must come before the
    // cast below.
    if (character.kind != kCharBitmap) return;
    const auto& bitmap = static_cast<const VqBitmap&>(character);
    entry.Set("width", bitmap.width);
    entry.Set("height", bitmap.height);
    entry.Set("alpha", bitmap.hasAlpha);
    if (const VqImage* image = bitmap.image) {
        entry.Set("format", FormatName(image->format));
        entry.Set("textureWidth", image->width);
        entry.Set("textureHeight", image->height);
    }
}
