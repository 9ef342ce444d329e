#include "tests/support/bitmap_writer.h"

#include <zlib.h>

Bytes ZlibPack(const Bytes& plain) {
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
