/*
 * Holds the two version numbers that the about box joins with a dot.
 */
#pragma once

inline constexpr int kOrvoVersionMajor = 1;
inline constexpr int kOrvoVersionMinor = 7;
