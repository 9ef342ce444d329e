/*
 * Serialises SWF data from the bit level up to whole files. SwfBits packs bit fields into bytes,
 * SwfTags puts a header before each finished body and strings the tags together, and BuildSwf or
 * BuildZws adds the file header and optional compression. Bit fields run on without gaps until a
 * byte-sized write, Align or Data pads them, so the order of calls determines the layout. Lengths,
 * ids and frame counts are written as given and not checked against each other, which lets a test
 * describe inconsistent movies.
 */
#include "tests/support/swf_writer.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>

// Writes the highest bit first. Fewer than eight bits ever wait in partial_, and a width of 0
// writes nothing.
void SwfBits::UB(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
        partial_ = uint8_t(partial_ << 1 | ((value >> i) & 1));
        if (++used_ == 8) {
            bytes_.push_back(partial_);
            partial_ = 0;
            used_ = 0;
        }
    }
}

// Keeps the low bits of the two's complement form, so the width must be at least SignedBits(value)
// for the value to survive.
void SwfBits::SB(int32_t value, int bits) { UB(uint32_t(value), bits); }

// Pads with zeros on the right, so the waiting bits 101 become 0xA0. On a byte boundary it adds
// nothing.
void SwfBits::Align() {
    if (used_ == 0) return;
    bytes_.push_back(uint8_t(partial_ << (8 - used_)));
    partial_ = 0;
    used_ = 0;
}

void SwfBits::U8(uint8_t v) {
    Align();
    bytes_.push_back(v);
}

void SwfBits::U16(uint16_t v) {
    U8(uint8_t(v));
    U8(uint8_t(v >> 8));
}

void SwfBits::U32(uint32_t v) {
    U16(uint16_t(v));
    U16(uint16_t(v >> 16));
}

void SwfBits::Append(const Bytes& b) {
    Align();
    bytes_.insert(bytes_.end(), b.begin(), b.end());
}

void SwfBits::String(const std::string& s) {
    Align();
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    bytes_.push_back(0);
}

// The smallest two's complement width that holds v: 1 for 0 and -1, 2 for 1, 8 for 127 and -128, 9
// for 128. The limits are 64-bit so that the shifts do not overflow near 32 bits.
int SwfBits::SignedBits(int32_t v) {
    int bits = 1;
    while (bits < 32 && (v < -(int64_t(1) << (bits - 1)) || v >= (int64_t(1) << (bits - 1)))) ++bits;
    return bits;
}

// Zero needs no bits at all here, while 255 needs 8 and 256 needs 9.
int SwfBits::UnsignedBits(uint32_t v) {
    int bits = 0;
    while (bits < 32 && (uint64_t(v) >> bits) != 0) ++bits;
    return bits;
}

void SwfBits::Rect(int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax) {
    Align();
    // One width serves all four fields. For 0 to 2000 on both axes it is 12, which makes 5 + 48
    // bits, padded to 7 bytes. The 5-bit width field limits values to what 31 bits can hold.
    int n = 1;
    for (int32_t v : {xMin, xMax, yMin, yMax}) n = std::max(n, SignedBits(v));
    UB(uint32_t(n), 5);
    for (int32_t v : {xMin, xMax, yMin, yMax}) SB(v, n);
    Align();
}

void SwfBits::Matrix(bool hasScale, int32_t sx, int32_t sy, bool hasRotate, int32_t r0, int32_t r1,
                     int32_t tx, int32_t ty) {
    Align();
    UB(hasScale, 1);
    if (hasScale) {
        int n = std::max(SignedBits(sx), SignedBits(sy));
        UB(uint32_t(n), 5);
        SB(sx, n);
        SB(sy, n);
    }
    UB(hasRotate, 1);
    if (hasRotate) {
        int n = std::max(SignedBits(r0), SignedBits(r1));
        UB(uint32_t(n), 5);
        SB(r0, n);
        SB(r1, n);
    }
    // A zero translation is written as width 0 with no values after it, the shortest form.
    int n = (tx == 0 && ty == 0) ? 0 : std::max(SignedBits(tx), SignedBits(ty));
    UB(uint32_t(n), 5);
    SB(tx, n);
    SB(ty, n);
    Align();
}

void SwfBits::Cxform(bool withAlpha, bool hasMult, const int32_t mult[4], bool hasAdd,
                     const int32_t add[4]) {
    Align();
    // Without alpha the fourth entries are neither measured nor written. An array whose flag is
    // off is not read at all.
    int count = withAlpha ? 4 : 3;
    int n = 1;
    for (int i = 0; i < count; ++i) {
        if (hasMult) n = std::max(n, SignedBits(mult[i]));
        if (hasAdd) n = std::max(n, SignedBits(add[i]));
    }
    // The add flag comes before the multiply flag, yet the multiply terms are written first. The
    // 4-bit width field allows terms of up to 15 bits.
    UB(hasAdd, 1);
    UB(hasMult, 1);
    UB(uint32_t(n), 4);
    if (hasMult)
        for (int i = 0; i < count; ++i) SB(mult[i], n);
    if (hasAdd)
        for (int i = 0; i < count; ++i) SB(add[i], n);
    Align();
}

void SwfBits::Rgb(uint8_t r, uint8_t g, uint8_t b) {
    U8(r);
    U8(g);
    U8(b);
}

void SwfBits::Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    Rgb(r, g, b);
    U8(a);
}

// Pads the last byte, which is why it cannot be const, and anything written later starts on a new
// byte.
const Bytes& SwfBits::Data() {
    Align();
    return bytes_;
}

// ---- SwfTags ----

SwfTags& SwfTags::Tag(uint16_t code, const Bytes& body, bool forceLong) {
    SwfBits h;
    // A length field of 0x3F marks the long form, so 62 bytes is the longest short body. forceLong
    // picks the long form for smaller bodies too. Code 9 with 3 bytes gives 0x0243, stored as 43
    // 02.
    if (body.size() < 0x3F && !forceLong) {
        h.U16(uint16_t(code << 6 | body.size()));
    } else {
        h.U16(uint16_t(code << 6 | 0x3F));
        h.U32(uint32_t(body.size()));
    }
    const Bytes& hb = h.Data();
    bytes_.insert(bytes_.end(), hb.begin(), hb.end());
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    return *this;
}

// Adds no header or length, so the bytes must already be in tag form if a reader is to follow
// them.
SwfTags& SwfTags::Raw(const Bytes& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

SwfTags& SwfTags::SetBackgroundColor(uint8_t r, uint8_t g, uint8_t b) { return Tag(9, {r, g, b}); }

SwfTags& SwfTags::FrameLabel(const std::string& label) {
    SwfBits b;
    b.String(label);
    return Tag(43, b.Data());
}

SwfTags& SwfTags::DoAction(const Bytes& actions) { return Tag(12, actions); }

SwfTags& SwfTags::PlaceObject(uint16_t id, uint16_t depth, int32_t tx, int32_t ty, bool withCxform) {
    SwfBits b;
    b.U16(id);
    b.U16(depth);
    b.Translate(tx, ty);
    // This tag has no flag for the colour transform; a reader infers it from bytes left after the
    // matrix.
    if (withCxform) {
        // In 8.8 this is half red, full green and a quarter blue. The fourth entry goes unused
        // without alpha, and mult passed again as the add array is not read.
        const int32_t mult[4] = {128, 256, 64, 256};
        b.Cxform(false, true, mult, false, mult);
    }
    return Tag(4, b.Data());
}

SwfTags& SwfTags::PlaceObject2(uint16_t depth, int id, int32_t tx, int32_t ty, const std::string& name,
                               bool move) {
    SwfBits b;
    // The matrix flag is set in each case, and the others follow the arguments: 0x01 move, 0x02
    // character id, 0x20 name. A negative id leaves the id out, as a move that keeps the current
    // character needs.
    uint8_t flags = 0x04;
    if (move) flags |= 0x01;
    if (id >= 0) flags |= 0x02;
    if (!name.empty()) flags |= 0x20;
    // The fields must follow in this order, because a reader finds each one from the flags alone.
    b.U8(flags);
    b.U16(depth);
    if (id >= 0) b.U16(uint16_t(id));
    b.Translate(tx, ty);
    if (!name.empty()) b.String(name);
    return Tag(26, b.Data());
}

SwfTags& SwfTags::RemoveObject(uint16_t id, uint16_t depth) {
    SwfBits b;
    b.U16(id);
    b.U16(depth);
    return Tag(5, b.Data());
}

SwfTags& SwfTags::RemoveObject2(uint16_t depth) {
    SwfBits b;
    b.U16(depth);
    return Tag(28, b.Data());
}

// Adds no End tag and does not count frames, so the caller ends the timeline and supplies a
// matching frameCount.
SwfTags& SwfTags::DefineSprite(uint16_t id, uint16_t frameCount, const SwfTags& timeline) {
    SwfBits b;
    b.U16(id);
    b.U16(frameCount);
    b.Append(timeline.Data());
    return Tag(39, b.Data());
}

SwfTags& SwfTags::DefineRectShape(uint16_t id, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                  uint8_t r, uint8_t g, uint8_t b) {
    SwfBits s;
    s.U16(id);
    s.Rect(x0, x1, y0, y1);
    s.U8(1);  // one fill style
    s.U8(0x00);
    s.Rgb(r, g, b);
    s.U8(0);  // no line styles
    // From here on the records are packed as bits with no alignment between them.
    s.UB(1, 4);  // NumFillBits
    s.UB(0, 4);  // NumLineBits
    // Style change: move to (x0, y0) with fill 1 on the right of the
    // edges. The path runs clockwise on screen (y grows downwards), so the
    // inside of the rectangle is on the right: FillStyle1.
    int n = std::max({SwfBits::SignedBits(x0), SwfBits::SignedBits(y0), 1});
    s.UB(0, 1);
    // The five flags are new styles, line, fill 1, fill 0 and move, from the highest bit down.
    s.UB(0x05, 5);  // StateFillStyle1 | StateMoveTo
    s.UB(uint32_t(n), 5);
    s.SB(x0, n);
    s.SB(y0, n);
    s.UB(1, 1);  // fill style 1 index
    auto line = [&s](int32_t dx, int32_t dy) {
        // The stored width is the real one minus 2 in 4 bits, hence the minimum of 2 and a limit
        // of 17 bits per delta.
        int bits = std::max({SwfBits::SignedBits(dx), SwfBits::SignedBits(dy), 2});
        s.UB(1, 1);  // edge
        s.UB(1, 1);  // straight
        s.UB(uint32_t(bits - 2), 4);
        // A slanted edge stores both deltas. A horizontal or vertical one stores a flag and a
        // single delta, and a zero-length edge comes out as vertical.
        if (dx != 0 && dy != 0) {
            s.UB(1, 1);
            s.SB(dx, bits);
            s.SB(dy, bits);
        } else {
            s.UB(0, 1);
            s.UB(dx == 0 ? 1 : 0, 1);  // vertical line flag
            s.SB(dx == 0 ? dy : dx, bits);
        }
    };
    // Right, down, left and up return to the start, which closes the outline. The order is
    // clockwise only when x1 > x0 and y1 > y0.
    line(x1 - x0, 0);
    line(0, y1 - y0);
    line(x0 - x1, 0);
    line(0, y0 - y1);
    s.UB(0, 6);  // end of shape
    return Tag(2, s.Data());
}

// ---- files ----

Bytes BuildSwf(const SwfHeader& header, const SwfTags& tags, bool compressed, int64_t fileLengthOverride) {
    SwfBits body;
    body.Rect(header.xMin, header.xMax, header.yMin, header.yMax);
    body.U16(header.frameRate88);
    body.U16(header.frameCount);
    body.Append(tags.Data());
    const Bytes& rest = body.Data();
    // The length is that of the uncompressed file including the 8-byte header, also when the body
    // is compressed. A negative override means the real length.
    uint32_t fileLength = uint32_t(fileLengthOverride >= 0 ? fileLengthOverride : int64_t(8 + rest.size()));

    Bytes out = {uint8_t(compressed ? 'C' : 'F'), 'W', 'S', header.version};
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(fileLength >> (8 * i)));
    if (!compressed) {
        out.insert(out.end(), rest.begin(), rest.end());
        return out;
    }
    // compressBound gives the worst-case size, and compress2 then sets packedSize to the bytes
    // actually used.
    uLongf packedSize = compressBound(uLong(rest.size()));
    Bytes packed(packedSize);
    compress2(packed.data(), &packedSize, rest.data(), uLong(rest.size()), 6);
    out.insert(out.end(), packed.begin(), packed.begin() + long(packedSize));
    return out;
}

Bytes BuildZws(const SwfHeader& header, const SwfTags& tags, const ZwsOptions& options) {
    // Built uncompressed first, so that the header carries the uncompressed length and the body
    // from byte 8 on can go to the encoder.
    Bytes plain = BuildSwf(header, tags, false, options.fileLengthOverride);
    lzma_options_lzma lzma{};
    lzma_lzma_preset(&lzma, 6);
    // The properties say what a writer claims; the encoder itself works in
    // a dictionary of 4 KB to 1 MB, which a claim of more holds.
    const uint32_t claimed = options.dictionaryBytes;
    lzma.dict_size = claimed < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : claimed > (1u << 20) ? 1u << 20 : claimed;
    lzma.ext_flags = options.endMarker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &lzma}, {LZMA_VLI_UNKNOWN, nullptr}};
    uint8_t props[5] = {};
    lzma_properties_encode(&filters[0], props);
    // Byte 0 of the properties holds the literal and position settings, and the next four the
    // dictionary size, low byte first. A claim of 8 MB is encoded with 1 MB, and these bytes
    // become 00 00 80 00.
    if (options.dictionaryBytes != lzma.dict_size) {
        const uint32_t d = options.dictionaryBytes;
        props[1] = uint8_t(d), props[2] = uint8_t(d >> 8), props[3] = uint8_t(d >> 16), props[4] = uint8_t(d >> 24);
    }
    lzma_stream ls = LZMA_STREAM_INIT;
    // The whole body is encoded by one lzma_code call, so the output must fit here. Any result
    // other than the end of the stream returns an empty file.
    Bytes packed(plain.size() * 2 + 1024);
    if (lzma_raw_encoder(&ls, filters) != LZMA_OK) return {};
    ls.next_in = plain.data() + 8;
    ls.avail_in = plain.size() - 8;
    ls.next_out = packed.data();
    ls.avail_out = packed.size();
    const lzma_ret done = lzma_code(&ls, LZMA_FINISH);
    if (done != LZMA_STREAM_END) {
        lzma_end(&ls);
        return {};
    }
    packed.resize(packed.size() - ls.avail_out);
    lzma_end(&ls);

    Bytes out(plain.begin(), plain.begin() + 8);
    out[0] = 'Z';
    // The compressed length counts neither itself nor the 5 property bytes, so the LZMA data
    // starts at byte 17.
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(packed.size() >> (8 * i)));
    out.insert(out.end(), props, props + 5);
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the condition so that it runs even after a failed write. Its result
    // matters because buffered bytes may fail only when flushed.
    return std::fclose(f) == 0 && ok;
}

// A file that cannot be opened and an empty one both give empty bytes, so callers cannot tell them
// apart.
Bytes ReadFileBytes(const std::string& path) {
    Bytes out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}
