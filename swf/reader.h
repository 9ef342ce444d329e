// VqSwfReader: parses one movie held whole in memory. This header gives the
// primitive readers; the loader's tag walk lives in loader.cpp.
//
// Every read stays inside the bytes actually delivered. A read that would
// pass their end yields zeros and raises the overrun flag, which the tag walk
// treats as the end of the movie.
#pragma once
#include <cstdint>

#include "core/array.h"
#include "core/string.h"
#include "swf/types.h"

class VqAudio;
class VqDictionary;
class VqInStream;
class VqLoadTarget;
class VqMovie;
struct VqJpegDecoder;

// Why a load failed, for tools that explain it.
enum class VqLoadError {
    None,
    ShortHeader,        // fewer than 8 header bytes
    NotSwf,             // the signature is neither FWS nor CWS
    FileLengthTooSmall, // FileLength below 21
    BodyUnreadable,     // the body could not be allocated, read or inflated
    StageTooSmall,      // stage narrower or lower than one pixel
    OutOfMemory,        // the root timeline could not be allocated
    NoRootClip,         // the target refused the movie
};
const char* VqLoadErrorText(VqLoadError error);

// How the walk of the main timeline ended.
enum class VqWalkEnd {
    EndTag,       // an End tag, or the frame limit
    FailedTag,    // a handler whose failure ends the walk
    Truncated,    // a tag header or body runs past the delivered bytes
    NestingLimit, // sprites nested deeper than kMaxSpriteNesting
};

class VqSwfReader {
public:
    VqSwfReader();
    ~VqSwfReader();
    VqSwfReader(const VqSwfReader&) = delete;
    VqSwfReader& operator=(const VqSwfReader&) = delete;

    // Loading (loader.cpp).
    bool LoadMovie(VqInStream& stream, VqLoadTarget& target);
    bool ReadHeader(VqInStream& stream, VqRect& stage, float& frameRate, uint16_t& frameCount);
    bool ParseTimeline(VqMovie& movie);

    // Parses bytes already in memory (tests and tools); the bytes are copied.
    bool SetBody(const uint8_t* bytes, uint32_t size);
    void SetDictionary(VqDictionary* dictionary) { dictionary_ = dictionary; }

    // Primitives. Byte-aligned reads first drop the partial bit byte.
    uint8_t ReadU8();
    uint16_t ReadU16();
    uint32_t ReadU32();
    uint32_t ReadBytes(uint32_t n, void* destination);
    void Skip(uint32_t n);
    uint32_t ReadUB(uint32_t n);
    int32_t ReadSB(uint32_t n);
    void ReadRect(VqRect& rect);
    void ReadMatrix(VqMatrix& matrix);
    void ReadCxform(VqCxform& cxform, bool withAlpha);
    void ReadColor(VqColor& color, bool withAlpha);
    bool ReadString(VqString& string);
    void AlignToByte() { bitCount_ = 0; }

    uint32_t Position() const { return position_; }
    void SetPosition(uint32_t position);
    uint32_t Size() const { return size_; }
    bool Overrun() const { return overrun_; }
    const uint8_t* Body() const { return body_; }

    // Header facts.
    uint8_t Version() const { return version_; }
    bool Compressed() const { return compressed_; }
    uint32_t FileLength() const { return fileLength_; }
    uint16_t HeaderFrameCount() const { return headerFrameCount_; }
    VqLoadError Error() const { return error_; }

    // Where the main walk ended; for a failing or truncated tag, its code and
    // the offset of its header in the file image.
    VqWalkEnd WalkEnd() const { return walkEnd_; }
    uint16_t StopTagCode() const { return stopTagCode_; }
    uint32_t StopTagOffset() const { return stopTagOffset_; }

    VqDictionary* Dictionary() const { return dictionary_; }
    bool PathsArePostScript() const { return pathsArePostScript_; }

    // Sprites nested deeper than this fail their tag instead of recursing on.
    static constexpr int kMaxSpriteNesting = 32;

    // Tag handlers see the tag they are reading.
    struct Tag {
        uint16_t code;
        uint32_t headerOffset;
        uint32_t start;
        uint32_t length;
        uint32_t End() const { return start + length; }
    };

private:
    friend struct VqTagHandlers;

    bool Need(uint32_t n);
    bool ReadBody(VqInStream& stream);
    bool ParseTag(const Tag& tag, VqMovie& movie, uint32_t frame);

    VqDictionary* dictionary_ = nullptr;
    uint8_t version_ = 0;
    bool compressed_ = false;
    uint32_t fileLength_ = 0;
    uint16_t headerFrameCount_ = 0;
    uint8_t* body_ = nullptr;
    uint32_t size_ = 0;  // bytes delivered, header included
    uint32_t walkLimit_ = UINT32_MAX;  // the current timeline's walk ends here
    uint32_t position_ = 0;
    uint32_t bitCount_ = 0;
    uint32_t bitBuffer_ = 0;
    bool overrun_ = false;
    bool pathsArePostScript_ = false;
    VqTArray<VqAudio*> streamStack_;
    VqJpegDecoder* jpegTables_ = nullptr;  // made by the first JPEGTables
    int nesting_ = 0;
    bool nestingLimitHit_ = false;
    VqLoadError error_ = VqLoadError::None;
    VqWalkEnd walkEnd_ = VqWalkEnd::EndTag;
    uint16_t stopTagCode_ = 0;
    uint32_t stopTagOffset_ = 0;
};

// Inflates one complete zlib stream into a buffer of known size; a stream
// that ends before filling it fails like one that does not fit.
bool InflateBlock(const uint8_t* source, uint32_t sourceLength, uint8_t* destination,
                  uint32_t destinationLength);
