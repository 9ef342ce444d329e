// PNG files of 8-bit RGBA pixels, top row first: written with zlib by the
// tools and tests, read back for golden images and reference screenshots
// (8-bit grey, RGB, grey-alpha and RGBA, not interlaced).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct RgbaImage {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4

    const uint8_t* At(int32_t x, int32_t y) const { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

bool WritePng(const std::string& path, const RgbaImage& image);
// False with a reason in error when the file is not a PNG this reads.
bool ReadPng(const std::string& path, RgbaImage& image, std::string* error = nullptr);

// How far two images of the same size are apart in red, green and blue.
struct ImageDifference {
    bool sameSize = false;
    int32_t maxChannel = 0;       // the largest channel difference
    double shareWithin = 0;       // share of pixels whose every channel is within the tolerance
    int64_t pixelsOutside = 0;
};
ImageDifference CompareImages(const RgbaImage& a, const RgbaImage& b, int32_t tolerance);
