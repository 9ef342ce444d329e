/*
 * Turns the output of ffmpeg and lame into sound fixtures and measures how well two decoded
 * signals agree. Each producer synthesises a signal, runs a tool through the shell on files named
 * by TempPath, and splits the result into MPEG frames or FLV packets. The movie builders then wrap
 * those pieces in stream blocks or a DefineSound, so a producer has to run before its builder.
 * Failure shows as an empty path, vector or byte string, not as an exception. Correlation scores
 * one alignment of two sample runs, and BestLag searches for the best one.
 */
#include "tests/support/sound_movie.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

// Judges by exit status alone. The second spelling is for tools such as ffmpeg that take -version
// with a single dash.
bool HaveTool(const char* name) {
    return std::system((std::string(name) + " --version >/dev/null 2>&1").c_str()) == 0 ||
           std::system((std::string(name) + " -version >/dev/null 2>&1").c_str()) == 0;
}

// An empty TMPDIR counts as unset. The process id keeps parallel test runs apart, but the same
// name within one process gives the same path, so a later file replaces an earlier one.
std::string TempPath(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/pellix_" + std::to_string(getpid()) + "_" + name;
}

namespace {

// The frame count of a movie is the number of ShowFrame tags.
void WriteFrameCount(Bytes& swf) {
    // Works on an uncompressed movie, since it reads the RECT straight from byte 8. The RECT is 5
    // bits of width and four fields of that width, rounded up to bytes, and the 2-byte frame rate
    // follows it. With 15-bit fields that is 65 bits, so 9 bytes, and the count lies at 8 + 9 + 2
    // = 19.
    const int nbits = swf[8] >> 3;
    const size_t countAt = 8 + size_t((5 + 4 * nbits + 7) / 8) + 2;
    uint16_t frames = 0;
    for (size_t p = countAt + 2; p + 2 <= swf.size();) {
        const uint16_t h = uint16_t(swf[p] | swf[p + 1] << 8);
        p += 2;
        uint32_t length = h & 63;
        // A 6-bit length of 63 means the real length follows in 32 bits.
        if (length == 63 && p + 4 <= swf.size()) {
            length = uint32_t(swf[p] | swf[p + 1] << 8 | swf[p + 2] << 16 | uint32_t(swf[p + 3]) << 24);
            p += 4;
        }
        if ((h >> 6) == 1) ++frames;
        // The End tag closes the main timeline, so nothing after it is counted.
        if ((h >> 6) == 0) break;
        p += length;
    }
    // Overwrites two bytes in place, so the file length in the header still holds.
    swf[countAt] = uint8_t(frames);
    swf[countAt + 1] = uint8_t(frames >> 8);
}

}  // namespace

std::string FfmpegSoundMovie(int rate, int channels, double seconds, int fps) {
    const std::string path = TempPath("ff_" + std::to_string(rate) + "_" + std::to_string(channels) + ".swf");
    char command[512];
    std::snprintf(command, sizeof command,
                  "ffmpeg -v error -y -f lavfi -i color=size=16x16:rate=%d -f lavfi "
                  "-i anoisesrc=color=pink:seed=7:amplitude=0.4:sample_rate=%d -t %.3f -ac %d "
                  "-c:v mjpeg -c:a libmp3lame -f swf %s",
                  fps, rate, seconds, channels, path.c_str());
    if (std::system(command) != 0) return "";
    Bytes swf = ReadFileBytes(path);
    // The widest RECT, with 31-bit fields, takes 17 bytes and puts the frame count at 27 and 28,
    // so 32 bytes cover each fixed read in WriteFrameCount.
    if (swf.size() < 32) return "";
    WriteFrameCount(swf);
    return WriteFile(path, swf) ? path : "";
}

// No sample rate is passed, so the samples stay at the rate of the source. The raw file sits
// beside the input and is removed once read.
std::vector<int16_t> FfmpegDecode(const std::string& path, int channels) {
    const std::string raw = path + ".raw";
    const std::string command = "ffmpeg -v error -y -i " + path + " -f s16le -ac " + std::to_string(channels) +
                                " " + raw;
    std::vector<int16_t> samples;
    if (std::system(command.c_str()) != 0) return samples;
    const Bytes bytes = ReadFileBytes(raw);
    samples.resize(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    std::remove(raw.c_str());
    return samples;
}

namespace {

// The length of the MPEG-1 or MPEG-2 layer III frame whose header starts at p.
uint32_t Layer3FrameLength(const uint8_t* p, int& samples) {
    static const int kMpeg1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int kMpeg2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    static const int kRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    // A frame starts with eleven set bits. Zero is returned for anything that is not a usable
    // header, and samples is then left alone.
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return 0;
    const int version = (p[1] >> 3) & 3;
    const int rateIndex = (p[2] >> 2) & 3;
    if (version == 1 || rateIndex == 3) return 0;
    const int kbps = (version == 3 ? kMpeg1 : kMpeg2)[p[2] >> 4];
    const int rate = kRates[version][rateIndex];
    // Bitrate indexes 0 (free format) and 15 (invalid) are zero in both tables, and no length can
    // be computed from them.
    if (!kbps) return 0;
    samples = version == 3 ? 1152 : 576;
    // The division truncates and the padding bit adds one byte: MPEG-1 at 128 kbps and 44100 Hz
    // gives 417, or 418 when padded.
    return uint32_t((version == 3 ? 144000 : 72000) * kbps / rate + ((p[2] >> 1) & 1));
}

}  // namespace

// When a step fails, mp3 and frameStarts stay empty although path is already set, so callers must
// look at mp3 and not at path.
LameSound LameEncode(int rate, int channels, double seconds, int kbps) {
    LameSound s;
    const std::string raw = TempPath("lame_" + std::to_string(rate) + ".raw");
    s.path = TempPath("lame_" + std::to_string(rate) + "_" + std::to_string(channels) + ".mp3");
    const size_t frames = size_t(seconds * rate);
    Bytes pcm;
    pcm.reserve(frames * size_t(channels) * 2);
    // A fixed seed makes the signal the same on each run.
    uint32_t noise = 12345;
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        // The phase grows with the square of t, so the pitch heard is 200 + 600t Hz: 200 at the
        // start and 800 after one second.
        const double tone = std::sin(2 * M_PI * (200 + 300 * t) * t);
        for (int c = 0; c < channels; ++c) {
            noise = noise * 1664525u + 1013904223u;
            // Tone and noise together stay within 0.6, so the scaled sample stays within 12000 and
            // cannot overflow 16 bits. The generator advances per channel, which makes left and
            // right differ.
            const double v = 0.4 * tone + 0.2 * (double(noise >> 16) / 32768.0 - 1.0) * (c ? -1 : 1);
            const int16_t sample = int16_t(v * 20000);
            pcm.push_back(uint8_t(sample));
            pcm.push_back(uint8_t(uint16_t(sample) >> 8));
        }
    }
    if (!WriteFile(raw, pcm)) return s;
    // lame takes the rate in kHz, so 22050 is passed as 22.050. The input has no header, so its
    // width, sign and byte order must match the bytes pushed above.
    char command[512];
    // -t: no information frame, so every frame is sound.
    std::snprintf(command, sizeof command,
                  "lame --quiet -r -s %.3f --bitwidth 16 --signed --little-endian -m %s -b %d -t %s %s 2>/dev/null", rate / 1000.0,
                  channels == 2 ? "j" : "m", kbps, raw.c_str(), s.path.c_str());
    const int result = std::system(command);
    std::remove(raw.c_str());
    if (result != 0) return s;
    s.mp3 = ReadFileBytes(s.path);
    // Steps from header to header by computed length and ends at the first bytes that do not parse
    // as a frame.
    for (size_t p = 0; p + 4 <= s.mp3.size();) {
        int samples = 0;
        const uint32_t length = Layer3FrameLength(&s.mp3[p], samples);
        if (!length) break;
        s.frameStarts.push_back(uint32_t(p));
        s.samplesPerFrame = samples;
        p += length;
    }
    return s;
}

Bytes LameStreamMovie(const LameSound& sound, int rate, int channels, int fps, int startFrame, int16_t seekSamples,
                      int extraFrames, int format) {
    // Rates other than 5500, 11025 and 22050 get code 3, which stands for 44100 Hz.
    const int rateCode = rate == 11025 ? 1 : rate == 22050 ? 2 : rate == 5500 ? 0 : 3;
    SwfTags tags;
    SwfBits head;
    // After four reserved bits come the playback format and then the stream format, both with the
    // same rate, sample size and channels.
    head.UB(0, 4);
    head.UB(uint32_t(rateCode), 2);
    head.UB(1, 1);
    head.UB(channels == 2 ? 1 : 0, 1);
    head.UB(uint32_t(format), 4);
    head.UB(uint32_t(rateCode), 2);
    head.UB(1, 1);
    head.UB(channels == 2 ? 1 : 0, 1);
    head.U16(uint16_t(rate / fps));
    tags.Tag(45, head.Data());
    const size_t count = sound.frameStarts.size();
    size_t next = 0;
    int frame = 0;
    // Runs on past the last MPEG frame if startFrame has not been reached yet, so a silent lead-in
    // is written even for an empty sound.
    for (; next < count || frame < startFrame; ++frame) {
        if (frame >= startFrame) {
            // The MPEG frames whose first sample falls before the end of
            // this movie frame.
            const double end = double(frame + 1 - startFrame) * rate / fps;
            // At 22050 Hz, 12 fps and 576 samples a frame, the first movie frame ends at 1837.5
            // and takes the MPEG frames starting at 0, 576, 1152 and 1728. The second ends at 3675
            // and takes three.
            const size_t first = next;
            while (next < count && double(next * size_t(sound.samplesPerFrame)) < end) ++next;
            // When movie frames are shorter than MPEG frames, some have nothing due and get no
            // block. At 11025 Hz and 30 fps the third is such a frame.
            if (next > first) {
                const size_t from = sound.frameStarts[first];
                // The last block runs to the end of the MP3, taking whatever bytes follow the last
                // parsed frame.
                const size_t to = next < count ? sound.frameStarts[next] : sound.mp3.size();
                SwfBits block;
                if (format == 2) {
                    block.U16(uint16_t((next - first) * size_t(sound.samplesPerFrame)));
                    // The cast keeps the bit pattern, so a negative seek is written in two's
                    // complement.
                    block.U16(uint16_t(frame == startFrame ? seekSamples : 0));
                }
                block.Append(Bytes(sound.mp3.begin() + long(from), sound.mp3.begin() + long(to)));
                tags.Tag(19, block.Data(), true);
            }
        }
        tags.ShowFrame();
    }
    // Advancing frame here too keeps the header's count equal to the ShowFrame tags written.
    for (int i = 0; i < extraFrames; ++i, ++frame) tags.ShowFrame();
    tags.End();
    SwfHeader header;
    header.frameRate88 = uint16_t(fps << 8);
    header.frameCount = uint16_t(frame);
    header.xMax = 2000;
    header.yMax = 2000;
    return BuildSwf(header, tags);
}

// Pairs that fall outside either signal are skipped, so the overlap may be shorter than span.
// Fewer than two pairs, or a constant signal, gives 0.
double Correlation(const std::vector<int16_t>& a, const std::vector<int16_t>& b, long lag, size_t from,
                   size_t span) {
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    size_t n = 0;
    for (size_t i = from; i < from + span && i < a.size(); ++i) {
        const long j = long(i) + lag;
        if (j < 0 || size_t(j) >= b.size()) continue;
        const double x = a[i], y = b[size_t(j)];
        sa += x;
        sb += y;
        saa += x * x;
        sbb += y * y;
        sab += x * y;
        ++n;
    }
    if (n < 2) return 0;
    const double cov = sab - sa * sb / double(n);
    const double va = saa - sa * sa / double(n), vb = sbb - sb * sb / double(n);
    // The covariance and both variances are sums not divided by n, and n cancels in the quotient.
    return va > 0 && vb > 0 ? cov / std::sqrt(va * vb) : 0;
}

long BestLag(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t from, size_t span, long maxLag,
             long step) {
    long best = 0;
    // Lies below the least possible correlation of -1, so the first lag tried is taken. Ties keep
    // the earlier lag, so signals that score 0 throughout return -maxLag.
    double bestValue = -2;
    // step must be positive. Lags count up from -maxLag, so a coarse step can miss 0: maxLag 10
    // with step 4 tries -10, -6, -2, 2, 6 and 10.
    for (long lag = -maxLag; lag <= maxLag; lag += step) {
        const double c = Correlation(a, b, lag, from, span);
        if (c > bestValue) {
            bestValue = c;
            best = lag;
        }
    }
    return best;
}

FlvSound FfmpegFlvSound(const std::string& codec, int rate, int channels, double seconds) {
    FlvSound s;
    s.path = TempPath("flv_" + codec + "_" + std::to_string(rate) + "_" + std::to_string(channels) + "_" +
                      std::to_string(int(seconds * 1000)) + ".flv");
    char command[512];
    std::snprintf(command, sizeof command,
                  "ffmpeg -v error -y -f lavfi -i anoisesrc=color=pink:seed=7:amplitude=0.4:sample_rate=%d "
                  "-t %.3f -ac %d -c:a %s -f flv %s",
                  rate, seconds, channels, codec.c_str(), s.path.c_str());
    if (std::system(command) != 0) return s;
    const Bytes flv = ReadFileBytes(s.path);
    // Header (9 bytes) and the first previous-tag size, then tags of type,
    // 24-bit size, timestamp (4), stream id (3), data and a trailing size.
    for (size_t p = 13; p + 11 <= flv.size();) {
        const uint8_t type = flv[p];
        const size_t size = size_t(flv[p + 1]) << 16 | size_t(flv[p + 2]) << 8 | flv[p + 3];
        const size_t data = p + 11;
        // A tag cut off by the end of the file ends the walk, and the packets before it are kept.
        if (data + size > flv.size()) break;
        if (type == 8 && size > 1) {
            // The byte 0x2F, for example, gives format 2, rate code 3, 16 bits and stereo. Each
            // audio tag sets the fields again, so the last one decides.
            const uint8_t h = flv[data];
            s.format = h >> 4;
            s.rateCode = (h >> 2) & 3;
            s.sixteenBit = (h >> 1) & 1;
            s.stereo = h & 1;
            s.packets.emplace_back(flv.begin() + long(data + 1), flv.begin() + long(data + size));
        }
        p = data + size + 4;
    }
    return s;
}

namespace {

// Packs the fields in the order of the FLV header byte, which the stream head and DefineSound
// share.
void SoundFields(SwfBits& b, const FlvSound& s) {
    b.UB(s.format, 4);
    b.UB(s.rateCode, 2);
    b.UB(s.sixteenBit, 1);
    b.UB(s.stereo, 1);
}

// Ends the caller's tags, so it must come last, and trusts frames to match the ShowFrame tags
// already written.
Bytes MovieOf(SwfTags& tags, int fps, int frames) {
    tags.End();
    SwfHeader header;
    header.frameRate88 = uint16_t(fps << 8);
    header.frameCount = uint16_t(frames);
    header.xMax = 2000;
    header.yMax = 2000;
    return BuildSwf(header, tags);
}

}  // namespace

Bytes FlvStreamMovie(const FlvSound& sound, int fps) {
    SwfTags tags;
    SwfBits head;
    head.UB(0, 4);
    head.UB(sound.rateCode, 2);
    head.UB(sound.sixteenBit, 1);
    head.UB(sound.stereo, 1);
    SoundFields(head, sound);
    head.U16(0);
    tags.Tag(45, head.Data());
    // One packet per movie frame ignores playing time, so fps does not have to fit the packet
    // length.
    for (const Bytes& p : sound.packets) {
        SwfBits block;
        if (sound.format == 2) block.U32(0);  // SampleCount and SeekSamples
        block.Append(p);
        tags.Tag(19, block.Data(), true);
        tags.ShowFrame();
    }
    return MovieOf(tags, fps, int(sound.packets.size()));
}

Bytes DefineSoundMovie(const FlvSound& sound, const Bytes& data, uint32_t sampleCount, int frames) {
    SwfTags tags;
    SwfBits define;
    define.U16(1);
    SoundFields(define, sound);
    define.U32(sampleCount);
    define.Append(data);
    tags.Tag(14, define.Data(), true);
    tags.Tag(15, {1, 0, 0});  // StartSound of sound 1, no sound info
    for (int i = 0; i < frames; ++i) tags.ShowFrame();
    return MovieOf(tags, 12, frames);
}

// Only the first written packet keeps its code size, so all packets must use the same one.
Bytes JoinAdpcmPackets(const std::vector<Bytes>& packets, int channels) {
    SwfBits out;
    bool first = true;
    for (const Bytes& p : packets) {
        if (p.empty()) continue;
        // The packet's own bits: code size, headers and whole code frames,
        // without the padding to its last byte.
        const uint32_t codeBits = (p[0] >> 6) + 2u, c = uint32_t(channels);
        // Each channel has a 22-bit header: a 16-bit sample and a 6-bit step index. A mono packet
        // of 100 bytes with 3-bit codes has 798 bits after the code size, which hold 258 codes. It
        // ends at bit 798, and the 2 padding bits are dropped.
        const uint32_t avail = uint32_t(p.size()) * 8 - 2;
        if (avail < 22 * c) continue;
        uint32_t frames = (avail - 22 * c) / (c * codeBits);
        // An ADPCM packet holds 4096 samples a channel at most, and the header supplies the first.
        if (frames > 4095) frames = 4095;
        const uint32_t end = 2 + 22 * c + frames * c * codeBits;
        // Copies bit by bit because packets after the first seldom start on a byte boundary in the
        // joined data.
        for (uint32_t at = first ? 0 : 2; at < end; ++at) out.UB((p[at / 8] >> (7 - at % 8)) & 1, 1);
        first = false;
    }
    return out.Data();
}
