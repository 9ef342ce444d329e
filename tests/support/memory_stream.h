// An input stream over bytes in memory, delivering at most chunk bytes per
// read so that tests can exercise short reads.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "swf/stream.h"

class MemoryStream : public VqInStream {
public:
    explicit MemoryStream(const std::vector<uint8_t>& bytes, int32_t chunk = INT32_MAX)
        : data_(bytes.data()), size_(bytes.size()), chunk_(chunk) {}
    MemoryStream(const uint8_t* data, size_t size) : data_(data), size_(size), chunk_(INT32_MAX) {}

    int32_t Read(void* buffer, int32_t count) override {
        if (count <= 0) return 0;
        size_t n = std::min<size_t>({size_t(count), size_ - position_, size_t(chunk_)});
        if (n) std::memcpy(buffer, data_ + position_, n);
        position_ += n;
        ++reads_;
        return int32_t(n);
    }
    int32_t Close() override { return 0; }
    int reads() const { return reads_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
    int32_t chunk_;
    int reads_ = 0;
};
