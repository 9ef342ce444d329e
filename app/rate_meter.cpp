#include "app/rate_meter.h"

void VqRateMeter::Restart() {
    first_ = count_ = 0;
    frames_ = 0;
    started_ = false;
}

void VqRateMeter::Note(uint32_t now, uint32_t frame) {
    if (started_ && frame == lastFrame_) return;
    if (started_) {
        // A loop goes on from the first frame: the frames since the start
        // count (the window polls often enough to see the last frame).
        frames_ += frame > lastFrame_ ? frame - lastFrame_ : frame;
    }
    started_ = true;
    lastFrame_ = frame;
    if (count_ == kCapacity) {
        first_ = (first_ + 1) % kCapacity;
        --count_;
    }
    samples_[std::size_t((first_ + count_) % kCapacity)] = Sample{now, frames_};
    ++count_;
    // Kept: the notes of the last second and the one before them, so that
    // a slow movie's span still reaches a second.
    while (count_ > 2 && uint32_t(now - At(1).time) >= kSpanMs) {
        first_ = (first_ + 1) % kCapacity;
        --count_;
    }
}

uint32_t VqRateMeter::RateTimes100() const {
    if (count_ < 2) return 0;
    const Sample& oldest = At(0);
    const Sample& newest = At(count_ - 1);
    const uint32_t span = newest.time - oldest.time;
    if (span < kMinSpanMs) return 0;
    return uint32_t((newest.frames - oldest.frames) * 100000u / span);
}
