// JPEGTables, DefineBits, DefineBitsJPEG2/3 and DefineBitsLossless(2).
// Every failure fails the tag. Sizes come from the file, so each buffer is
// checked against what the tag's bytes can possibly hold before it is
// reserved.
#include <cstring>
#include <new>

#include "core/memory.h"
#include "graphics/image.h"
#include "swf/bitmap.h"
#include "swf/dictionary.h"
#include "swf/jpeg.h"
#include "swf/png_gif.h"
#include "swf/tag_handlers.h"

namespace {

// Deflate turns at most 2 bits into 258 bytes, so a zlib stream of n bytes
// never inflates past 1032 * n: a larger claim is refused without reserving
// anything.
constexpr uint64_t kMaxInflateRatio = 1032;

bool CanInflateTo(uint32_t compressed, uint64_t size) {
    return size <= kMaxInflateRatio * compressed;
}

// The bytes of the tag from the reader's position to its end, or null when
// the position is already past the end.
uint8_t* Remainder(VqTagContext& c, uint32_t& length) {
    uint32_t at = c.reader.Position();
    if (c.reader.Overrun() || at > c.tag.End()) return nullptr;
    length = c.tag.End() - at;
    return VqTagHandlers::MutableBody(c.reader) + at;
}

bool AddBitmap(VqTagContext& c, uint16_t id, VqImage* image) {
    auto* bitmap = new (std::nothrow) VqBitmap(id);
    if (!bitmap) {
        delete image;
        return false;
    }
    if (!bitmap->SetImage(image) || !VqTagHandlers::Dictionary(c).AddChar(bitmap)) {
        delete bitmap;
        return false;
    }
    return true;
}

// Fills the alpha byte of every pixel (the last of each) from a plane of
// width * height bytes.
void CopyAlpha(VqImage& image, const uint8_t* plane) {
    const int32_t bytes = image.BytesPerPixel();
    for (int32_t y = 0; y < image.height; ++y) {
        uint8_t* p = image.Row(y) + bytes - 1;
        const uint8_t* a = plane + int64_t(y) * image.width;
        for (int32_t x = 0; x < image.width; ++x, p += bytes) *p = a[x];
    }
}

bool ReadAlphaPlane(VqImage& image, const uint8_t* data, uint32_t length) {
    const uint64_t size = uint64_t(image.width) * uint64_t(image.height);
    if (!CanInflateTo(length, size)) return false;
    auto* plane = static_cast<uint8_t*>(VqMalloc(size_t(size)));
    if (!plane) return false;
    bool ok = InflateBlock(data, length, plane, uint32_t(size));
    if (ok) CopyAlpha(image, plane);
    VqFree(plane);
    return ok;
}

// PNG and GIF pictures carry their own alpha: a JPEG3 or JPEG4 alpha plane
// after them is not read.
bool DefinePngOrGif(VqTagContext& c, uint16_t id, VqPictureKind kind, const uint8_t* data, uint32_t length) {
    VqImage* image = kind == VqPictureKind::Png ? VqDecodePng(data, length) : VqDecodeGif(data, length);
    if (!image)
        return VqTagHandlers::Refuse(c.reader, kind == VqPictureKind::Png ? "its PNG data does not decode"
                                                                          : "its GIF data does not decode");
    return AddBitmap(c, id, image);
}

// DefineBitsJPEG2, 3 and 4: JPEG, PNG or GIF data; JPEG4 adds a deblocking
// strength before the data, which is read and not applied.
bool DefineSelfContainedJpeg(VqTagContext& c, bool withAlpha, bool deblocking = false) {
    VqSwfReader& r = c.reader;
    uint16_t id = r.ReadU16();
    uint32_t alphaOffset = withAlpha ? r.ReadU32() : 0;
    if (deblocking) r.ReadU16();
    uint32_t length = 0;
    uint8_t* data = Remainder(c, length);
    if (!data || alphaOffset > length) return false;
    const uint32_t pictureBytes = withAlpha && alphaOffset ? alphaOffset : length;
    const VqPictureKind kind = VqPictureKindOf(data, pictureBytes);
    if (kind != VqPictureKind::Jpeg) return DefinePngOrGif(c, id, kind, data, pictureBytes);
    VqJpegFixHeader(data, length);
    VqJpegDecoder* decoder = VqJpegCreate();
    if (!decoder) return false;
    // The alpha data lies past the JPEG's end, where libjpeg never reads. A
    // picture larger than the alpha block can inflate to is refused before
    // its colours are decoded.
    const int64_t maxPixels = withAlpha ? int64_t(kMaxInflateRatio * (length - alphaOffset)) : INT64_MAX;
    VqImage* image = nullptr;
    if (VqJpegReadHeader(decoder, data, length))
        image = VqJpegDecode(decoder, nullptr, 0, withAlpha, maxPixels);
    VqJpegDestroy(decoder);
    if (!image) return false;
    if (withAlpha && !ReadAlphaPlane(*image, data + alphaOffset, length - alphaOffset)) {
        delete image;
        return false;
    }
    return AddBitmap(c, id, image);
}

// Pixels of a 15-bit or 32-bit lossless bitmap into an RGB(A) image.
void ConvertDirect(const uint8_t* data, int32_t rowSize, bool fifteenBit, VqImage& image) {
    const bool alpha = image.format == kImageRgba;
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* s = data + int64_t(y) * rowSize;
        uint8_t* d = image.Row(y);
        for (int32_t x = 0; x < image.width; ++x) {
            if (fifteenBit) {
                uint32_t v = uint32_t(s[0]) << 8 | s[1];  // PIX15: reserved bit, 5 red, 5 green, 5 blue
                d[0] = uint8_t((v >> 10 & 0x1F) << 3);
                d[1] = uint8_t((v >> 5 & 0x1F) << 3);
                d[2] = uint8_t((v & 0x1F) << 3);
                s += 2;
                d += 3;
            } else {
                // ARGB as stored; with alpha its colours are premultiplied already.
                d[0] = s[1];
                d[1] = s[2];
                d[2] = s[3];
                if (alpha) d[3] = s[0];
                s += 4;
                d += alpha ? 4 : 3;
            }
        }
    }
}

enum LosslessFormat : uint8_t { kColorMapped = 3, kFifteenBit = 4, kThirtyTwoBit = 5 };

VqImage* DecodeLossless(uint8_t format, int32_t width, int32_t height, int32_t colors, bool withAlpha,
                        const uint8_t* data, int32_t rowSize) {
    if (format == kColorMapped) {
        VqImage* image = NewImage(kImagePalette, width, height, colors);
        if (!image || !image->SetPalette(data, colors, withAlpha ? kImageRgba : kImageRgb)) {
            delete image;
            return nullptr;
        }
        image->OptimizePaletteType();
        const uint8_t* indices = data + colors * (withAlpha ? 4 : 3);
        for (int32_t y = 0; y < height; ++y) {
            std::memcpy(image->Row(y), indices + int64_t(y) * rowSize, size_t(image->stride));
        }
        return image;
    }
    VqImage* image = NewImage(withAlpha && format == kThirtyTwoBit ? kImageRgba : kImageRgb, width, height);
    if (!image) return nullptr;
    ConvertDirect(data, rowSize, format == kFifteenBit, *image);
    image->CompactFormat();
    return image;
}

bool DefineLossless(VqTagContext& c, bool withAlpha) {
    VqSwfReader& r = c.reader;
    uint16_t id = r.ReadU16();
    uint8_t format = r.ReadU8();
    int32_t width = r.ReadU16();
    int32_t height = r.ReadU16();
    if (width == 0 || height == 0 || int64_t(width) * height > kMaxImagePixels) return false;
    int32_t colors = format == kColorMapped ? r.ReadU8() + 1 : 0;
    int32_t bytesPerPixel;
    switch (format) {
        case kColorMapped: bytesPerPixel = 1; break;
        case kFifteenBit: bytesPerPixel = 2; break;
        case kThirtyTwoBit: bytesPerPixel = 4; break;
        default: return VqTagHandlers::Refuse(r, "unsupported lossless format");
    }
    const int32_t rowSize = (bytesPerPixel * width + 3) & ~3;
    const uint64_t size = uint64_t(colors) * (withAlpha ? 4 : 3) + uint64_t(height) * uint64_t(rowSize);
    uint32_t length = 0;
    const uint8_t* compressed = Remainder(c, length);
    if (!compressed || !CanInflateTo(length, size)) return false;
    auto* data = static_cast<uint8_t*>(VqMalloc(size_t(size)));
    if (!data) return false;
    VqImage* image = nullptr;
    if (InflateBlock(compressed, length, data, uint32_t(size))) {
        image = DecodeLossless(format, width, height, colors, withAlpha, data, rowSize);
    }
    VqFree(data);
    if (!image) return VqTagHandlers::Refuse(r, "its zlib data does not inflate to the picture");
    return AddBitmap(c, id, image);
}

// Tables whose stream lacks its EOI are read from a copy that has it:
// libjpeg, presented the block again, would meet a second SOI.
bool ReadTablesClosed(VqJpegDecoder* tables, const uint8_t* data, uint32_t length) {
    if (length >= 2 && data[length - 2] == 0xFF && data[length - 1] == 0xD9)
        return VqJpegReadTables(tables, data, length);
    auto* closed = static_cast<uint8_t*>(VqMalloc(size_t(length) + 2));
    if (!closed) return false;
    std::memcpy(closed, data, length);
    closed[length] = 0xFF;
    closed[length + 1] = 0xD9;
    const bool ok = VqJpegReadTables(tables, closed, length + 2);
    VqFree(closed);
    return ok;
}

}  // namespace

// JPEGTables in the forms writers leave: tables in a stream of their own
// (behind the erroneous header or not), a stream that lacks its closing
// EOI, or an empty tag whose DefineBits carry their own tables. Tables that
// do not decode are dropped; the decoder stays, fresh, for DefineBits that
// carry their own.
bool VqTagJpegTables(VqTagContext& c) {
    uint32_t length = 0;
    uint8_t* data = Remainder(c, length);
    if (!data) return false;
    VqJpegFixHeader(data, length);
    VqJpegDecoder*& tables = VqTagHandlers::JpegTables(c.reader);
    if (!tables && !(tables = VqJpegCreate())) return false;
    if (length == 0 || ReadTablesClosed(tables, data, length)) return true;
    VqJpegDestroy(tables);
    tables = VqJpegCreate();
    return VqTagHandlers::Refuse(c.reader, "its JPEG tables do not decode");
}

// The picture with the shared tables. Its own data may mend the same
// erroneous header, carry tables of its own, or open with a tables stream
// before the image: each is read into the shared decoder before the image.
bool VqTagDefineBits(VqTagContext& c) {
    uint16_t id = c.reader.ReadU16();
    VqJpegDecoder* tables = VqTagHandlers::JpegTables(c.reader);
    uint32_t length = 0;
    uint8_t* data = Remainder(c, length);
    if (!tables) return VqTagHandlers::Refuse(c.reader, "no JPEG tables before it");
    if (!data) return false;
    VqJpegFixHeader(data, length);
    VqImage* image = nullptr;
    if (VqJpegReadTables(tables, data, length)) image = VqJpegDecode(tables, nullptr, 0, false);
    if (!image) return VqTagHandlers::Refuse(c.reader, "its JPEG data does not decode");
    return AddBitmap(c, id, image);
}

bool VqTagDefineBitsJpeg2(VqTagContext& c) { return DefineSelfContainedJpeg(c, false); }
bool VqTagDefineBitsJpeg3(VqTagContext& c) { return DefineSelfContainedJpeg(c, true); }
bool VqTagDefineBitsJpeg4(VqTagContext& c) { return DefineSelfContainedJpeg(c, true, true); }
bool VqTagDefineBitsLossless(VqTagContext& c) { return DefineLossless(c, false); }
bool VqTagDefineBitsLossless2(VqTagContext& c) { return DefineLossless(c, true); }
