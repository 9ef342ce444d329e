// VqRateMeter: the frame rate a movie really plays at, over the last
// second. The window polls the frame it shows more often than frames
// change; each change is noted with its time, and the rate is the frames
// between the oldest and newest note kept, over the time between them.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

class VqRateMeter {
public:
    static constexpr uint32_t kSpanMs = 1000;
    // Notes closer together than this are not enough to say a rate.
    static constexpr uint32_t kMinSpanMs = 400;

    // Forgets what was measured (a seek, a pause, a new movie).
    void Restart();
    // The frame shown at now; a smaller frame than the last is a loop.
    void Note(uint32_t now, uint32_t frame);
    // Frames per second times 100, 0 while there is not enough to say.
    uint32_t RateTimes100() const;

private:
    struct Sample {
        uint32_t time;
        uint64_t frames;  // frames passed since the restart
    };
    // More notes than the fastest movie makes in a second, and one before.
    static constexpr int32_t kCapacity = 256;

    const Sample& At(int32_t i) const { return samples_[std::size_t((first_ + i) % kCapacity)]; }

    std::array<Sample, kCapacity> samples_{};
    int32_t first_ = 0, count_ = 0;
    uint32_t lastFrame_ = 0;
    uint64_t frames_ = 0;
    bool started_ = false;
};
