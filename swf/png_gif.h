// PNG and GIF pictures, which DefineBitsJPEG2, 3 and 4 may hold in place of
// JPEG data (through libpng and giflib). Both come out as images whose
// colours are multiplied by their alpha, as lossless bitmaps hold them, in
// the smallest format that keeps them.
#pragma once
#include <cstdint>

class VqImage;

enum class VqPictureKind { Jpeg, Png, Gif };

// What the data's signature says it is; anything else is taken as JPEG.
VqPictureKind VqPictureKindOf(const uint8_t* data, uint32_t size);

// Null for data that does not decode, that ends before its picture does,
// or whose size is past kMaxImagePixels or past what its compressed bytes
// can encode (deflate and LZW expand by at most a bounded ratio, so a bomb
// is refused before its pixels are reserved).
VqImage* VqDecodePng(const uint8_t* data, uint32_t size);
// The first picture of the file, on its logical screen: what the picture
// leaves of the screen is transparent.
VqImage* VqDecodeGif(const uint8_t* data, uint32_t size);
