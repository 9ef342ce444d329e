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
#include "swf/stream.h"
#include "swf/types.h"

class VqAudio;
class VqBodyFeed;
class VqDictionary;
class VqInStream;
class VqLoadTarget;
class VqMovie;
class VqRecordBatches;
struct VqJpegDecoder;

// Why a load failed, for tools that explain it.
enum class VqLoadError {
    None,
    ShortHeader,        // fewer than 8 header bytes
    NotSwf,             // the signature is neither FWS, CWS nor ZWS
    FileLengthTooSmall, // FileLength below 21
    BodyUnreadable,     // the body could not be allocated, read or inflated
    StageTooSmall,      // stage narrower or lower than one pixel
    OutOfMemory,        // the root timeline could not be allocated
    NoRootClip,         // the target refused the movie
};
const char* VqLoadErrorText(VqLoadError error);

// A definition the walk dropped: its tag code, the offset of its header in
// the file image, and why (static text).
struct VqDroppedTag {
    uint16_t code;
    uint32_t offset;
    const char* reason;
};

// How the walk of the main timeline ended.
enum class VqWalkEnd {
    EndTag,       // an End tag, or the frame limit
    FailedTag,    // a control tag whose failure ends the walk
    Truncated,    // a tag header or body runs past the delivered bytes
    NestingLimit, // sprites nested deeper than kMaxSpriteNesting
};

// How the frame records of a long main timeline (placements, removals,
// actions, labels) are read on worker threads while the walk goes on: in
// batches of tags, joined into the timeline in file order. A movie read so
// comes out exactly as one read on the walk's thread.
struct VqRecordWork {
    int32_t threads = -1;           // workers; -1: a core each but two, at most four
    uint32_t batchTags = 2048;      // tags in a batch; shorter runs are read inline
    uint32_t fromBytes = 4u << 20;  // a movie claiming fewer bytes is read inline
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
    VqBodyCoding Coding() const { return coding_; }
    uint32_t FileLength() const { return fileLength_; }
    uint16_t HeaderFrameCount() const { return headerFrameCount_; }
    VqLoadError Error() const { return error_; }

    // Where the main walk ended; for a failing or truncated tag, its code and
    // the offset of its header in the file image.
    VqWalkEnd WalkEnd() const { return walkEnd_; }
    uint16_t StopTagCode() const { return stopTagCode_; }
    uint32_t StopTagOffset() const { return stopTagOffset_; }
    // Definitions that could not be read were dropped and the walk went on
    // past them: how many, and the code and header offset of the first.
    uint32_t DroppedTagCount() const { return droppedTags_; }
    uint16_t FirstDroppedTagCode() const { return firstDroppedCode_; }
    uint32_t FirstDroppedTagOffset() const { return firstDroppedOffset_; }
    // Every dropped definition in file order (sprites' nested tags among them).
    const VqTArray<VqDroppedTag>& DroppedTags() const { return dropped_; }

    VqDictionary* Dictionary() const { return dictionary_; }
    bool PathsArePostScript() const { return pathsArePostScript_; }

    // Sprites nested deeper than this fail their tag instead of recursing on.
    static constexpr int kMaxSpriteNesting = 32;

    VqRecordWork recordWork;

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
    friend class VqRecordBatches;

    enum class HeaderRead { Ok, NoHeader, BodyCut };
    // Where one walk of a timeline stands.
    struct Walk {
        uint32_t frame = 0;
        uint32_t limit = 0;  // the frames the timeline declared
        VqWalkEnd how = VqWalkEnd::EndTag;
        bool result = true;
        bool bodyCut = false;  // a tag's body ran past the bytes: cutTag
        Tag cutTag{};
        uint32_t inlineThrough = 0;  // tags with headers up to here are read inline
    };

    bool Need(uint32_t n);
    bool NeedMore(uint32_t n);
    bool ReadHeader(VqInStream& stream, VqRect& stage, float& frameRate, uint16_t& frameCount,
                    bool streamed);
    bool ReadBody(VqInStream& stream);
    bool StartBody(VqInStream& stream);
    void AwaitBody(uint64_t end);
    void EndFeed();
    void FreeBody();
    bool WithinWalk(uint32_t from, uint32_t n);
    HeaderRead ReadTagHeader(Tag& tag);
    bool EndsExactly(uint32_t offset) const;
    bool WalkTags(VqMovie& movie, Walk& walk, VqRecordBatches* batches);
    bool GatherBatch(const Tag& first, Walk& walk, VqRecordBatches& batches);
    bool ParseTag(const Tag& tag, VqMovie& movie, uint32_t frame);
    void NoteDefinition(const Tag& tag, VqMovie& movie, uint32_t frame);
    // A reader of another's body up to `size` bytes, for a worker: it
    // neither waits for more nor frees them.
    void ViewBody(const VqSwfReader& owner, uint32_t size);

    VqDictionary* dictionary_ = nullptr;
    uint8_t version_ = 0;
    bool compressed_ = false;  // zlib or LZMA
    VqBodyCoding coding_ = VqBodyCoding::Stored;
    uint32_t fileLength_ = 0;
    uint16_t headerFrameCount_ = 0;
    uint8_t* body_ = nullptr;
    uint32_t size_ = 0;  // bytes delivered, header included
    // A body a feed fills is reserved space of this many bytes that never
    // moves under the walk; 0 for a heap block.
    uint64_t reservedBytes_ = 0;
    bool viewedBody_ = false;  // the body is another reader's (ViewBody)
    // While a compressed body is still inflating: the rest of it. Reads past
    // size_ wait on it before they give up.
    VqBodyFeed* feed_ = nullptr;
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
    uint32_t droppedTags_ = 0;
    uint16_t firstDroppedCode_ = 0;
    uint32_t firstDroppedOffset_ = 0;
    VqTArray<VqDroppedTag> dropped_;
    const char* failReason_ = nullptr;  // why the running handler failed, when it says
    bool backgroundSet_ = false;  // the movie chose its stage colour
};

// The hot primitives are inline: the tag walk calls them for every field.

inline bool VqSwfReader::Need(uint32_t n) {
    if (size_ - position_ >= n) return true;
    return NeedMore(n);
}

inline uint8_t VqSwfReader::ReadU8() {
    bitCount_ = 0;
    if (!Need(1)) return 0;
    return body_[position_++];
}

inline uint16_t VqSwfReader::ReadU16() {
    bitCount_ = 0;
    if (!Need(2)) {
        position_ = size_;
        return 0;
    }
    uint16_t v = uint16_t(body_[position_] | body_[position_ + 1] << 8);
    position_ += 2;
    return v;
}

// Fields are packed most significant bit first and may span bytes; the
// unread low bits of the last byte loaded stay for the next field. Past the
// delivered bytes the bits read as zeros. The bytes a field needs are loaded
// in one go while four are there, as for all but a body's last bytes: the
// matrices of a long movie's placements go through here millions of times.
inline uint32_t VqSwfReader::ReadUB(uint32_t n) {
    uint64_t window = bitBuffer_;
    uint32_t count = bitCount_;
    if (count < n && n <= 32 && size_ - position_ >= 4) {
        const uint8_t* p = body_ + position_;
        const uint32_t word = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        const uint32_t bytes = (n - count + 7) / 8;
        window = window << (8 * bytes) | word >> (32 - 8 * bytes);
        position_ += bytes;
        count += 8 * bytes;
    }
    while (count < n) {
        uint8_t next = 0;
        if (Need(1)) next = body_[position_++];
        window = window << 8 | next;
        count += 8;
    }
    count -= n;
    uint32_t value = uint32_t(window >> count) & uint32_t((uint64_t(1) << n) - 1);
    bitBuffer_ = uint32_t(window & ((uint64_t(1) << count) - 1));
    bitCount_ = count;
    return value;
}

inline int32_t VqSwfReader::ReadSB(uint32_t n) {
    if (n == 0) return 0;
    uint32_t v = ReadUB(n);
    uint32_t sign = 1u << (n - 1);
    return int32_t((v ^ sign) - sign);
}

// Inflates one complete zlib stream into a buffer of known size; a stream
// that ends before filling it fails like one that does not fit.
bool InflateBlock(const uint8_t* source, uint32_t sourceLength, uint8_t* destination,
                  uint32_t destinationLength);
