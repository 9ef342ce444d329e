// Byte sources for the loader: a file, and zlib- and LZMA-decoding wrappers
// for compressed movie bodies.
#pragma once
#include <cstdint>

struct VqFileHandle;

class VqInStream {
public:
    virtual ~VqInStream() = default;
    // Up to count bytes; 0 at the end or on failure, -1 where a stream says so.
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    // 0 on success, -1 on failure.
    virtual int32_t Close() = 0;
};

class VqInFileStream : public VqInStream {
public:
    // A handle given from outside is never closed by the stream.
    explicit VqInFileStream(VqFileHandle* handle = nullptr);
    ~VqInFileStream() override;

    bool Open(const char* path);
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Close() override;
    bool IsOpen() const { return handle_ != nullptr; }

private:
    VqFileHandle* handle_;
    bool owns_;
};

// Inflates what its source delivers. The source is not owned.
class VqInZStream : public VqInStream {
public:
    // Whether the stream's Adler-32 trailer is checked. A movie body is kept
    // as far as it inflated whatever the trailer says, so the loader leaves
    // it unchecked: summing a large body took a quarter of the time its
    // inflating took. Unchecked, a stream that ends with a wrong sum ends as
    // one with the right sum does.
    enum class Trailer { Checked, Unchecked };
    explicit VqInZStream(VqInStream* source, Trailer trailer = Trailer::Checked);
    ~VqInZStream() override;

    // Fills the whole window unless the compressed data ends first. After the
    // end of the data it returns 0; after a data error or source failure -1.
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Close() override;
    bool IsDead() const { return state_ == nullptr; }

    static constexpr int32_t kInputBufferSize = 0x4000;

private:
    struct State;
    VqInStream* source_;
    State* state_;
};

// Decodes the LZMA body of a ZWS movie: what the source delivers after the
// 8-byte file header is the compressed length (4 bytes, not trusted: writers
// disagree on what it counts), the 5 bytes of LZMA properties, then raw LZMA
// data with or without an end marker. The source is not owned.
class VqInLzmaStream : public VqInStream {
public:
    // `outputBound` is the most the body can hold (the header's length less
    // its 8 bytes): the dictionary is never reserved larger, since no match
    // can reach back past the start of the output.
    VqInLzmaStream(VqInStream* source, uint64_t outputBound);
    ~VqInLzmaStream() override;

    // Fills the whole window unless the data ends first; 0 after the end of
    // the data (or of the input), -1 after a data error or source failure.
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Close() override;

    static constexpr int32_t kInputBufferSize = 0x4000;
    static constexpr uint32_t kPrefixBytes = 9;  // compressed length, properties

private:
    struct State;
    bool Start();
    VqInStream* source_;
    State* state_;
    uint64_t outputBound_;
};

// Which of the two stream kinds decodes a compressed movie body.
enum class VqBodyCoding : uint8_t { Stored, Zlib, Lzma };

// A decoding stream of that kind over `source`, or null when out of memory
// (or for a stored body).
VqInStream* VqNewBodyDecoder(VqBodyCoding coding, VqInStream* source, uint64_t outputBound);
