/*
 * Turns a movie body into integers, bit fields, matrices, colours and strings by moving one cursor
 * over it, and settles who frees that body. The cursor is position_ plus the unread low bits of
 * the last byte, kept in bitCount_ and bitBuffer_; byte-aligned reads zero bitCount_ first. Bounds
 * checks subtract position_ from size_, so position_ must not pass size_. A read that finds too
 * few bytes first waits through AwaitBody, then sets overrun_ and carries on with zeros or a
 * shortened result, so callers test the flag rather than a return value.
 */
#include "swf/reader.h"

#include <zlib.h>

#include <cstring>

#include "core/memory.h"
#include "swf/audio.h"
#include "swf/body_feed.h"
#include "swf/jpeg.h"

VqSwfReader::VqSwfReader() = default;

VqSwfReader::~VqSwfReader() {
    // The feed fills the body, so it has to end before FreeBody releases that memory.
    EndFeed();
    for (VqAudio* a : streamStack_) delete a;
    VqJpegDestroy(jpegTables_);
    FreeBody();
}

// Picks the release that matches how the body was obtained: a view is only forgotten, since its
// owner frees it. size_ is left as it was, so a caller that goes on reading must set it again.
void VqSwfReader::FreeBody() {
    if (viewedBody_)
        viewedBody_ = false;
    else if (reservedBytes_)
        VqFreeReserved(body_, size_t(reservedBytes_));
    else
        VqFree(body_);
    body_ = nullptr;
    reservedBytes_ = 0;
}

bool VqSwfReader::SetBody(const uint8_t* bytes, uint32_t size) {
    // Copying before the old body goes means a failed allocation leaves the reader unchanged, and
    // lets bytes point into the current body.
    uint8_t* copy = static_cast<uint8_t*>(VqMalloc(size ? size : 1));
    if (!copy) return false;
    if (size) std::memcpy(copy, bytes, size);
    EndFeed();
    FreeBody();
    body_ = copy;
    size_ = size;
    position_ = 0;
    bitCount_ = bitBuffer_ = 0;
    overrun_ = false;
    return true;
}

// Borrows the pointer without copying, so the owner must keep its body for as long as this view
// reads it.
void VqSwfReader::ViewBody(const VqSwfReader& owner, uint32_t size) {
    EndFeed();
    FreeBody();
    body_ = owner.body_;
    size_ = size;
    viewedBody_ = true;
    version_ = owner.version_;
    position_ = 0;
    bitCount_ = bitBuffer_ = 0;
    overrun_ = false;
}

bool VqSwfReader::NeedMore(uint32_t n) {
    // Added in 64 bits because position_ + n can wrap in 32, which would ask for too early an end.
    AwaitBody(uint64_t(position_) + n);
    if (size_ - position_ >= n) return true;
    overrun_ = true;
    return false;
}

void VqSwfReader::SetPosition(uint32_t position) {
    bitCount_ = 0;
    if (position > size_) AwaitBody(position);
    if (position > size_) {
        overrun_ = true;
        position = size_;
    }
    position_ = position;
}

uint32_t VqSwfReader::ReadU32() {
    bitCount_ = 0;
    if (!Need(4)) {
        // A failed read uses up what is left: with 3 bytes remaining it returns 0 and stands at
        // the end, not at a partial value.
        position_ = size_;
        return 0;
    }
    const uint8_t* p = body_ + position_;
    position_ += 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Returns n even when short. Asked for 10 bytes with 4 left, it copies 4, zeroes the other 6 and
// sets overrun_.
uint32_t VqSwfReader::ReadBytes(uint32_t n, void* destination) {
    bitCount_ = 0;
    if (n > size_ - position_) AwaitBody(uint64_t(position_) + n);
    uint32_t available = size_ - position_;
    uint32_t take = n <= available ? n : available;
    if (take < n) {
        overrun_ = true;
        std::memset(static_cast<uint8_t*>(destination) + take, 0, n - take);
    }
    if (take) std::memcpy(destination, body_ + position_, take);
    position_ += take;
    return n;
}

void VqSwfReader::Skip(uint32_t n) {
    bitCount_ = 0;
    if (!Need(n)) n = size_ - position_;
    position_ += n;
}

void VqSwfReader::ReadRect(VqRect& rect) {
    // Stale bits in bitBuffer_ do no harm: with bitCount_ at 0, ReadUB masks them out of its
    // result.
    bitCount_ = 0;
    uint32_t bits = ReadUB(5);
    rect.xMin = ReadSB(bits);
    rect.xMax = ReadSB(bits);
    rect.yMin = ReadSB(bits);
    rect.yMax = ReadSB(bits);
}

namespace {
// 16.16 fixed point: the factor is 1/65536, so 32768 becomes 0.5.
float Fixed16(int32_t v) { return float(double(v) * 1.52587890625e-05); }
}  // namespace

namespace {

// Reads bits from bytes known to hold every bit asked for and eight bytes
// more, without a check for each: a matrix well inside the delivered bytes
// (as the matrices of a long movie's placements are) is read this way.
class UncheckedBits {
public:
    explicit UncheckedBits(const uint8_t* bytes) : bytes_(bytes) {}

    uint32_t ReadUB(uint32_t n) {
        uint64_t word;
        std::memcpy(&word, bytes_ + (bit_ >> 3), sizeof word);
        // Dropping up to 7 bits already read leaves at least 57, enough for the 31-bit fields of a
        // matrix.
        word = __builtin_bswap64(word) << (bit_ & 7);  // most significant bit first
        bit_ += n;
        // Two shifts, because a single shift by 64 for n = 0 would be undefined.
        return uint32_t((word >> 1) >> (63 - n));  // n may be 0
    }
    int32_t ReadSB(uint32_t n) {
        if (n == 0) return 0;
        uint32_t v = ReadUB(n);
        uint32_t sign = 1u << (n - 1);
        // Sign extension: for n = 5, v = 30 gives 30 ^ 16 = 14, then 14 - 16 = -2.
        return int32_t((v ^ sign) - sign);
    }
    uint32_t BitsRead() const { return bit_; }

private:
    const uint8_t* bytes_;
    uint32_t bit_ = 0;
};

// The largest matrix: two flags, three 5-bit sizes and six 31-bit fields.
constexpr uint32_t kMaxMatrixBytes = (2 + 3 * 5 + 6 * 31 + 7) / 8;

// Shared by the checked and unchecked readers so both decode alike; a part whose flag is clear
// keeps VqMatrix's defaults.
template <typename Bits>
void DecodeMatrix(Bits& bits, VqMatrix& m) {
    m = VqMatrix();
    if (bits.ReadUB(1)) {
        uint32_t n = bits.ReadUB(5);
        m.scaleX = Fixed16(bits.ReadSB(n));
        m.scaleY = Fixed16(bits.ReadSB(n));
    }
    if (bits.ReadUB(1)) {
        uint32_t n = bits.ReadUB(5);
        m.rotateSkew0 = Fixed16(bits.ReadSB(n));
        m.rotateSkew1 = Fixed16(bits.ReadSB(n));
    }
    uint32_t n = bits.ReadUB(5);
    m.translateX = float(bits.ReadSB(n));
    m.translateY = float(bits.ReadSB(n));
}

}  // namespace

void VqSwfReader::ReadMatrix(VqMatrix& m) {
    bitCount_ = 0;
    // Needs 26 + 8 = 34 bytes, as UncheckedBits loads eight bytes at a time. Nearer the end, the
    // checked path can wait or overrun.
    if (size_ - position_ < kMaxMatrixBytes + 8) {
        DecodeMatrix(*this, m);
        return;
    }
    UncheckedBits bits(body_ + position_);
    DecodeMatrix(bits, m);
    // Where the checked reader would have left off: past the last byte
    // touched, with its unread low bits kept.
    const uint32_t used = bits.BitsRead();
    position_ += (used + 7) / 8;
    // A matrix of 7 bits leaves 1 bit unread; when used is a multiple of 8, the outer modulo turns
    // 8 into 0.
    bitCount_ = (8 - used % 8) % 8;
    bitBuffer_ = body_[position_ - 1] & ((1u << bitCount_) - 1);
}

void VqSwfReader::ReadCxform(VqCxform& c, bool withAlpha) {
    bitCount_ = 0;
    c = VqCxform();
    bool hasAdd = ReadUB(1);
    bool hasMult = ReadUB(1);
    uint32_t bits = ReadUB(4);
    // The add flag comes first, but the multiply terms precede the add terms. Widths are at most
    // 15 bits, so the int16_t casts lose nothing.
    if (hasMult) {
        c.multRed = int16_t(ReadSB(bits));
        c.multGreen = int16_t(ReadSB(bits));
        c.multBlue = int16_t(ReadSB(bits));
        if (withAlpha) c.multAlpha = int16_t(ReadSB(bits));
    }
    if (hasAdd) {
        c.addRed = int16_t(ReadSB(bits));
        c.addGreen = int16_t(ReadSB(bits));
        c.addBlue = int16_t(ReadSB(bits));
        if (withAlpha) c.addAlpha = int16_t(ReadSB(bits));
    }
}

void VqSwfReader::ReadColor(VqColor& color, bool withAlpha) {
    color.red = ReadU8();
    color.green = ReadU8();
    color.blue = ReadU8();
    color.alpha = withAlpha ? ReadU8() : 255;
}

bool VqSwfReader::ReadString(VqString& string) {
    bitCount_ = 0;
    uint32_t searched = 0;
    const void* nul = nullptr;
    for (;;) {
        uint32_t available = size_ - position_;
        if (available > searched)
            nul = std::memchr(body_ + position_ + searched, 0, available - searched);
        // Remembered so that each pass scans only the bytes that arrived since the last.
        searched = available;
        if (nul || !feed_) break;
        AwaitBody(uint64_t(size_) + 1);  // the text may go on in bytes still inflating
    }
    const uint8_t* start = body_ + position_;
    uint32_t available = size_ - position_;
    uint32_t length;
    if (nul) {
        length = uint32_t(static_cast<const uint8_t*>(nul) - start);
        position_ += length + 1;
    } else {
        // Unterminated: the text runs to the end of the delivered bytes.
        length = available;
        position_ = size_;
        overrun_ = true;
    }
    // The cursor has already passed the text, so a failed allocation does not disturb later reads.
    // Unterminated text still returns true, with overrun_ set.
    if (!string.Allocate(int32_t(length))) return false;
    if (length) std::memcpy(string.text, start, length);
    string.text[length] = 0;
    return true;
}

bool InflateBlock(const uint8_t* source, uint32_t sourceLength, uint8_t* destination,
                  uint32_t destinationLength) {
    z_stream zs;
    // Zeroed allocator fields make zlib use its default ones.
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit(&zs) != Z_OK) return false;
    zs.next_in = const_cast<Bytef*>(source);
    zs.avail_in = sourceLength;
    zs.next_out = destination;
    zs.avail_out = destinationLength;
    for (;;) {
        // A full destination with data left gives Z_BUF_ERROR: the block is
        // larger than announced, which fails like any other error.
        int rc = inflate(&zs, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            // A stream that ends early would leave the rest undefined.
            if (zs.avail_out != 0) {
                inflateEnd(&zs);
                return false;
            }
            break;
        }
        // Truncated input ends here too: inflate reports Z_BUF_ERROR once it can make no progress,
        // so the loop cannot spin.
        if (rc != Z_OK) {
            inflateEnd(&zs);
            return false;
        }
    }
    return inflateEnd(&zs) == Z_OK;
}
