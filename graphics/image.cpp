/*
 * Holds pictures as padded rows of pixels and converts them between formats, palettes and sizes.
 * Allocate sets buffer, dimensions and stride together; the copying operations reach it through
 * NewImage and return null when it fails. Palette colours are stored as four bytes whatever type
 * they came from, and the palette type says which of those bytes count once indices are turned
 * into colours. So a palette is filled first, its type is narrowed next, and expansion comes last.
 * Compaction alone rewrites the pixels in their existing buffer.
 */
#include "graphics/image.h"

#include <cstring>
#include <new>

#include "core/memory.h"

// The 0 for an unknown format is what makes Allocate refuse it.
int32_t VqImageBytesPerPixel(int32_t format) {
    switch (format) {
        case kImageRgb: return 3;
        case kImageRgba: return 4;
        case kImageAlpha: return 1;
        case kImageLuminance: return 1;
        case kImageLuminanceAlpha: return 2;
        case kImagePalette: return 1;
        default: return 0;
    }
}

namespace {

// Rounds a row up to whole 4-byte words: 5 RGB pixels take 15 bytes, (15 + 3) / 4 * 4 = 16.
int32_t StrideFor(int32_t width, int32_t bytes) { return (width * bytes + 3) / 4 * 4; }

bool FormatHasAlpha(int32_t format) {
    return format == kImageRgba || format == kImageAlpha || format == kImageLuminanceAlpha;
}

// One destination row of point samples; columns holds source byte offsets.
template <int32_t kBytes>
void SampleRow(const uint8_t* source, const int32_t* columns, int32_t count, uint8_t* out) {
    for (int32_t j = 0; j < count; ++j, out += kBytes) std::memcpy(out, source + columns[j], kBytes);
}

}  // namespace

VqImage::~VqImage() {
    VqFree(pixels);
    VqFree(palette);
}

// Judges by format, not by pixel values: an RGBA image whose alpha is 255 throughout still answers
// true until CompactFormat narrows it.
bool VqImage::HasAlpha() const { return FormatHasAlpha(DirectFormat()); }

// Grows the palette and never shrinks it. The old block is freed only after the new one is filled,
// so running out of memory leaves the old palette usable.
bool VqImage::ReservePalette(int32_t entries) {
    if (entries < kPaletteMinEntries) entries = kPaletteMinEntries;
    if (palette && paletteCapacity_ >= entries) return true;
    // Cleared, so that an index past the used entries reads a defined colour.
    auto* p = static_cast<uint8_t*>(VqMalloc(size_t(entries) * 4));
    if (!p) return false;
    std::memset(p, 0, size_t(entries) * 4);
    if (palette) std::memcpy(p, palette, size_t(paletteCapacity_) * 4);
    VqFree(palette);
    palette = p;
    paletteCapacity_ = entries;
    return true;
}

// The old pixels go first, so a refused size or format leaves an image without pixels and with
// zero dimensions. The palette type is not reset here.
bool VqImage::Allocate(int32_t newWidth, int32_t newHeight, int32_t newFormat, int32_t count) {
    VqFree(pixels);
    pixels = nullptr;
    width = height = stride = 0;
    int32_t bytes = VqImageBytesPerPixel(newFormat);
    if (newWidth <= 0 || newHeight <= 0 || bytes == 0) return false;
    // Besides capping memory, this keeps the 32-bit arithmetic in StrideFor in range: a single row
    // of 2^24 pixels at 4 bytes is 2^26.
    if (int64_t(newWidth) * newHeight > kMaxImagePixels) return false;
    int32_t rowBytes = StrideFor(newWidth, bytes);
    // 3-byte pixels may be read as 4-byte words: keep one byte past a row
    // that has no padding of its own.
    size_t size = size_t(rowBytes) * size_t(newHeight) + (bytes == 3 && rowBytes == newWidth * 3);
    pixels = static_cast<uint8_t*>(VqMalloc(size));
    if (!pixels) return false;
    width = newWidth;
    height = newHeight;
    format = newFormat;
    stride = rowBytes;
    if (newFormat == kImagePalette) {
        // Dropping the old palette makes ReservePalette start from a cleared one instead of
        // carrying over the previous picture's colours.
        VqFree(palette);
        palette = nullptr;
        paletteCapacity_ = 0;
        if (count <= 0) count = 1;
        if (!ReservePalette(count)) return false;
        paletteCount = count;
    } else {
        VqFree(palette);
        palette = nullptr;
        paletteCapacity_ = 0;
        paletteCount = 0;
    }
    return true;
}

// The caller owns the result. A half-built image is deleted here, so callers have only null to
// test for.
VqImage* NewImage(int32_t format, int32_t width, int32_t height, int32_t paletteCount) {
    auto* image = new (std::nothrow) VqImage;
    if (image && !image->Allocate(width, height, format, paletteCount)) {
        delete image;
        return nullptr;
    }
    return image;
}

// The source must hold count entries of the type's size. Entries past count keep what they held,
// and an unknown type leaves the count and type unchanged.
bool VqImage::SetPalette(const uint8_t* source, int32_t count, int32_t type) {
    if (count <= 0 || count > 65536 || !ReservePalette(count)) return false;
    int32_t step;
    switch (type) {
        case kImageRgb: step = 3; break;
        case kImageRgba: step = 4; break;
        case kImageAlpha:
        case kImageLuminance: step = 1; break;
        case kImageLuminanceAlpha: step = 2; break;
        default: return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* s = source + i * step;
        uint8_t* e = palette + i * 4;
        if (step >= 3) {
            e[0] = s[0];
            e[1] = s[1];
            e[2] = s[2];
            e[3] = step == 4 ? s[3] : 255;
        } else {
            // A single byte 80 is stored as 80, 80, 80, 255, for alpha palettes too: their value
            // sits in the red byte, where ExpandPalette reads it.
            e[0] = e[1] = e[2] = s[0];
            e[3] = step == 2 ? s[1] : 255;
        }
    }
    paletteCount = count;
    paletteType = type;
    return true;
}

// Changes only the type; the stored entries stay as they are.
void VqImage::OptimizePaletteType() {
    if (!palette || paletteType == kImageAlpha) return;
    bool opaque = true;
    bool grey = true;
    for (int32_t i = 0; i < paletteCount; ++i) {
        const uint8_t* e = palette + i * 4;
        opaque = opaque && e[3] == 255;
        grey = grey && e[0] == e[1] && e[1] == e[2];
    }
    if (opaque) {
        if (paletteType == kImageRgba) paletteType = kImageRgb;
        if (paletteType == kImageLuminanceAlpha) paletteType = kImageLuminance;
    } else {
        if (paletteType == kImageRgb) paletteType = kImageRgba;
        if (paletteType == kImageLuminance) paletteType = kImageLuminanceAlpha;
    }
    // Runs after the alpha step because it builds on its result: an RGBA palette of opaque greys
    // becomes RGB above, then luminance here.
    if (grey) {
        if (paletteType == kImageRgb) paletteType = kImageLuminance;
        if (paletteType == kImageRgba) paletteType = kImageLuminanceAlpha;
    }
}

void VqImage::CompactFormat() {
    if (!pixels || (format != kImageRgb && format != kImageRgba && format != kImageLuminanceAlpha))
        return;
    const int32_t bytes = BytesPerPixel();
    bool grey = format != kImageLuminanceAlpha;  // luminance-alpha is grey already
    // False for RGB, which has no alpha to drop. Each flag means a saving is still possible, so
    // the scan stops once both are false.
    bool opaque = format != kImageRgb;
    for (int32_t y = 0; y < height && (grey || opaque); ++y) {
        const uint8_t* p = Row(y);
        for (int32_t x = 0; x < width; ++x, p += bytes) {
            if (format != kImageLuminanceAlpha) grey = grey && p[0] == p[1] && p[1] == p[2];
            if (format != kImageRgb) opaque = opaque && p[bytes - 1] == 255;
        }
    }
    int32_t target = format;
    if (format == kImageRgb && grey) target = kImageLuminance;
    if (format == kImageRgba) {
        if (grey) target = opaque ? kImageLuminance : kImageLuminanceAlpha;
        else if (opaque) target = kImageRgb;
    }
    if (format == kImageLuminanceAlpha && opaque) target = kImageLuminance;
    if (target == format) return;

    // Narrower pixels and rows: every write lands at or before its read.
    const int32_t newBytes = VqImageBytesPerPixel(target);
    // Five RGBA pixels fill 20 bytes a row; as luminance they need 8. The buffer itself keeps its
    // old size.
    const int32_t newStride = StrideFor(width, newBytes);
    const bool keepsColour = newBytes >= 3;
    const bool keepsAlpha = FormatHasAlpha(target);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* s = Row(y);
        uint8_t* d = pixels + int64_t(y) * newStride;
        for (int32_t x = 0; x < width; ++x, s += bytes) {
            // For an RGB source this is the blue byte, but it goes unused, since RGB narrows only
            // to luminance.
            uint8_t alpha = s[bytes - 1];
            if (keepsColour) {
                *d++ = s[0];
                *d++ = s[1];
                *d++ = s[2];
            } else {
                *d++ = s[0];
            }
            if (keepsAlpha) *d++ = alpha;
        }
    }
    // Set after the loop, because Row steps by the old stride while the source rows are being
    // read.
    format = target;
    stride = newStride;
}

// The receiver must have been allocated with the other image's paletteCount, as Clone and
// ResizeNearest do, or the copy could overrun its palette.
void VqImage::CopyPaletteFrom(const VqImage& other) {
    if (format != kImagePalette || !other.palette) return;
    // Both palettes hold at least this many entries (Allocate, SetPalette).
    int32_t entries = other.paletteCount > kPaletteMinEntries ? other.paletteCount : kPaletteMinEntries;
    std::memcpy(palette, other.palette, size_t(entries) * 4);
    paletteCount = other.paletteCount;
    paletteType = other.paletteType;
}

VqImage* VqImage::Clone() const {
    VqImage* copy = NewImage(format, width, height, paletteCount);
    if (!copy) return nullptr;
    // One block copy is enough because both strides come from StrideFor with the same width and
    // format, even after CompactFormat.
    std::memcpy(copy->pixels, pixels, size_t(stride) * size_t(height));
    copy->CopyPaletteFrom(*this);
    // Needed for direct-colour images, where CopyPaletteFrom returns without copying the type.
    copy->paletteType = paletteType;
    return copy;
}

VqImage* VqImage::ResizeNearest(int32_t newWidth, int32_t newHeight) const {
    if (newWidth == width && newHeight == height) return Clone();
    VqImage* out = NewImage(format, newWidth, newHeight, paletteCount);
    if (!out) return nullptr;
    out->CopyPaletteFrom(*this);
    out->paletteType = paletteType;
    const int32_t bytes = BytesPerPixel();
    // Column j takes source column j * width / newWidth: worked out once.
    auto* columns = static_cast<int32_t*>(VqMalloc(size_t(newWidth) * sizeof(int32_t)));
    if (!columns) {
        delete out;
        return nullptr;
    }
    // Going from 4 to 8 columns, column 5 takes 5 * 4 / 8 = 2, stored as a byte offset. The
    // product is 64-bit because two large widths overflow 32 bits.
    for (int32_t j = 0; j < newWidth; ++j) columns[j] = int32_t(int64_t(j) * width / newWidth) * bytes;
    // No source row is -1, so row 0 is always sampled and never copied from a row before it.
    int32_t previous = -1;
    for (int32_t i = 0; i < newHeight; ++i) {
        int32_t sy = int32_t(int64_t(i) * height / newHeight);
        uint8_t* d = out->Row(i);
        // Source rows never decrease, so repeats are adjacent: from 2 rows to 4 the sources are 0,
        // 0, 1, 1, and each repeat copies the finished row above.
        if (sy == previous) {
            std::memcpy(d, out->Row(i - 1), size_t(out->stride));
            continue;
        }
        previous = sy;
        const uint8_t* s = Row(sy);
        switch (bytes) {
            case 1: SampleRow<1>(s, columns, newWidth, d); break;
            case 2: SampleRow<2>(s, columns, newWidth, d); break;
            case 3: SampleRow<3>(s, columns, newWidth, d); break;
            default: SampleRow<4>(s, columns, newWidth, d); break;
        }
    }
    VqFree(columns);
    return out;
}

VqImage* VqImage::ResizeFiltered(int32_t newWidth, int32_t newHeight) const {
    // Averaging indices is meaningless: halfway between entries 2 and 4 lies entry 3, which may be
    // any colour.
    if (format == kImagePalette) return nullptr;
    if (newWidth == width && newHeight == height) return Clone();
    VqImage* out = NewImage(format, newWidth, newHeight);
    if (!out) return nullptr;
    if (!VqResample(width, height, BytesPerPixel(), stride, pixels, newWidth, newHeight, out->stride,
                    out->pixels)) {
        delete out;
        return nullptr;
    }
    return out;
}

// The result can be this very image, so a caller must compare pointers before deleting either one.
// A new image belongs to the caller, and the source is left unchanged.
VqImage* VqImage::ExpandPalette() {
    if (format != kImagePalette) return this;
    const int32_t target = paletteType;
    VqImage* out = NewImage(target, width, height);
    if (!out) return nullptr;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* s = Row(y);
        uint8_t* d = out->Row(y);
        for (int32_t x = 0; x < width; ++x) {
            // An index is one byte and the palette has at least 256 entries, so the lookup stays
            // inside it even past paletteCount.
            const uint8_t* e = palette + s[x] * 4;
            switch (target) {
                case kImageRgb:
                    *d++ = e[0];
                    *d++ = e[1];
                    *d++ = e[2];
                    break;
                case kImageRgba:
                    std::memcpy(d, e, 4);
                    d += 4;
                    break;
                case kImageLuminanceAlpha:
                    *d++ = e[0];
                    *d++ = e[3];
                    break;
                default:  // alpha or luminance: the red channel
                    *d++ = e[0];
                    break;
            }
        }
    }
    return out;
}
