// The area-averaging resampler behind VqImage::ResizeFiltered.
#include <cstring>

#include "core/memory.h"
#include "graphics/image.h"

namespace {

constexpr int64_t kOne = 65536;          // 1.0 in 16.16 fixed point
constexpr int32_t kMinLastWeight = 17;   // a thinner last sliver is left out
constexpr int32_t kHalvingRatio = 16;    // halve while this far too large

struct Picture {
    int32_t width, height, stride;
    const uint8_t* pixels;
};

// Halves the picture in the directions asked into out (which may be the
// source buffer itself: every write lands at or before the bytes it reads).
// An odd size loses its last column or row.
Picture Halve(const Picture& in, bool across, bool down, int32_t bytes, uint8_t* out) {
    Picture result{across ? in.width / 2 : in.width, down ? in.height / 2 : in.height, 0, out};
    result.stride = (result.width * bytes + 3) / 4 * 4;
    const int32_t step = across ? bytes : 0;  // offset of the right-hand neighbour
    for (int32_t y = 0; y < result.height; ++y) {
        const uint8_t* a = in.pixels + int64_t(down ? 2 * y : y) * in.stride;
        const uint8_t* b = down ? a + in.stride : a;
        uint8_t* d = out + int64_t(y) * result.stride;
        for (int32_t x = 0; x < result.width; ++x) {
            const int32_t s = (across ? 2 * x : x) * bytes;
            for (int32_t c = 0; c < bytes; ++c) {
                if (across && down) {
                    d[c] = uint8_t((a[s + c] + a[s + step + c] + b[s + c] + b[s + step + c]) >> 2);
                } else {
                    d[c] = uint8_t((a[s + c] + (across ? a[s + step + c] : b[s + c])) >> 1);
                }
            }
            d += bytes;
        }
    }
    return result;
}

// A span [start, start + length) in 16.16 source coordinates.
struct Span {
    int32_t first, last;      // first and last source index touched
    uint32_t firstWeight;     // share of the first index
    uint32_t lastWeight;      // share of the last index; 0 when not counted
    bool single;              // the span lies inside one source index
};

Span SpanAt(int64_t start, int64_t length) {
    const int64_t end = start + length;
    Span s;
    s.first = int32_t(start >> 16);
    s.last = int32_t(end >> 16);
    s.firstWeight = uint32_t(kOne - (start & 0xFFFF));
    s.lastWeight = uint32_t(end & 0xFFFF);
    s.single = s.last == s.first || (s.last == s.first + 1 && s.lastWeight == 0);
    if (s.lastWeight < uint32_t(kMinLastWeight)) s.lastWeight = 0;
    return s;
}

// Averages one source row across into out (destination width pixels).
void AverageRow(const uint8_t* row, int32_t bytes, int32_t dstWidth, int64_t gx, uint8_t* out) {
    for (int32_t k = 0; k < dstWidth; ++k) {
        const Span s = SpanAt(k * gx, gx);
        uint8_t* d = out + k * bytes;
        const uint8_t* p = row + s.first * bytes;
        if (s.single) {
            std::memcpy(d, p, size_t(bytes));
            continue;
        }
        for (int32_t c = 0; c < bytes; ++c) {
            uint32_t sum = p[c] * s.firstWeight;
            for (int32_t m = s.first + 1; m < s.last; ++m) sum += uint32_t(row[m * bytes + c]) << 16;
            if (s.lastWeight) sum += row[s.last * bytes + c] * s.lastWeight;
            d[c] = uint8_t(sum / uint32_t(gx));
        }
    }
}

}  // namespace

bool VqResample(int32_t srcWidth, int32_t srcHeight, int32_t bytes, int32_t srcStride,
                const uint8_t* src, int32_t dstWidth, int32_t dstHeight, int32_t dstStride,
                uint8_t* dst, VqAbortCallback abort, void* user) {
    if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0 || bytes < 1 || bytes > 4)
        return false;
    Picture in{srcWidth, srcHeight, srcStride, src};
    uint8_t* work = nullptr;  // allocated by the first halving, reused by the rest
    for (;;) {
        const bool across = in.width >= int64_t(kHalvingRatio) * dstWidth;
        const bool down = in.height >= int64_t(kHalvingRatio) * dstHeight;
        if (!across && !down) break;
        if (abort && abort(user)) {
            VqFree(work);
            return false;
        }
        if (!work) {
            int32_t w = across ? in.width / 2 : in.width;
            int32_t h = down ? in.height / 2 : in.height;
            work = static_cast<uint8_t*>(VqMalloc(size_t((w * bytes + 3) / 4 * 4) * size_t(h)));
            if (!work) return false;
        }
        in = Halve(in, across, down, bytes, work);
    }

    // Each destination pixel covers gx by gy source pixels (16.16).
    const int64_t gx = (int64_t(in.width) << 16) / dstWidth;
    const int64_t gy = (int64_t(in.height) << 16) / dstHeight;
    const size_t rowBytes = size_t(dstWidth) * size_t(bytes);
    auto* sums = static_cast<uint32_t*>(VqMalloc(rowBytes * sizeof(uint32_t)));
    auto* across = static_cast<uint8_t*>(VqMalloc(rowBytes));
    bool ok = sums && across;
    int32_t averagedRow = -1;  // the source row whose average is in `across`
    auto averaged = [&](int32_t sourceRow) {
        if (sourceRow != averagedRow) {
            AverageRow(in.pixels + int64_t(sourceRow) * in.stride, bytes, dstWidth, gx, across);
            averagedRow = sourceRow;
        }
        return across;
    };
    for (int32_t i = 0; ok && i < dstHeight; ++i) {
        if ((i & 7) == 0 && abort && abort(user)) {
            ok = false;
            break;
        }
        uint8_t* d = dst + int64_t(i) * dstStride;
        const Span s = SpanAt(i * gy, gy);
        if (s.single) {
            std::memcpy(d, averaged(s.first), rowBytes);
            continue;
        }
        const uint8_t* row = averaged(s.first);
        for (size_t n = 0; n < rowBytes; ++n) sums[n] = row[n] * s.firstWeight;
        for (int32_t m = s.first + 1; m < s.last; ++m) {
            row = averaged(m);
            for (size_t n = 0; n < rowBytes; ++n) sums[n] += uint32_t(row[n]) << 16;
        }
        if (s.lastWeight) {
            row = averaged(s.last);
            for (size_t n = 0; n < rowBytes; ++n) sums[n] += row[n] * s.lastWeight;
        }
        for (size_t n = 0; n < rowBytes; ++n) d[n] = uint8_t(sums[n] / uint32_t(gy));
    }
    VqFree(sums);
    VqFree(across);
    VqFree(work);
    return ok;
}
