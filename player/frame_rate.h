// The rate a movie is played at: the header's, brought into the range a
// player can keep (a rate of 1/256 frame a second would stand still for
// minutes between frames), and the format's default where the header
// gives none. Every host paces, and tools time sound and video, by it.
#pragma once
#include <algorithm>

inline constexpr float kVqMinFrameRate = 0.1f;
inline constexpr float kVqMaxFrameRate = 120.0f;
inline constexpr float kVqDefaultFrameRate = 12.0f;

inline float VqPlayedFrameRate(float headerRate) {
    if (!(headerRate > 0)) return kVqDefaultFrameRate;  // NaN too
    return std::clamp(headerRate, kVqMinFrameRate, kVqMaxFrameRate);
}
