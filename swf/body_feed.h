// A compressed movie body inflated on a worker thread, handed to the loader
// in pieces as they come, so the tag walk runs while the rest inflates.
#pragma once
#include <cstdint>

class VqInStream;

class VqBodyFeed {
public:
    // Starts inflating at most `limit` bytes of what `source` delivers. Null
    // when the thread or its state cannot be had; the source is read only
    // by the worker until Stop returns.
    static VqBodyFeed* Start(VqInStream* source, uint64_t limit);

    // Copies up to `room` bytes in delivery order into `destination`. With
    // `wait` it blocks until at least one byte is there or the body has
    // ended; 0 then means the end. Without it, 0 means nothing is ready.
    uint32_t Take(uint8_t* destination, uint32_t room, bool wait);
    // Whether Take would find bytes without waiting.
    bool Ready() const;

    // Stops the worker, waits until it no longer reads the source, and frees
    // the feed with whatever it still held.
    void Stop();

    // Bytes inflated per piece, and how far the worker may run ahead of the
    // loader before it waits for it.
    static constexpr uint32_t kPieceBytes = 256 * 1024;
    static constexpr uint64_t kMaxAheadBytes = 16 * 1024 * 1024;

    struct Shared;
    struct Piece;

private:
    explicit VqBodyFeed(Shared* shared) : shared_(shared) {}
    Piece* Pop(bool wait);

    Shared* shared_;
    Piece* current_ = nullptr;  // the piece being copied out, the loader's own
    uint32_t offset_ = 0;       // into current_
};
