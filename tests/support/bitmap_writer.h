// Writes bitmap definitions for fixtures: zlib-packed pixel data and
// DefineBitsLossless2 of 32-bit ARGB pixels.
#pragma once
#include <cstdint>
#include <vector>

#include "tests/support/swf_writer.h"

// plain packed with zlib, as lossless bitmaps and JPEG alpha planes hold it.
Bytes ZlibPack(const Bytes& plain);
// DefineBitsLossless2, format 5: pixels as ARGB words, top row first.
void AddArgbBitmap(SwfTags& tags, uint16_t id, uint16_t w, uint16_t h, const std::vector<uint32_t>& argb);
