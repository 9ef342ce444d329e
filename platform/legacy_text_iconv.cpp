#include <iconv.h>

#include <cstring>

#include "platform/legacy_text.h"

namespace {

// Whether every byte above ASCII belongs to a GBK double-byte sequence:
// a lead byte 0x81-0xFE and a trail byte 0x40-0xFE other than 0x7F.
bool LooksLikeGbk(const unsigned char* s, int32_t n) {
    bool any = false;
    for (int32_t i = 0; i < n; ++i) {
        if (s[i] < 0x80) continue;
        if (s[i] == 0x80 || s[i] == 0xFF || i + 1 >= n) return false;
        const unsigned char t = s[i + 1];
        if (t < 0x40 || t == 0x7F || t == 0xFF) return false;
        ++i;
        any = true;
    }
    return any;
}

bool Latin1(const unsigned char* s, int32_t n, VqTArray<char>& out) {
    for (int32_t i = 0; i < n; ++i) {
        if (s[i] < 0x80) {
            if (!out.Add(char(s[i]))) return false;
        } else if (!out.Add(char(0xC0 | (s[i] >> 6))) || !out.Add(char(0x80 | (s[i] & 0x3F)))) {
            return false;
        }
    }
    return true;
}

bool Gbk(const char* text, int32_t n, VqTArray<char>& out) {
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == iconv_t(-1)) return false;
    // Each GBK pair becomes at most 3 UTF-8 bytes: 2n is enough.
    const int32_t start = out.Count();
    if (!out.SetCount(start + n * 2 + 4)) {
        iconv_close(cd);
        return false;
    }
    char* in = const_cast<char*>(text);
    size_t inLeft = size_t(n);
    char* to = out.Data() + start;
    size_t toLeft = size_t(n) * 2 + 4;
    const size_t r = iconv(cd, &in, &inLeft, &to, &toLeft);
    iconv_close(cd);
    if (r == size_t(-1) || inLeft != 0) {
        out.SetCount(start);
        return false;
    }
    out.SetCount(int32_t(to - out.Data()));
    return true;
}

}  // namespace

bool VqLegacyTextToUtf8(const char* text, int32_t n, VqTArray<char>& out) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    if (LooksLikeGbk(s, n) && Gbk(text, n, out)) return true;
    return Latin1(s, n, out);
}
