// libpng leaves through longjmp on an error, so the PNG decoder keeps only
// plain values between its setjmp and the calls that may jump, and the
// locals it reads afterwards are volatile.
#include "swf/png_gif.h"

#include <gif_lib.h>
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "core/memory.h"
#include "graphics/image.h"

namespace {

// Deflate turns at most 2 bits into 258 bytes: a PNG's filtered rows never
// take more than this many bytes per byte of the file.
constexpr int64_t kMaxInflateRatio = 1032;
// LZW codes of a GIF are 12 bits at most once its table is full, each
// standing for at most 4096 pixels; before that the codes are shorter and
// so are their strings, together at most 4096 * 4096 / 2 pixels.
constexpr int64_t kMaxLzwPixelsPerByte = 4096 * 8 / 12 + 1;
constexpr int64_t kMaxLzwStartPixels = int64_t(4096) * 4096 / 2;

uint8_t Multiply(uint32_t c, uint32_t a) { return uint8_t((c * a + 127) / 255); }

// Colours multiplied by alpha, then the narrowest format that keeps them.
void Finish(VqImage& image) {
    for (int32_t y = 0; y < image.height && image.format == kImageRgba; ++y) {
        uint8_t* p = image.Row(y);
        for (int32_t x = 0; x < image.width; ++x, p += 4) {
            if (p[3] == 255) continue;
            p[0] = Multiply(p[0], p[3]);
            p[1] = Multiply(p[1], p[3]);
            p[2] = Multiply(p[2], p[3]);
        }
    }
    image.CompactFormat();
}

// ---- PNG ----

struct PngSource {
    const uint8_t* data;
    uint32_t size;
    uint32_t at;
};

void ReadPng(png_structp png, png_bytep to, png_size_t count) {
    auto* s = static_cast<PngSource*>(png_get_io_ptr(png));
    if (count > s->size - s->at) png_error(png, "data ends");
    std::memcpy(to, s->data + s->at, count);
    s->at += uint32_t(count);
}

void NoWarning(png_structp, png_const_charp) {}
void JumpOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

bool PngSizeFits(png_structp png, png_infop info, uint32_t size) {
    const uint64_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    const uint64_t bits = uint64_t(png_get_bit_depth(png, info)) * png_get_channels(png, info);
    const uint64_t rowBytes = 1 + (w * bits + 7) / 8;  // a filter byte and the packed samples
    return w > 0 && h > 0 && int64_t(w * h) <= kMaxImagePixels && h * rowBytes <= uint64_t(kMaxInflateRatio) * size;
}

}  // namespace

VqPictureKind VqPictureKindOf(const uint8_t* data, uint32_t size) {
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size >= 8 && std::memcmp(data, kPng, 8) == 0) return VqPictureKind::Png;
    if (size >= 6 && std::memcmp(data, "GIF8", 4) == 0 && (data[4] == '7' || data[4] == '9') && data[5] == 'a')
        return VqPictureKind::Gif;
    return VqPictureKind::Jpeg;
}

VqImage* VqDecodePng(const uint8_t* data, uint32_t size) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOnError, NoWarning);
    if (!png) return nullptr;
    png_infop info = png_create_info_struct(png);
    PngSource source{data, size, 0};
    VqImage* volatile image = nullptr;
    png_bytep* volatile rows = nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        delete image;
        VqFree(rows);
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return nullptr;
    }
    png_set_read_fn(png, &source, ReadPng);
    // Text and other side chunks cost nothing beyond this.
    png_set_chunk_malloc_max(png, 1u << 20);
    png_read_info(png, info);
    if (!PngSizeFits(png, info, size)) png_longjmp(png, 1);
    // Pictures without alpha are read as RGB: a large one then takes three
    // bytes a pixel, not four.
    const bool alpha = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    png_set_expand(png);  // palettes, low bit depths and tRNS to 8-bit channels
    png_set_scale_16(png);  // rounded, not cut
    png_set_gray_to_rgb(png);
    if (alpha) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int32_t w = int32_t(png_get_image_width(png, info)), h = int32_t(png_get_image_height(png, info));
    const int32_t bytes = alpha ? 4 : 3;
    if (png_get_rowbytes(png, info) != size_t(w) * size_t(bytes)) png_longjmp(png, 1);
    image = NewImage(alpha ? kImageRgba : kImageRgb, w, h);
    rows = static_cast<png_bytep*>(VqMalloc(sizeof(png_bytep) * size_t(h)));
    if (!image || !rows) png_longjmp(png, 1);
    for (int32_t y = 0; y < h; ++y) rows[y] = image->Row(y);
    png_read_image(png, rows);
    VqFree(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    VqImage* done = image;
    Finish(*done);
    return done;
}

// ---- GIF ----

namespace {

struct GifSource {
    const uint8_t* data;
    uint32_t size;
    uint32_t at;
};

int ReadGif(GifFileType* gif, GifByteType* to, int count) {
    auto* s = static_cast<GifSource*>(gif->UserData);
    if (count < 0) return 0;
    uint32_t n = uint32_t(count) < s->size - s->at ? uint32_t(count) : s->size - s->at;
    std::memcpy(to, s->data + s->at, n);
    s->at += n;
    return int(n);
}

// The transparent colour index a graphics control extension names, or -1.
int TransparentIndex(const GifByteType* block) {
    if (block[0] < 4 || !(block[1] & 0x01)) return -1;
    return block[4];
}

// Reads the rows of the image just described into its place on the screen.
bool ReadFrame(GifFileType* gif, VqImage& image, int transparent, GifByteType* line) {
    const GifImageDesc& d = gif->Image;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map) return false;
    // Interlaced rows come in four passes: every 8th from 0, every 8th
    // from 4, every 4th from 2, every 2nd from 1.
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    const int passes = d.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = d.Interlace ? kStart[pass] : 0, step = d.Interlace ? kStep[pass] : 1;
        for (int row = start; row < d.Height; row += step) {
            if (DGifGetLine(gif, line, d.Width) != GIF_OK) return false;
            const int32_t bytes = image.BytesPerPixel();
            uint8_t* out = image.Row(d.Top + row) + int64_t(d.Left) * bytes;
            for (int x = 0; x < d.Width; ++x, out += bytes) {
                const int index = line[x];
                if (index == transparent || index >= map->ColorCount) continue;  // stays clear
                out[0] = map->Colors[index].Red;
                out[1] = map->Colors[index].Green;
                out[2] = map->Colors[index].Blue;
                if (bytes == 4) out[3] = 255;
            }
        }
    }
    return true;
}

VqImage* FirstFrame(GifFileType* gif, uint32_t size) {
    int transparent = -1;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) != GIF_OK || type == TERMINATE_RECORD_TYPE) return nullptr;
        if (type == EXTENSION_RECORD_TYPE) {
            int code;
            GifByteType* block;
            if (DGifGetExtension(gif, &code, &block) != GIF_OK) return nullptr;
            if (code == GRAPHICS_EXT_FUNC_CODE && block) transparent = TransparentIndex(block);
            while (block)
                if (DGifGetExtensionNext(gif, &block) != GIF_OK) return nullptr;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) != GIF_OK) return nullptr;
        const GifImageDesc& d = gif->Image;
        // A screen too small for the picture grows to hold it.
        const int64_t w = d.Left + d.Width > gif->SWidth ? int64_t(d.Left) + d.Width : gif->SWidth;
        const int64_t h = d.Top + d.Height > gif->SHeight ? int64_t(d.Top) + d.Height : gif->SHeight;
        const int64_t coded = int64_t(d.Width) * d.Height;
        if (d.Width < 1 || d.Height < 1 || w * h > kMaxImagePixels ||
            coded > kMaxLzwStartPixels + kMaxLzwPixelsPerByte * int64_t(size))
            return nullptr;
        // A picture that covers its screen with no transparent colour is
        // read as RGB: three bytes a pixel, not four.
        const bool covers = d.Left == 0 && d.Top == 0 && d.Width == w && d.Height == h;
        VqImage* image = NewImage(transparent < 0 && covers ? kImageRgb : kImageRgba, int32_t(w), int32_t(h));
        auto* line = static_cast<GifByteType*>(VqMalloc(size_t(d.Width)));
        bool ok = image && line;
        if (ok) {
            for (int32_t y = 0; y < image->height; ++y)
                std::memset(image->Row(y), 0, size_t(image->width) * size_t(image->BytesPerPixel()));
            ok = ReadFrame(gif, *image, transparent, line);
        }
        VqFree(line);
        if (!ok) {
            delete image;
            return nullptr;
        }
        return image;
    }
}

}  // namespace

VqImage* VqDecodeGif(const uint8_t* data, uint32_t size) {
    GifSource source{data, size, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, ReadGif, &error);
    if (!gif) return nullptr;
    VqImage* image = FirstFrame(gif, size);
    DGifCloseFile(gif, &error);
    if (image) Finish(*image);
    return image;
}
