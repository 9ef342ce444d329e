// Writes bitmap definitions for fixtures: zlib-packed pixel data,
// DefineBitsLossless2 of 32-bit ARGB pixels, and JPEG data made with
// libjpeg's compressor.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "tests/support/swf_writer.h"

// plain packed with zlib, as lossless bitmaps and JPEG alpha planes hold it.
Bytes ZlibPack(const Bytes& plain);
// DefineBitsLossless2, format 5: pixels as ARGB words, top row first.
void AddArgbBitmap(SwfTags& tags, uint16_t id, uint16_t w, uint16_t h, const std::vector<uint32_t>& argb);

struct JpegOptions {
    J_COLOR_SPACE space = JCS_RGB;
    bool tablesOnly = false;  // a stream of tables and no image
    bool abbreviated = false; // an image stream without its tables
};
// Channel c at (x, y) of the pictures EncodeJpeg writes.
uint8_t JpegSample(int x, int y, int c);
// A w by h picture at quality 95 whose channel c at (x, y) is JpegSample(x, y, c).
Bytes EncodeJpeg(int w, int h, const JpegOptions& o = {});
