/*
 * Packs pixels and pictures into the bytes that SWF bitmap tags carry. AddArgbBitmap sends its
 * pixels through ZlibPack, while EncodeJpeg drives libjpeg over a picture computed by JpegSample,
 * so a test can work out an expected pixel without a stored image.
 */
#include "tests/support/bitmap_writer.h"

#include <zlib.h>

#include <cstdlib>
#include <vector>

Bytes ZlibPack(const Bytes& plain) {
    // compressBound gives the worst-case size; compress then sets n to the size really written,
    // and the resize drops the rest.
    uLongf n = compressBound(uLong(plain.size()));
    Bytes packed(n);
    compress(packed.data(), &n, plain.data(), uLong(plain.size()));
    packed.resize(n);
    return packed;
}

void AddArgbBitmap(SwfTags& tags, uint16_t id, uint16_t w, uint16_t h, const std::vector<uint32_t>& argb) {
    Bytes plain;
    for (uint32_t p : argb)
        for (int shift = 24; shift >= 0; shift -= 8) plain.push_back(uint8_t(p >> shift));
    SwfBits b;
    b.U16(id);
    b.U8(5);
    b.U16(w);
    b.U16(h);
    b.Append(ZlibPack(plain));
    tags.Tag(36, b.Data());
}

// The sum wraps at 256: (30, 10) in channel 1 gives 240 + 30 + 40 = 310, stored as 54.
uint8_t JpegSample(int x, int y, int c) { return uint8_t(x * 8 + y * 3 + c * 40); }

Bytes EncodeJpeg(int w, int h, const JpegOptions& o) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = o.space == JCS_GRAYSCALE ? 1 : o.space == JCS_CMYK ? 4 : 3;
    cinfo.in_color_space = o.space;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    if (o.tablesOnly) {
        jpeg_write_tables(&cinfo);
    } else {
        // The FALSE below is needed too, since starting with TRUE would mark the tables for
        // writing again.
        if (o.abbreviated) jpeg_suppress_tables(&cinfo, TRUE);
        jpeg_start_compress(&cinfo, o.abbreviated ? FALSE : TRUE);
        std::vector<uint8_t> row(size_t(w) * size_t(cinfo.input_components));
        while (cinfo.next_scanline < cinfo.image_height) {
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < cinfo.input_components; ++c)
                    row[size_t(x * cinfo.input_components + c)] = JpegSample(x, int(cinfo.next_scanline), c);
            JSAMPROW p = row.data();
            jpeg_write_scanlines(&cinfo, &p, 1);
        }
        jpeg_finish_compress(&cinfo);
    }
    Bytes bytes(out, out + size);
    jpeg_destroy_compress(&cinfo);
    // jpeg_mem_dest got this buffer from malloc, and destroying the compressor does not release
    // it.
    std::free(out);
    return bytes;
}
