// The records that the SWF primitives produce, shared by the whole engine.
#pragma once
#include <cstdint>

// Integer twips, in the order of the SWF RECT.
struct VqRect {
    int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
};

// x' = scaleX*x + rotateSkew1*y + translateX
// y' = rotateSkew0*x + scaleY*y + translateY   (translations in twips)
struct VqMatrix {
    float scaleX = 1, scaleY = 1, rotateSkew0 = 0, rotateSkew1 = 0, translateX = 0, translateY = 0;
    bool operator==(const VqMatrix&) const = default;
};

// Add terms in colour units, multiply terms in 8.8 fixed point (256 = 1.0).
struct VqCxform {
    int16_t addRed = 0, addGreen = 0, addBlue = 0, addAlpha = 0;
    int16_t multRed = 256, multGreen = 256, multBlue = 256, multAlpha = 256;
    bool operator==(const VqCxform&) const = default;
};

struct VqColor {
    uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    bool operator==(const VqColor&) const = default;
};
