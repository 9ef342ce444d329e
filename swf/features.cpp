#include "swf/features.h"

namespace {

constexpr uint32_t kHeaderBytes = 8;
constexpr uint16_t kTagDoAction = 12;
constexpr uint16_t kTagDefineSprite = 39;
constexpr uint16_t kTagDoInitAction = 59;
constexpr uint16_t kTagDefineVideoStream = 60;
constexpr uint16_t kTagFileAttributes = 69;
constexpr uint16_t kTagDoAbc = 72;
constexpr uint16_t kTagDoAbc2 = 82;
constexpr uint8_t kFlagActionScript3 = 0x08;

uint32_t U16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t U32(const uint8_t* p) { return U16(p) | U16(p + 2) << 16; }

// The tags from at to end; sprites (when nested is set) are walked too.
void ScanTags(const uint8_t* image, uint32_t at, uint32_t end, bool nested, VqMovieFeatures& found) {
    while (end - at >= 2) {
        const uint32_t codeAndLength = U16(image + at);
        at += 2;
        const uint16_t code = uint16_t(codeAndLength >> 6);
        uint32_t length = codeAndLength & 0x3F;
        if (length == 0x3F) {
            if (end - at < 4) return;
            length = U32(image + at);
            at += 4;
        }
        if (code == 0) return;
        const uint32_t body = at;
        // A tag that runs past the bytes is read as far as they go.
        const bool cut = length > end - at;
        const uint32_t tagEnd = cut ? end : at + length;
        switch (code) {
            case kTagDoAction:
            case kTagDoInitAction: found.script = true; break;
            case kTagDoAbc:
            case kTagDoAbc2:
                found.doAbc = true;
                found.script = true;
                break;
            case kTagDefineVideoStream: found.video = true; break;
            case kTagFileAttributes:
                if (tagEnd > body) found.as3Flag = (image[body] & kFlagActionScript3) != 0;
                break;
            case kTagDefineSprite:
                // Sprite id and frame count, then its timeline; sprites
                // within sprites are not looked into.
                if (nested && tagEnd - body >= 4) ScanTags(image, body + 4, tagEnd, false, found);
                break;
            default: break;
        }
        if (cut) return;
        at = tagEnd;
    }
}

}  // namespace

VqMovieFeatures VqScanMovieFeatures(const uint8_t* image, uint32_t size) {
    VqMovieFeatures found;
    if (!image || size <= kHeaderBytes) return found;
    // The stage RECT: a 5-bit field width, then four fields of that width.
    const uint32_t bits = image[kHeaderBytes] >> 3;
    const uint32_t rectBytes = (5 + 4 * bits + 7) / 8;
    const uint64_t tags = uint64_t(kHeaderBytes) + rectBytes + 4;  // then the rate and the frame count
    if (tags >= size) return found;
    ScanTags(image, uint32_t(tags), size, true, found);
    return found;
}
