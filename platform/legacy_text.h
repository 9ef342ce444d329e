// Text of movies written before SWF 6 is in the author's code page, which
// the file does not name. It is read as GBK where the bytes form valid GBK
// double-byte sequences (the code page of most such movies that are not
// plain Latin), else as Latin-1.
#pragma once
#include <cstdint>

#include "core/array.h"

// Converts n bytes to UTF-8 into out (no terminator). False only when
// memory runs out.
bool VqLegacyTextToUtf8(const char* text, int32_t n, VqTArray<char>& out);
