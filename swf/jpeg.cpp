// libjpeg's error exit leaves through longjmp, so the functions that arm the
// jump keep only plain values (no destructors) between setjmp and the calls
// that may jump, and the locals they read afterwards are volatile.
#include "swf/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

#include "core/memory.h"
#include "graphics/image.h"

namespace {

// A truncated block is presented again from its start; past this many
// presentations the data is taken as broken.
constexpr int32_t kMaxRefills = 16;
// libjpeg's own working memory (whole-image buffers of progressive data).
constexpr long kMaxDecoderMemory = 192L << 20;
// Huffman-coded data spends at least one bit on every 8 by 8 block of a
// scan, so a byte of data reaches at most 512 pixels of a picture. Claims
// beyond that are refused before any memory is reserved for them.
// (Arithmetic coding can go further; no movie writer uses it, and it is
// held to the same bound.)
constexpr int64_t kMaxPixelsPerDataByte = 512;

struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;  // one per decoder: decoders on different threads do not meet
};

struct MemorySource {
    jpeg_source_mgr pub;
    const JOCTET* data;
    size_t size;
    int32_t refills;
};

void JumpBack(j_common_ptr cinfo) { longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1); }
void NoOutput(j_common_ptr) {}
// libjpeg only warns when the entropy-coded data ends before the picture
// does and then pads the rest with grey: the picture is taken as broken at
// that point, so the cost of a decode follows the data it has.
void EndAtMissingData(j_common_ptr cinfo, int level) {
    if (level < 0 && (cinfo->err->msg_code == JWRN_HIT_MARKER || cinfo->err->msg_code == JWRN_JPEG_EOF))
        cinfo->err->error_exit(cinfo);
}
void NoFormat(j_common_ptr, char* buffer) { buffer[0] = 0; }

void NoInit(j_decompress_ptr) {}
void NoTerm(j_decompress_ptr) {}

boolean FillAgain(j_decompress_ptr cinfo) {
    auto* s = reinterpret_cast<MemorySource*>(cinfo->src);
    if (s->size == 0 || ++s->refills > kMaxRefills) cinfo->err->error_exit(reinterpret_cast<j_common_ptr>(cinfo));
    s->pub.next_input_byte = s->data;
    s->pub.bytes_in_buffer = s->size;
    return TRUE;
}

// Skips n bytes, wrapping to the block's start as often as needed.
void SkipWrapping(j_decompress_ptr cinfo, long n) {
    auto* s = reinterpret_cast<MemorySource*>(cinfo->src);
    if (n <= 0) return;
    size_t count = size_t(n);
    if (count <= s->pub.bytes_in_buffer) {
        s->pub.next_input_byte += count;
        s->pub.bytes_in_buffer -= count;
        return;
    }
    if (s->size == 0 || ++s->refills > kMaxRefills) cinfo->err->error_exit(reinterpret_cast<j_common_ptr>(cinfo));
    count = (count - s->pub.bytes_in_buffer) % s->size;
    s->pub.next_input_byte = s->data + count;
    s->pub.bytes_in_buffer = s->size - count;
}

}  // namespace

struct VqJpegDecoder {
    jpeg_decompress_struct cinfo;
    ErrorManager error;
    MemorySource source;
    bool imageHeaderRead = false;  // the next decode starts from a read header
};

VqJpegDecoder* VqJpegCreate() {
    auto* d = new (std::nothrow) VqJpegDecoder;
    if (!d) return nullptr;
    std::memset(&d->cinfo, 0, sizeof d->cinfo);
    d->cinfo.err = jpeg_std_error(&d->error.pub);
    d->error.pub.error_exit = JumpBack;
    d->error.pub.output_message = NoOutput;
    d->error.pub.emit_message = EndAtMissingData;
    d->error.pub.format_message = NoFormat;
    d->error.pub.jpeg_message_table = nullptr;
    d->error.pub.last_jpeg_message = 0;
    if (setjmp(d->error.jump)) {  // creation ran out of memory
        jpeg_destroy_decompress(&d->cinfo);
        delete d;
        return nullptr;
    }
    jpeg_create_decompress(&d->cinfo);
    d->cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
    std::memset(&d->source, 0, sizeof d->source);
    d->source.pub.init_source = NoInit;
    d->source.pub.fill_input_buffer = FillAgain;
    d->source.pub.skip_input_data = SkipWrapping;
    d->source.pub.resync_to_restart = jpeg_resync_to_restart;
    d->source.pub.term_source = NoTerm;
    d->cinfo.src = &d->source.pub;
    return d;
}

void VqJpegDestroy(VqJpegDecoder* decoder) {
    if (!decoder) return;
    jpeg_destroy_decompress(&decoder->cinfo);
    delete decoder;
}

namespace {

void InstallSource(VqJpegDecoder* d, const uint8_t* data, uint32_t size) {
    d->source.data = data;
    d->source.size = size;
    d->source.refills = 0;
    d->source.pub.next_input_byte = data;
    d->source.pub.bytes_in_buffer = size;
}

// Moves one decoded row into the image row: a grey or RGB sample per
// pixel, leaving the alpha byte that follows it untouched.
void Spread(const JSAMPLE* from, uint8_t* to, int32_t width, int32_t components, int32_t bytes) {
    for (int32_t x = 0; x < width; ++x, from += components, to += bytes) {
        std::memcpy(to, from, size_t(components));
    }
}

}  // namespace

bool VqJpegReadHeader(VqJpegDecoder* d, const uint8_t* data, uint32_t size) {
    InstallSource(d, data, size);
    d->imageHeaderRead = false;
    if (setjmp(d->error.jump)) {
        jpeg_abort_decompress(&d->cinfo);  // the tables read before stay for the next picture
        return false;
    }
    d->imageHeaderRead = jpeg_read_header(&d->cinfo, FALSE) == JPEG_HEADER_OK;
    return true;
}

bool VqJpegReadTables(VqJpegDecoder* d, const uint8_t* data, uint32_t size) {
    if (!VqJpegReadHeader(d, data, size)) return false;
    // The mended erroneous header is an empty stream of its own: the tables
    // follow it as a second stream, read into the same decoder.
    const jpeg_source_mgr& s = d->source.pub;
    while (!d->imageHeaderRead && d->source.refills == 0 && s.bytes_in_buffer >= 4 &&
           s.next_input_byte[0] == 0xFF && s.next_input_byte[1] == 0xD8) {
        if (setjmp(d->error.jump)) {
            jpeg_abort_decompress(&d->cinfo);
            return false;
        }
        d->imageHeaderRead = jpeg_read_header(&d->cinfo, FALSE) == JPEG_HEADER_OK;
    }
    return true;
}

VqImage* VqJpegDecode(VqJpegDecoder* d, const uint8_t* data, uint32_t size, bool withAlpha,
                      int64_t maxPixels) {
    j_decompress_ptr cinfo = &d->cinfo;
    if (data) InstallSource(d, data, size);
    VqImage* volatile image = nullptr;
    JSAMPLE* volatile row = nullptr;
    if (setjmp(d->error.jump)) {
        delete image;
        VqFree(row);
        jpeg_abort_decompress(cinfo);  // keeps any tables for the next picture
        d->imageHeaderRead = false;
        return nullptr;
    }
    if (!d->imageHeaderRead) jpeg_read_header(cinfo, TRUE);
    d->imageHeaderRead = false;

    const bool grey = cinfo->out_color_space == JCS_GRAYSCALE;
    const int64_t pixels = int64_t(cinfo->image_width) * cinfo->image_height;
    const int64_t reachable = kMaxPixelsPerDataByte * int64_t(d->source.size);
    bool usable = cinfo->data_precision <= 8 && (grey || cinfo->out_color_space == JCS_RGB) &&
                  pixels <= kMaxImagePixels && pixels <= reachable && pixels <= maxPixels;
    if (usable) {
        cinfo->dct_method = JDCT_ISLOW;
        jpeg_start_decompress(cinfo);
        int32_t format = grey ? kImageLuminance : kImageRgb;
        if (withAlpha) format = grey ? kImageLuminanceAlpha : kImageRgba;
        image = NewImage(format, int32_t(cinfo->output_width), int32_t(cinfo->output_height));
        usable = image && cinfo->output_components == (grey ? 1 : 3);
    }
    if (!usable) longjmp(d->error.jump, 1);

    const int32_t width = image->width;
    const int32_t components = cinfo->output_components;
    const int32_t bytes = image->BytesPerPixel();
    const bool direct = bytes == components;  // no alpha byte to leave room for
    if (!direct) {
        row = static_cast<JSAMPLE*>(VqMalloc(size_t(width) * size_t(components)));
        if (!row) longjmp(d->error.jump, 1);
    }
    while (cinfo->output_scanline < cinfo->output_height) {
        uint8_t* target = image->Row(int32_t(cinfo->output_scanline));
        JSAMPROW rows[1] = {direct ? target : row};
        if (jpeg_read_scanlines(cinfo, rows, 1) != 1) longjmp(d->error.jump, 1);
        if (!direct) Spread(row, target, width, components, bytes);
    }
    jpeg_finish_decompress(cinfo);
    VqFree(row);
    return image;
}

void VqJpegFixHeader(uint8_t* data, uint32_t size) {
    if (size >= 4 && data[1] == 0xD9 && data[3] == 0xD8) {
        data[1] = 0xD8;
        data[3] = 0xD9;
    }
}
