// Byte sources for the loader: a file, and a zlib-inflating wrapper for
// compressed movie bodies.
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
