// VqImage: the engine's in-memory picture. Decoded bitmaps are stored in it,
// gradients are generated into it, and the textured-fill drawer uploads it.
// Rows run top to bottom, each padded to a multiple of 4 bytes.
#pragma once
#include <cstdint>

enum VqImageFormat : int32_t {
    kImageRgb = 1,             // red, green, blue
    kImageRgba = 2,            // red, green, blue, alpha
    kImageAlpha = 3,           // alpha
    kImageLuminance = 4,       // luminance
    kImageLuminanceAlpha = 5,  // luminance, alpha
    kImagePalette = 6,         // one palette index per pixel; never uploaded
};

// Bytes one pixel takes in a format, 0 for an unknown format.
int32_t VqImageBytesPerPixel(int32_t format);

// No picture may hold more pixels than this (4096 by 4096). Sizes come from
// the file, so anything larger is refused before memory is reserved for it.
constexpr int64_t kMaxImagePixels = int64_t(1) << 24;
constexpr int32_t kPaletteMinEntries = 256;

class VqImage {
public:
    VqImage() = default;
    virtual ~VqImage();
    VqImage(const VqImage&) = delete;
    VqImage& operator=(const VqImage&) = delete;

    // Frees the old pixels and reserves new ones (not cleared). A palette
    // image gets a palette of at least 256 entries; a count <= 0 means 1.
    bool Allocate(int32_t width, int32_t height, int32_t format, int32_t paletteCount = 0);
    // Fills the palette from entries of the given type: 1 RGB triples (alpha
    // 255), 2 RGBA quadruples, 3 and 4 single grey bytes, 5 grey-alpha pairs.
    bool SetPalette(const uint8_t* source, int32_t count, int32_t type);
    // Narrows or widens the palette type to what its used entries need.
    void OptimizePaletteType();
    // Rewrites the pixels in place into the smallest equivalent format.
    void CompactFormat();

    VqImage* Clone() const;
    // Point-sampled copy of any format; a palette image keeps its palette.
    VqImage* ResizeNearest(int32_t newWidth, int32_t newHeight) const;
    // Area-averaged copy; refused for palette images.
    VqImage* ResizeFiltered(int32_t newWidth, int32_t newHeight) const;
    // A direct-colour copy of a palette image; any other image returns itself.
    VqImage* ExpandPalette();

    uint8_t* Row(int32_t y) { return pixels + int64_t(y) * stride; }
    const uint8_t* Row(int32_t y) const { return pixels + int64_t(y) * stride; }
    int32_t BytesPerPixel() const { return VqImageBytesPerPixel(format); }
    // The format of one pixel once palette indices are replaced by entries.
    int32_t DirectFormat() const { return format == kImagePalette ? paletteType : format; }
    bool HasAlpha() const;

    int32_t width = 0;
    int32_t height = 0;
    int32_t format = 0;
    uint8_t* pixels = nullptr;
    int32_t stride = 0;
    int32_t paletteCount = 0;
    uint8_t* palette = nullptr;  // entries of 4 bytes: red, green, blue, alpha
    int32_t paletteType = kImageRgb;

private:
    bool ReservePalette(int32_t entries);
    void CopyPaletteFrom(const VqImage& other);
    int32_t paletteCapacity_ = 0;
};

// A new image after Allocate, or null.
VqImage* NewImage(int32_t format, int32_t width, int32_t height, int32_t paletteCount = 0);

// Returns true to stop a long resampling.
using VqAbortCallback = bool (*)(void* user);

// The area-averaging resampler. Ratios of 16:1 or more are first brought
// below 16 by exact halving; then every destination pixel is the average of
// the source area it covers, in 16.16 fixed point. Channels are independent
// (1 to 4 bytes per pixel). False when aborted or out of memory.
bool VqResample(int32_t srcWidth, int32_t srcHeight, int32_t bytesPerPixel, int32_t srcStride,
                const uint8_t* src, int32_t dstWidth, int32_t dstHeight, int32_t dstStride,
                uint8_t* dst, VqAbortCallback abort = nullptr, void* user = nullptr);
