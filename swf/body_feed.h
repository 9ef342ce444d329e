// A compressed movie body inflated on a worker thread straight into the
// body's block, so the tag walk runs on what has come while the rest
// inflates.
#pragma once
#include <cstdint>

#include "swf/stream.h"

class VqBodyFeed {
public:
    // Starts decoding what `source` delivers into body[from, end). The
    // worker writes only past what it has reported filled, so the bytes
    // before that are the loader's to read; the block must stay where it is
    // until Stop returns. Null when the thread or its state cannot be had;
    // the source is read only by the worker until Stop returns.
    static VqBodyFeed* Start(VqInStream* source, VqBodyCoding coding, uint8_t* body, uint64_t from,
                             uint64_t end);

    // How far the body is filled, once it is filled past `seen` or the
    // inflating has ended (waiting until then).
    uint64_t Await(uint64_t seen);

    // Stops the worker, waits until it no longer reads the source or writes
    // the body, and frees the feed.
    void Stop();

    // Bytes inflated between reports: the walk waits for the first of them.
    static constexpr uint32_t kPieceBytes = 256 * 1024;

    struct Shared;

private:
    explicit VqBodyFeed(Shared* shared) : shared_(shared) {}

    Shared* shared_;
};
