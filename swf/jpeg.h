// JPEG decoding for the bitmap tags, through libjpeg's decompressor with a
// memory source and an error manager that jumps back to the decoding call
// (no message is printed, nothing exits).
#pragma once
#include <cstdint>

class VqImage;
struct VqJpegDecoder;

// A decompressor ready for data, or null when out of memory.
VqJpegDecoder* VqJpegCreate();
void VqJpegDestroy(VqJpegDecoder* decoder);

// Reads a stream that may hold tables only (JPEGTables, or the tables that
// open DefineBitsJPEG2 data). When the stream holds an image header as
// well, that header is read and the next decode starts from it. False on
// any libjpeg error; the decoder keeps the tables it read before.
bool VqJpegReadHeader(VqJpegDecoder* decoder, const uint8_t* data, uint32_t size);

// JPEGTables: like VqJpegReadHeader, then goes on through every further
// stream of the block that starts with SOI, so tables behind an empty
// stream (the mended erroneous header) are read too.
bool VqJpegReadTables(VqJpegDecoder* decoder, const uint8_t* data, uint32_t size);

// Decodes one picture. With data, the decoder reads that block; without,
// it goes on in the block it has. The picture is RGB or luminance, with an
// alpha channel (left for the caller to fill) when withAlpha is set. Null on
// any error, on more than 8 bits per sample, on a colour space other than
// grey or RGB, on sizes past kMaxImagePixels or maxPixels, on sizes the
// block's bytes cannot encode, and when the coded data ends before the
// picture does; the decoder stays usable.
VqImage* VqJpegDecode(VqJpegDecoder* decoder, const uint8_t* data, uint32_t size, bool withAlpha,
                      int64_t maxPixels = INT64_MAX);

// Older writers put FF D9 FF D8 in front of the data: turned into FF D8 FF
// D9 in place, an empty tables stream that libjpeg reads like any other.
void VqJpegFixHeader(uint8_t* data, uint32_t size);
