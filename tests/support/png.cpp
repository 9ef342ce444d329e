/*
 * Writes RGBA images as PNG files, reads a limited set of PNGs back into the same layout, and
 * counts how far two images differ. Writing puts a filter byte before each row, packs the rows
 * into a zlib stream in strips spread over threads, then wraps that stream in chunks. Reading runs
 * the other way: it gathers the chunks, unpacks them in one go, undoes each row's filter and
 * widens the pixels to four channels. The strips must be joined in order behind one header and
 * ahead of one checksum, or the result is not a single zlib stream.
 */
#include "tests/support/png.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

namespace {

// Appends v with its most significant byte first, the order PNG and the zlib checksum both need:
// 600 becomes 00 00 02 58.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// The casts come before the shifts because a byte of 0x80 or more shifted by 24 would not fit a
// signed int.
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    Put32(out, uint32_t(data.size()));
    // Taken after the length is written, since the CRC covers the type and the data but not the
    // length.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0, out.data() + start, uInt(out.size() - start));
    Put32(out, uint32_t(crc));
}

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Returns false so that a caller can report and leave in one statement; error may be null.
bool Fail(std::string* error, const char* what) {
    if (error) *error = what;
    return false;
}

// Picks whichever of left, above and upper left is nearest to a + b - c. With 100, 110 and 90 the
// estimate is 120, the distances are 20, 10 and 30, and 110 wins. Ties go to a, then b; another
// order would decode some rows wrongly.
int Paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// One strip of the image data as raw deflate blocks, primed with the 32 KB
// before it, so that it packs as it would within the one stream; the last
// strip ends the stream, the others end on a byte boundary.
bool DeflateStrip(const uint8_t* data, size_t size, const uint8_t* before, size_t beforeSize, bool last,
                  std::vector<uint8_t>& out) {
    z_stream z{};
    // zlib's default level: level 9 took twice as long for files 1 % smaller,
    // and swfrender writes every frame it exports through here.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    bool ok = beforeSize == 0 || deflateSetDictionary(&z, before, uInt(beforeSize)) == Z_OK;
    const uLong room = deflateBound(&z, uLong(size)) + 16;  // and the flush's marker
    // Allocated without throwing, so that a failure becomes a false ok and still reaches
    // deflateEnd. An exception leaving a worker thread would end the process.
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[room]);
    ok = ok && buffer;
    z.next_in = const_cast<uint8_t*>(data);
    z.avail_in = uInt(size);
    z.next_out = buffer.get();
    z.avail_out = uInt(room);
    // One call has to take all the input. Z_SYNC_FLUSH leaves the stream open for the next strip,
    // while Z_FINISH marks the final block and must report the stream's end.
    ok = ok && deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH) == (last ? Z_STREAM_END : Z_OK) && z.avail_in == 0;
    if (ok) out.assign(buffer.get(), buffer.get() + (room - z.avail_out));
    deflateEnd(&z);
    return ok;
}

// The zlib stream of the image data. A large image is packed in strips of
// a fixed size on threads of their own (a frame of 800 by 600 pixels took
// 25 to 60 ms on one); the strips, and so the file, do not depend on how
// many cores the machine has.
bool Deflate(const std::vector<uint8_t>& raw, std::vector<uint8_t>& packed) {
    constexpr size_t kStrip = 256 * 1024, kWindow = 32 * 1024;
    // Rounds up, and gives one strip even for empty input. An 800 by 600 image has 3201 * 600 =
    // 1,920,600 raw bytes, so it makes 8 strips, the last of 85,592 bytes.
    const size_t strips = std::max<size_t>(1, (raw.size() + kStrip - 1) / kStrip);
    std::vector<std::vector<uint8_t>> parts(strips);
    // Chars rather than bools: vector<bool> packs its elements into shared bits, so threads
    // setting neighbouring ones would race.
    std::vector<char> ok(strips, 0);
    auto pack = [&](size_t i) {
        const size_t start = i * kStrip, size = std::min(kStrip, raw.size() - start);
        const size_t window = std::min(start, kWindow);
        ok[i] = DeflateStrip(raw.data() + start, size, raw.data() + start - window, window, i + 1 == strips, parts[i]);
    };
    // A thread a core at most, each taking the next strip left; this one
    // too, so that strips whose threads could not be had are packed here.
    std::atomic<size_t> next{0};
    // The atomic increment hands each index to one thread only, so every strip has a single writer
    // for its slot in parts and ok.
    auto packRest = [&] {
        for (size_t i; (i = next++) < strips;) pack(i);
    };
    // hardware_concurrency may return 0 when the count is unknown.
    const size_t cores = std::max<size_t>(1, std::thread::hardware_concurrency());
    std::vector<std::thread> threads;
    for (size_t t = 1; t < std::min(strips, cores); ++t) {
        try {
            threads.emplace_back(packRest);
        } catch (...) {  // the library reports a failed creation by throwing
            break;
        }
    }
    packRest();
    // Joined before any result is read and before any return, since destroying a thread that is
    // still joinable ends the process.
    for (std::thread& t : threads) t.join();
    packed = {0x78, 0x9C};  // deflate, 32 KB window, default level
    for (size_t i = 0; i < strips; ++i) {
        if (!ok[i]) return false;
        packed.insert(packed.end(), parts[i].begin(), parts[i].end());
    }
    // The checksum covers the unpacked bytes of the whole image, not the strips or their packed
    // form.
    const uLong check = adler32(adler32(0, nullptr, 0), raw.data(), uInt(raw.size()));
    Put32(packed, uint32_t(check));
    return true;
}

}  // namespace

bool WritePng(const std::string& path, const RgbaImage& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != size_t(image.width) * size_t(image.height) * 4)
        return false;
    const size_t stride = size_t(image.width) * 4;
    std::vector<uint8_t> raw;
    raw.reserve((stride + 1) * size_t(image.height));
    for (int32_t y = 0; y < image.height; ++y) {
        raw.push_back(0);  // no filter
        const uint8_t* row = image.pixels.data() + size_t(y) * stride;
        raw.insert(raw.end(), row, row + stride);
    }
    std::vector<uint8_t> packed;
    if (!Deflate(raw, packed)) return false;

    std::vector<uint8_t> out(kSignature, kSignature + 8);
    std::vector<uint8_t> header;
    Put32(header, uint32_t(image.width));
    Put32(header, uint32_t(image.height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, not interlaced
    PutChunk(out, "IHDR", header);
    PutChunk(out, "IDAT", packed);
    PutChunk(out, "IEND", {});
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose comes first so that the file is closed even after a short write. Its result counts
    // too, because buffered bytes may only fail to reach the disk at that point.
    return std::fclose(f) == 0 && written;
}

bool ReadPng(const std::string& path, RgbaImage& image, std::string* error) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return Fail(error, "cannot open the file");
    std::vector<uint8_t> file;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) file.insert(file.end(), buffer, buffer + n);
    std::fclose(f);
    if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) return Fail(error, "not a PNG");

    uint32_t width = 0, height = 0;
    int colourType = -1;
    std::vector<uint8_t> packed;
    // The 12 bytes are a chunk's length, type and CRC. Having that many left keeps the subtraction
    // in the length check from wrapping below zero.
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = Get32(&file[at]);
        if (length > file.size() - at - 12) return Fail(error, "truncated chunk");
        const uint8_t* type = &file[at + 4];
        const uint8_t* data = &file[at + 8];
        if (std::memcmp(type, "IHDR", 4) == 0 && length >= 13) {
            width = Get32(data);
            height = Get32(data + 4);
            if (data[8] != 8 || data[12] != 0) return Fail(error, "only 8-bit, non-interlaced");
            colourType = data[9];
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            // The image's one zlib stream may be split over several IDAT chunks at any byte, so
            // they are joined before unpacking.
            packed.insert(packed.end(), data, data + length);
        }
        at += 12 + size_t(length);
    }
    // Samples per pixel for each accepted colour type. Palette images (type 3) and files with no
    // usable IHDR, where the type is still -1, end up as 0 and are refused.
    int channels = colourType == 0 ? 1 : colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 0;
    if (!channels) return Fail(error, "unsupported colour type");
    // Checked before the buffers are sized from it: at the limit the raw rows take about 1 GB.
    if (width == 0 || height == 0 || width > 16384 || height > 16384) return Fail(error, "bad size");
    const size_t stride = size_t(width) * size_t(channels);
    std::vector<uint8_t> raw((stride + 1) * height);
    uLongf rawSize = uLongf(raw.size());
    // rawSize goes in as the room available and comes back as the bytes produced, so data that
    // unpacks to too few bytes is refused as well.
    if (uncompress(raw.data(), &rawSize, packed.data(), uLong(packed.size())) != Z_OK || rawSize != raw.size())
        return Fail(error, "bad image data");

    // The row above the first counts as all zeros. image is first changed just below: earlier
    // failures leave it alone, while a bad filter byte leaves it partly filled.
    std::vector<uint8_t> previous(stride, 0), current(stride);
    image.width = int32_t(width);
    image.height = int32_t(height);
    image.pixels.assign(size_t(width) * height * 4, 0);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t filter = raw[y * (stride + 1)];
        const uint8_t* in = &raw[y * (stride + 1) + 1];
        for (size_t i = 0; i < stride; ++i) {
            // a is the same channel of the pixel to the left, b the one above and c the one above
            // left; left of the first pixel they count as 0. a must come from current, the decoded
            // row, not from the filtered input.
            const int a = i >= size_t(channels) ? current[i - channels] : 0;
            const int b = previous[i];
            const int c = i >= size_t(channels) ? previous[i - channels] : 0;
            int predictor = 0;
            switch (filter) {
                case 0: predictor = 0; break;
                case 1: predictor = a; break;
                case 2: predictor = b; break;
                case 3: predictor = (a + b) / 2; break;
                case 4: predictor = Paeth(a, b, c); break;
                default: return Fail(error, "bad filter");
            }
            // The sum wraps modulo 256, as the filters require: 250 plus a predictor of 10 gives
            // 4.
            current[i] = uint8_t(in[i] + predictor);
        }
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = &current[size_t(x) * channels];
            uint8_t* q = &image.pixels[(size_t(y) * width + x) * 4];
            // One or two channels mean grey, with the second one as alpha; pixels without alpha
            // become opaque.
            const bool grey = channels < 3;
            q[0] = p[0];
            q[1] = grey ? p[0] : p[1];
            q[2] = grey ? p[0] : p[2];
            q[3] = channels == 4 ? p[3] : channels == 2 ? p[1] : 255;
        }
        previous.swap(current);
    }
    return true;
}

// Judges each pixel by its worst channel among red, green and blue; alpha is ignored. A pixel that
// differs by 2, 0 and 5 is outside a tolerance of 4 but within one of 5. Images of unequal or
// empty size return early with sameSize false and the other results at their defaults.
ImageDifference CompareImages(const RgbaImage& a, const RgbaImage& b, int32_t tolerance) {
    ImageDifference d;
    d.sameSize = a.width == b.width && a.height == b.height && a.width > 0 && a.height > 0;
    if (!d.sameSize) return d;
    const int64_t total = int64_t(a.width) * a.height;
    for (int64_t i = 0; i < total; ++i) {
        int32_t worst = 0;
        for (int ch = 0; ch < 3; ++ch)
            worst = std::max(worst, std::abs(int32_t(a.pixels[size_t(i) * 4 + ch]) - b.pixels[size_t(i) * 4 + ch]));
        d.maxChannel = std::max(d.maxChannel, worst);
        if (worst > tolerance) ++d.pixelsOutside;
    }
    d.shareWithin = double(total - d.pixelsOutside) / double(total);
    return d;
}
