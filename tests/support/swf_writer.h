// Writes SWF bytes for fixtures: bit fields most significant bit first,
// the primitive records, tags with short and long headers, whole movies
// plain or compressed. Tests build the exact bytes they are about.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

class SwfBits {
public:
    void UB(uint32_t value, int bits);
    void SB(int32_t value, int bits);
    void Align();  // pads the partial byte with zero bits
    void U8(uint8_t v);
    void U16(uint16_t v);
    void U32(uint32_t v);
    void Append(const Bytes& b);
    void String(const std::string& s);  // with its NUL
    void Rect(int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax);
    // Scale and rotate in 16.16 fixed point as stored; translate in twips.
    void Matrix(bool hasScale, int32_t sx, int32_t sy, bool hasRotate, int32_t r0, int32_t r1,
                int32_t tx, int32_t ty);
    void Translate(int32_t tx, int32_t ty) { Matrix(false, 0, 0, false, 0, 0, tx, ty); }
    // Terms in the order of the record: multiply (r,g,b[,a]) then add.
    void Cxform(bool withAlpha, bool hasMult, const int32_t mult[4], bool hasAdd, const int32_t add[4]);
    void Rgb(uint8_t r, uint8_t g, uint8_t b);
    void Rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a);

    const Bytes& Data();  // aligned bytes so far
    size_t Size() const { return bytes_.size(); }

    // Smallest field widths that hold a value.
    static int SignedBits(int32_t v);
    static int UnsignedBits(uint32_t v);

private:
    Bytes bytes_;
    uint8_t partial_ = 0;
    int used_ = 0;  // bits used in partial_
};

// A sequence of tags: a movie's or a sprite's timeline.
class SwfTags {
public:
    // A tag with its header; long forces the 32-bit length form.
    SwfTags& Tag(uint16_t code, const Bytes& body = {}, bool forceLong = false);
    SwfTags& Raw(const Bytes& bytes);
    SwfTags& ShowFrame() { return Tag(1); }
    SwfTags& End() { return Tag(0); }

    SwfTags& SetBackgroundColor(uint8_t r, uint8_t g, uint8_t b);
    SwfTags& FrameLabel(const std::string& label);
    SwfTags& DoAction(const Bytes& actions);  // actions should end with 0x00
    SwfTags& PlaceObject(uint16_t id, uint16_t depth, int32_t tx, int32_t ty, bool withCxform = false);
    SwfTags& PlaceObject2(uint16_t depth, int id, int32_t tx, int32_t ty, const std::string& name = "",
                          bool move = false);
    SwfTags& RemoveObject(uint16_t id, uint16_t depth);
    SwfTags& RemoveObject2(uint16_t depth);
    SwfTags& DefineSprite(uint16_t id, uint16_t frameCount, const SwfTags& timeline);
    // A rectangle filled with one solid colour, as DefineShape (code 2).
    SwfTags& DefineRectShape(uint16_t id, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t r,
                             uint8_t g, uint8_t b);

    const Bytes& Data() const { return bytes_; }

private:
    Bytes bytes_;
};

struct SwfHeader {
    uint8_t version = 6;
    int32_t xMin = 0, xMax = 11000, yMin = 0, yMax = 8000;
    uint16_t frameRate88 = 12 << 8;
    uint16_t frameCount = 1;
};

// The whole file. FileLength is computed unless given.
Bytes BuildSwf(const SwfHeader& header, const SwfTags& tags, bool compressed = false,
               int64_t fileLengthOverride = -1);

// A ZWS file: the body LZMA-compressed, with or without an end marker,
// under a dictionary size the properties claim.
struct ZwsOptions {
    bool endMarker = true;
    uint32_t dictionaryBytes = 1u << 16;
    int64_t fileLengthOverride = -1;
};
Bytes BuildZws(const SwfHeader& header, const SwfTags& tags, const ZwsOptions& options = {});

bool WriteFile(const std::string& path, const Bytes& bytes);
Bytes ReadFileBytes(const std::string& path);
