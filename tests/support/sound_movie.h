// Movies with MP3 stream sound from producers that no one here wrote:
// ffmpeg's SWF muxer, and lame's MP3 cut into stream blocks by the SWF
// writer. Both need the tool installed (HaveTool says).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/swf_writer.h"

bool HaveTool(const char* name);
// A file under the test's temporary folder, unique to this process.
std::string TempPath(const std::string& name);

// ffmpeg -f swf -c:a libmp3lame of `seconds` of pink noise at `rate` Hz and
// `channels`, with tiny JPEG frames at `fps`. ffmpeg leaves the header's
// frame count at 0; it is written in here. Empty on failure.
std::string FfmpegSoundMovie(int rate, int channels, double seconds, int fps = 12);
// What ffmpeg decodes from a file, as interleaved 16-bit samples.
std::vector<int16_t> FfmpegDecode(const std::string& path, int channels);

// lame's MP3 of `seconds` of a rising tone with noise, at `rate` Hz.
struct LameSound {
    Bytes mp3;                        // every frame, in order
    std::vector<uint32_t> frameStarts;  // byte offset of each MPEG frame
    int samplesPerFrame = 0;
    std::string path;                 // the .mp3 file
};
LameSound LameEncode(int rate, int channels, double seconds, int kbps);

// A movie of one frame per 1/fps second whose MP3 stream blocks hold the
// MPEG frames due by the end of each frame, starting at frame `startFrame`
// (0-based), with `seekSamples` in the first block. Frames after the sound
// have no block; `extraFrames` empty frames follow. Another `format` code
// labels the same bytes as that compression (blocks then carry no MP3
// fields).
Bytes LameStreamMovie(const LameSound& sound, int rate, int channels, int fps, int startFrame = 0,
                      int16_t seekSamples = 0, int extraFrames = 0, int format = 2);

// Normalised correlation of a and b with b shifted by `lag` samples
// (b[i + lag] against a[i]) over at most `span` samples from `from`.
double Correlation(const std::vector<int16_t>& a, const std::vector<int16_t>& b, long lag, size_t from,
                   size_t span);
// The lag within ±maxLag at which a window of a matches b best.
long BestLag(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t from, size_t span,
             long maxLag, long step = 1);

// Sound that ffmpeg encodes with `codec` (adpcm_swf, pcm_s16le, pcm_u8,
// nellymoser, libspeex) into an FLV file, whose audio tags carry the same
// sound data as SWF sound tags do; pink noise of `seconds` at `rate` Hz.
struct FlvSound {
    std::string path;           // the .flv file: ffmpeg decodes it for reference
    std::vector<Bytes> packets;  // each audio tag's data after its header byte
    uint8_t format = 0, rateCode = 0, sixteenBit = 0, stereo = 0;  // from that byte
};
FlvSound FfmpegFlvSound(const std::string& codec, int rate, int channels, double seconds);
// A movie at `fps` whose stream head has the FLV's format fields and whose
// frames hold one packet each as a SoundStreamBlock.
Bytes FlvStreamMovie(const FlvSound& sound, int fps);
// A movie that defines sound 1 from `data` (DefineSound with the FLV's
// format fields and `sampleCount`) and starts it in its first frame.
Bytes DefineSoundMovie(const FlvSound& sound, const Bytes& data, uint32_t sampleCount, int frames = 2);
// The ADPCM packets of an FLV as one DefineSound's data: one code size,
// then every packet's bits after its own code size, end to end.
Bytes JoinAdpcmPackets(const std::vector<Bytes>& packets, int channels);
