// swfrender: draws a movie's frames headless and writes them as PNG files,
// or times them.
//   swfrender FILE -o OUT.png [--frame N] [--size WxH] [--mouse X,Y[,down]@STEP]...
//   swfrender FILE --frames A-B --out-dir DIR [--size WxH] [--mouse ...]...
//   swfrender FILE --bench [--frames A-B] [--size WxH] [--full]
//   swfrender FILE --audio OUT.wav [--frames A-B] [PNG options]
//   swfrender FILE --video OUT.mp4 [--frames A-B] [--size WxH]
//   swfrender --thumbnail SIZE IN OUT.png
// Every form takes --quality low|high and --renderer raster|gl: the anti-aliased raster backend
// (the default, which needs no GL context) or the OpenGL one.
// Drawing options (the OpenGL backend's): --view outline|bw-outline|plane|cut|cube draws in that
// view; --time MS puts the 3D camera at that time of its motion (0 unless
// given) and --drag X0,Y0,X1,Y1[,zoom] turns it (or zooms it) as a drag
// from pixel X0,Y0 to X1,Y1 of the image would, which also stops its motion.
// Frame N is what the player shows after N ticks, the steps of swfinfo
// --play; frames after the first of a range are drawn as the player draws
// them, with partial redraw of what changed. --mouse puts the mouse at X,Y
// (pixels of the image drawn, -1,-1 outside), pressed or not, for the
// ticks from STEP on; every tick is then drawn, so that the buttons under
// the mouse are found as the player finds them, and each prints the mouse,
// whether a button handled it and which button is current. --quality sets
// the movie's quality at the start (high, the player's default, smooths
// edges; the movie's own quality toggles still apply). --timings
// prints on stderr, after the first frame, where the time before it went:
// loading, the GL context, the calibration and the frame itself. --audio
// writes the sound that playing the frames sends to the sound device, in
// time with them, as a WAV file (beside the PNG files when those are asked
// for).
// --video hands every frame (all of the movie's unless --frames says) to
// ffmpeg, which encodes them as H.264 at the movie's frame rate, with the
// sound --audio would write for them as AAC; a range into a folder or a
// video shows its progress on stderr. --thumbnail draws
// the first frame that shows more than the background, fitted into SIZE
// by SIZE, for file managers; it writes nothing when the movie is broken.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_clock.h"
#include "audio/audio_manager.h"
#include "audio/decoder.h"
#include "audio/mixer.h"
#include "platform/gl.h"
#include "platform/wave_device_wav.h"
#include "platform/gl_view.h"
#include "player/button_clip.h"
#include "player/drawn_frame.h"
#include "player/frame_rate.h"
#include "player/player.h"
#include "player/player_scene.h"
#include "render/draw_camera.h"
#include "render/gl/gl_draw.h"
#include "render/gl/gl_headless.h"
#include "render/raster/raster_draw.h"
#include "swf/button.h"
#include "swf/reader.h"
#include "tests/support/memory_stream.h"
#include "tests/support/png.h"
#include "tools/info/play_info.h"
#include "tools/output_file.h"
#include "tools/video_export.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: swfrender FILE -o OUT.png [--frame N] [--size WxH] [--mouse X,Y[,down]@STEP]...\n"
                 "       swfrender FILE --frames A-B --out-dir DIR [--size WxH] [--mouse X,Y[,down]@STEP]...\n"
                 "       swfrender FILE --bench [--frames A-B] [--size WxH] [--full]\n"
                 "       swfrender FILE --audio OUT.wav [--frames A-B] [-o OUT.png | --out-dir DIR]\n"
                 "       swfrender FILE --video OUT.mp4 [--frames A-B] [--size WxH]\n"
                 "       swfrender --thumbnail SIZE IN OUT.png\n"
                 "       (each with [--renderer raster|gl] [--quality low|high])\n"
                 "  OpenGL drawing options: [--view outline|bw-outline|plane|cut|cube] [--time MS]\n"
                 "                          [--drag X0,Y0,X1,Y1[,zoom]]\n");
    return 2;
}

int Fail(const std::string& what) {
    std::fprintf(stderr, "swfrender: %s\n", what.c_str());
    return 1;
}

bool ParseNumber(const char*& p, long low, long high, long& out) {
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(p, &end, 10);
    if (errno || end == p || n < low || n > high) return false;
    out = n;
    p = end;
    return true;
}

bool ParseRange(const char* text, long& first, long& last) {
    const char* p = text;
    if (!ParseNumber(p, 1, 100000, first)) return false;
    if (*p == 0) {
        last = first;
        return true;
    }
    return *p++ == '-' && ParseNumber(p, first, 100000, last) && *p == 0;
}

bool ParseSize(const char* text, long& w, long& h) {
    const char* p = text;
    return ParseNumber(p, 1, 8192, w) && *p++ == 'x' && ParseNumber(p, 1, 8192, h) && *p == 0;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& problem) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        problem = errno == ENOENT ? "no such file" : std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        problem = "not a regular file";
        return false;
    }
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        problem = "cannot open the file";
        return false;
    }
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return true;
}

// A loaded movie with its player, as the player window holds it.
struct Movie {
    VqPlayer player;
    VqPlayerScene scene{player};

    bool Load(const std::vector<uint8_t>& bytes, bool highQuality, std::string& problem) {
        player.loop = true;  // as the player window plays
        player.highQuality = highQuality;
        if (!player.Init()) {
            problem = VqLoadErrorText(VqLoadError::OutOfMemory);
            return false;
        }
        MemoryStream stream(bytes);
        VqSwfReader reader;
        if (!reader.LoadMovie(stream, player)) {
            problem = VqLoadErrorText(reader.Error());
            return false;
        }
        return true;
    }
    // The stage in whole pixels, at least one (its proportions, for a
    // picture scaled to a size of its own).
    void StagePixels(int64_t& width, int64_t& height) const {
        const VqRect& r = player.frameRect;
        width = std::max<int64_t>((int64_t(r.xMax) - r.xMin + 10) / 20, 1);
        height = std::max<int64_t>((int64_t(r.yMax) - r.yMin + 10) / 20, 1);
    }
    // The same for drawing at the stage's size; false, with the reason, for
    // a stage larger than kMaxStageSide on a side (one byte of a RECT can
    // ask for gigabytes of image), which only --size may draw.
    bool StagePixels(long& w, long& h, std::string& problem) const {
        int64_t width, height;
        StagePixels(width, height);
        if (width > kMaxStageSide || height > kMaxStageSide) {
            problem = "the stage is " + std::to_string(width) + " by " + std::to_string(height) +
                      " pixels, more than " + std::to_string(kMaxStageSide) +
                      " on a side; --size WxH draws it at another size";
            return false;
        }
        w = long(width);
        h = long(height);
        return true;
    }
    static constexpr int64_t kMaxStageSide = 4096;
};

// The GL context is the first large thing a run asks for; when it cannot be
// had for want of memory, that is what the user is told.
int NoGlContext() {
    const bool memory = errno == ENOMEM;
    return Fail(memory ? "no GL context can be had: out of memory" : "no GL context can be had");
}

// The GL context is made on a thread of its own while the movie loads: the
// driver's start-up (some 50 ms on llvmpipe) needs nothing from the movie.
// While the load still runs, the thread goes on to have the driver compile
// the multisample resolve, which the first frame would otherwise wait for.
class GlOpening {
public:
    GlOpening(VqHeadlessView& headless, int32_t width, int32_t height, bool warmUp)
        : thread_([this, &headless, width, height, warmUp] {
              errno = 0;
              code_ = headless.Open(width, height);
              error_ = errno;
              if (code_ == 0 && warmUp && loading_) headless.WarmUpResolve(VqGLDraw::kSamples);
              headless.ReleaseCurrent();
          }) {}
    ~GlOpening() { Wait(); }
    // Waits for the context; false, with errno saying why, without one.
    bool Opened() {
        Wait();
        errno = error_;
        return code_ == 0;
    }

private:
    void Wait() {
        loading_ = false;
        if (thread_.joinable()) thread_.join();
    }
    std::atomic<bool> loading_{true};
    int32_t code_ = 0;
    int error_ = 0;
    std::thread thread_;  // last: it starts once the rest is set
};

struct Options {
    std::string path, output, outDir, audio, video;
    long first = 1, last = 1;
    bool toEnd = false;  // the range runs to the movie's last frame
    long thumbnailSize = 0;
    long width = 0, height = 0;
    bool bench = false, full = false;
    bool highQuality = true;
    bool raster = true;  // --renderer raster (the default) or gl
    bool rendererGiven = false;
    bool timings = false;  // where the time to the first frame goes, on stderr
    std::vector<MouseFrom> mouse;
    // The view: outline, black-and-white outline and a view mode.
    bool outline = false, blackAndWhite = false;
    int32_t viewMode = kViewStandard;
    long cameraMs = 0;
    bool drag = false, dragZooms = false;
    long drag0X = 0, drag0Y = 0, drag1X = 0, drag1Y = 0;
};

bool ParseView(const std::string& name, Options& o) {
    if (name == "outline") {
        o.outline = true;
    } else if (name == "bw-outline") {
        o.outline = o.blackAndWhite = true;
    } else if (name == "plane") {
        o.viewMode = kViewPlane3D;
    } else if (name == "cut") {
        o.viewMode = kViewCut3D;
    } else if (name == "cube") {
        o.viewMode = kViewCube3D;
    } else {
        return name == "standard";
    }
    return true;
}

bool ParseDrag(const char* text, Options& o) {
    const char* p = text;
    long* values[] = {&o.drag0X, &o.drag0Y, &o.drag1X, &o.drag1Y};
    for (int i = 0; i < 4; ++i) {
        if (i > 0 && *p++ != ',') return false;
        if (!ParseNumber(p, -100000, 100000, *values[i])) return false;
    }
    o.drag = true;
    if (*p == 0) return true;
    o.dragZooms = std::strcmp(p, ",zoom") == 0;
    return o.dragZooms;
}

// Puts the backend in the chosen view, with its camera at the chosen time
// and turned by the chosen drag.
void ApplyView(const Options& o, VqDraw& draw, VqManualClock& camera, long w, long h) {
    draw.outline = o.outline;
    draw.blackAndWhite = o.blackAndWhite;
    if (o.viewMode == kViewStandard) return;
    draw.SetViewMode(o.viewMode);
    draw.clock = &camera;
    draw.clock3DStarted = true;
    draw.clockStart3D = 0;
    camera.now = uint32_t(o.cameraMs);
    if (!o.drag) return;
    VqPlaceCamera(draw, int32_t(w), int32_t(h), camera.now);  // the motion up to the drag
    draw.BeginDrag(float(o.drag0X) / float(w), float(o.drag0Y) / float(h), o.dragZooms, camera.now);
    draw.Drag(float(o.drag1X) / float(w), float(o.drag1Y) / float(h));
    draw.EndDrag(camera.now);
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string FramePath(const std::string& dir, long frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame%05ld.png", frame);
    return dir + "/" + name;
}

// One line per tick: "step 3: mouse 50,40 down, handled, button 10 state 2".
void PrintMouseStep(long step, const MouseFrom& m, bool handled, const VqButtonClip* current) {
    std::printf("step %ld: mouse %d,%d %s, %s, ", step, int(m.x), int(m.y), m.down ? "down" : "up",
                handled ? "handled" : "not handled");
    if (current && current->button)
        std::printf("button %u state %u\n", unsigned(current->button->id), unsigned(current->currentFrame));
    else
        std::printf("no button\n");
}

// The range's last step: the movie's last frame where the range runs to
// the end.
long LastStep(const Options& o, const VqPlayer& player) {
    return o.toEnd ? std::max<long>(o.first, player.FrameCount()) : o.last;
}

std::string CannotWrite(const std::string& path) { return "cannot write " + path + ": " + std::strerror(errno); }

// A PNG written whole under a temporary name and renamed onto path; an
// empty string, or why not (nothing is left at path then, and what was
// there stays).
std::string WritePngWhole(const std::string& path, const RgbaImage& image) {
    VqPendingOutput out;
    if (!out.Begin(path)) return CannotWrite(path);
    errno = 0;
    if (!WritePng(out.Temp(), image)) {
        if (errno == 0) errno = EIO;
        return CannotWrite(path);
    }
    if (!out.Commit()) return CannotWrite(path);
    return {};
}

// Whether the WAV file at path is as long as its header says, which it is
// not when a write (the data or the header patched at the end) failed.
bool WavIsWhole(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t h[44];
    const bool read = std::fread(h, 1, sizeof h, f) == sizeof h;
    struct stat info;
    const bool sized = fstat(fileno(f), &info) == 0;
    std::fclose(f);
    if (!read || !sized || std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0 ||
        std::memcmp(h + 36, "data", 4) != 0)
        return false;
    auto u32 = [&](int at) {
        return uint32_t(h[at]) | uint32_t(h[at + 1]) << 8 | uint32_t(h[at + 2]) << 16 | uint32_t(h[at + 3]) << 24;
    };
    const uint64_t data = u32(40);
    return u32(4) == 36 + data && uint64_t(info.st_size) == 44 + data;
}

// The longest sound written: a WAV file's sizes are 32-bit, which holds
// about 6.7 hours of 44.1 kHz stereo; a few frames of a movie at a
// fraction of a frame a second must not fill a disk.
constexpr double kMaxSoundSeconds = 6 * 3600;

// What the sound writer heard in the frames.
struct SoundWritten {
    size_t blocks = 0;
    long firstFrame = 0;  // the first frame with sound
    uint32_t delayMs = 0;  // from the range's first frame to the first sound
};

// Takes the first `frames` sample frames out of a 16-bit WAV file that
// this tool wrote (a 44-byte header), fixing the header's sizes.
bool TrimWavFront(const std::string& path, uint64_t frames) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    if (bytes.size() < 44) return false;
    const uint32_t align = uint32_t(bytes[32] | bytes[33] << 8);
    const uint64_t drop = std::min<uint64_t>(frames * align, bytes.size() - 44);
    bytes.erase(bytes.begin() + 44, bytes.begin() + 44 + long(drop));
    const uint32_t data = uint32_t(bytes.size() - 44);
    for (int i = 0; i < 4; ++i) {
        bytes[4 + i] = uint8_t((36 + data) >> (8 * i));
        bytes[40 + i] = uint8_t(data >> (8 * i));
    }
    f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Plays steps 1 to the last against a clock that moves one frame period per
// step, silent before the first frame of the range; from there the sound
// in effect starts at that frame's time and the WAV device hears what the
// sound card would, until the end of the last frame. Sound is heard the
// mixer's latency after it was asked for: the clock runs that much longer
// and the file loses that much at its start, so that the file begins with
// the first frame and ends with the last, silent where nothing plays.
int WriteSound(const Options& o, const std::vector<uint8_t>& bytes, const std::string& wavPath,
               const std::string& shownPath, SoundWritten& written) {
    VqSteppedAudioClock clock;
    std::string problem;
    auto movie = std::make_unique<Movie>();
    movie->player.clock = &clock;
    movie->player.SetSoundEnabled(o.first <= 1);
    if (!movie->Load(bytes, o.highQuality, problem)) return Fail("cannot load " + o.path + ": " + problem);
    const long last = LastStep(o, movie->player);
    // Timed as the player paces the movie.
    const double rate = VqPlayedFrameRate(movie->player.frameRate);
    const double seconds = double(last + 1 - o.first) / rate;
    if (seconds > kMaxSoundSeconds) {
        char what[160];
        std::snprintf(what, sizeof what, "the sound of frames %ld-%ld would last %.0f s, more than the %.0f s written",
                      o.first, last, seconds, kMaxSoundSeconds);
        return Fail(what);
    }
    for (long step = 1; step < o.first; ++step) movie->player.Tick(nullptr, -1, -1, false, false);

    VqWavFileDevice* wav = VqNewWavFileDevice(wavPath.c_str(), clock);
    if (!wav || wav->Failed() || wav->Open(VqAudioMixer::Format()) != kWaveOk) {
        delete wav;
        return Fail(CannotWrite(shownPath));
    }
    if (!movie->player.InitAudio(nullptr, wav, &clock)) return Fail("the audio thread cannot start");
    errno = 0;
    const uint32_t origin = clock.TickCount();
    movie->player.SetSoundEnabled(true);  // the sound in effect at the first frame
    long firstSoundFrame = 0;
    for (long step = o.first; step <= last; ++step) {
        const uint32_t due = origin + uint32_t(double(step - o.first) * 1000.0 / rate + 0.5);
        clock.Advance(due - clock.TickCount());
        movie->player.Tick(nullptr, -1, -1, false, false);
        clock.Settle();
        if (!firstSoundFrame && !wav->Writes().empty()) firstSoundFrame = step;
    }
    const int64_t latency = VqAudioManager::LatencyMs();
    const uint32_t end = origin + uint32_t(double(last + 1 - o.first) * 1000.0 / rate + 0.5);
    clock.Advance(end + uint32_t(latency) - clock.TickCount());
    const std::vector<VqWavFileDevice::WriteRecord> writes = wav->Writes();
    const bool failed = wav->Failed();
    movie.reset();  // stops the sound: the file ends with the last frame
    // A failed write, or a header that does not match what reached the
    // disk (its last bytes are written as the device closes); a device or
    // a pipe written directly cannot be read back.
    struct stat info;
    const bool regular = stat(wavPath.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    if (failed || (regular && !WavIsWhole(wavPath))) {
        if (errno == 0) errno = EIO;
        return Fail(CannotWrite(shownPath));
    }
    if (!TrimWavFront(wavPath, uint64_t(latency) * VqAudioMixer::kRate / 1000)) {
        if (errno == 0) errno = EIO;
        return Fail(CannotWrite(shownPath));
    }
    written.blocks = writes.size();
    written.firstFrame = firstSoundFrame;
    written.delayMs = writes.empty() ? 0 : writes.front().tick - origin;
    return 0;
}

// A failure in the middle of long work takes its progress line away first.
int FailAfter(ProgressLine* progress, const std::string& what) {
    if (progress) progress->Abandon();
    return Fail(what);
}


// What went wrong with ffmpeg, said of the output's own name rather than
// of the temporary one ffmpeg wrote.
std::string VideoProblem(const VideoEncoder& video, const VqPendingOutput& out) {
    std::string what = video.Problem();
    for (size_t at; !out.Temp().empty() && (at = what.find(out.Temp())) != std::string::npos;)
        what.replace(at, out.Temp().size(), out.Final());
    return what;
}

// ffmpeg started on the frames of the stage drawn at w by h, with the sound
// of the same frames written first into a temporary WAV file; a range
// without sound has no audio track.
int StartVideo(const Options& o, const std::vector<uint8_t>& bytes, const Movie& movie, long w, long h,
               VqScratchFile& sound, VqPendingOutput& out, VideoEncoder& video) {
    VideoEncoder::Format format;
    format.width = int32_t(w);
    format.height = int32_t(h);
    format.frameRate = VqPlayedFrameRate(movie.player.frameRate);
    format.frames = LastStep(o, movie.player) - o.first + 1;
    if (!out.Begin(o.video)) return Fail(CannotWrite(o.video));
    if (!sound.Make(".wav")) return Fail(std::string("cannot make a temporary file: ") + std::strerror(errno));
    SoundWritten written;
    if (const int failed = WriteSound(o, bytes, sound.Path(), "a temporary file", written)) return failed;
    if (written.blocks) format.wavPath = sound.Path();
    if (!video.Start(out.Temp(), format)) return Fail(VideoProblem(video, out));
    VqSetHelperProcess(video.Child());
    return 0;
}

int Render(const Options& o, const std::vector<uint8_t>& bytes) {
    if (!o.outDir.empty()) {
        std::error_code made;  // a failure shows when the first frame is written
        std::filesystem::create_directories(o.outDir, made);
    }
    std::string problem;
    const auto started = std::chrono::steady_clock::now();
    // The drawable starts at the size asked for, or at a small one that
    // the stage's size replaces once the movie is loaded.
    VqHeadlessView headless;
    std::unique_ptr<GlOpening> opening;
    if (!o.raster) {
        const int32_t side = 64;
        opening = std::make_unique<GlOpening>(headless, o.width ? int32_t(o.width) : side,
                                              o.height ? int32_t(o.height) : side, o.highQuality);
    }
    auto movie = std::make_unique<Movie>();
    if (!movie->Load(bytes, o.highQuality, problem)) return Fail("cannot load " + o.path + ": " + problem);
    const auto loaded = std::chrono::steady_clock::now();
    long w = o.width, h = o.height;
    if (!w && !movie->StagePixels(w, h, problem)) return Fail("cannot draw " + o.path + ": " + problem);

    std::unique_ptr<VqDraw> draw;
    VqRasterDraw* raster = nullptr;
    if (o.raster) {
        auto r = std::make_unique<VqRasterDraw>(&movie->player, &movie->scene);
        if (!r->SetSize(int32_t(w), int32_t(h))) return Fail("the renderer cannot start: out of memory");
        raster = r.get();
        draw = std::move(r);
    } else {
        if (!opening->Opened()) return NoGlContext();
        if (!headless.Resize(int32_t(w), int32_t(h))) return Fail("the renderer cannot start");
        draw = std::make_unique<VqGLDraw>(&movie->player, &movie->scene, headless.TakeView());
    }
    const auto opened = std::chrono::steady_clock::now();
    if (!draw->Init()) return Fail("the renderer cannot start: out of memory");
    // The GL context and its sample calibration, before anything is drawn.
    if (!raster && !static_cast<VqGLDraw&>(*draw).PrepareContext())
        return Fail("the GL context cannot be made current");
    const auto ready = std::chrono::steady_clock::now();
    draw->dictionary = &movie->player.dictionary;
    VqManualClock camera;
    ApplyView(o, *draw, camera, w, h);
    VqDrawnFrame frame(*draw);
    auto read = [&](uint8_t* rgba) {
        return raster ? raster->ReadRgba(rgba)
                      : headless.ReadPresented(static_cast<VqGLDraw&>(*draw).View(), rgba);
    };

    RgbaImage image;
    image.width = int32_t(w);
    image.height = int32_t(h);
    image.pixels.resize(size_t(w) * size_t(h) * 4);
    const long last = LastStep(o, movie->player);
    VqPendingOutput videoOut;  // renamed onto the output once ffmpeg has finished it
    VqScratchFile sound;       // removed after ffmpeg has gone
    VideoEncoder video;
    if (!o.video.empty()) {
        if (const int failed = StartVideo(o, bytes, *movie, w, h, sound, videoOut, video)) return failed;
    }
    std::unique_ptr<ProgressLine> progress;
    if (o.output.empty()) progress = std::make_unique<ProgressLine>(last - o.first + 1);
    for (long step = 1; step <= last; ++step) {
        const MouseFrom m = MouseAt(o.mouse, int(step));
        // Without a mouse nothing is hit, and the steps before the first
        // frame need not be drawn.
        const bool render = step >= o.first || !o.mouse.empty();
        const bool handled = movie->player.Tick(&frame, m.x, m.y, m.down, render);
        if (!o.mouse.empty()) PrintMouseStep(step, m, handled, movie->player.currentButton);
        if (step < o.first) continue;
        if (!read(image.pixels.data())) return Fail("cannot read the frame back");
        // The stage is opaque: what blending left in the alpha channel is
        // not part of the picture.
        for (size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
        if (!o.video.empty()) {
            if (!video.Write(image.pixels.data())) return FailAfter(progress.get(), VideoProblem(video, videoOut));
        } else {
            const std::string path = o.output.empty() ? FramePath(o.outDir, step) : o.output;
            const std::string failed = WritePngWhole(path, image);
            if (!failed.empty()) return FailAfter(progress.get(), failed);
        }
        if (o.timings && step == o.first) {
            const auto drawn = std::chrono::steady_clock::now();
            std::fprintf(stderr,
                         "load %.1f ms, context %.1f ms, calibration %.1f ms, first frame %.1f ms, "
                         "total %.1f ms\n",
                         Seconds(loaded - started) * 1000, Seconds(opened - loaded) * 1000,
                         Seconds(ready - opened) * 1000, Seconds(drawn - ready) * 1000,
                         Seconds(drawn - started) * 1000);
        }
        if (progress) progress->Update(step - o.first + 1);
    }
    if (!o.video.empty()) {
        const bool finished = video.Finish();
        VqSetHelperProcess(-1);
        if (!finished) return FailAfter(progress.get(), VideoProblem(video, videoOut));
        if (!videoOut.Commit()) return FailAfter(progress.get(), CannotWrite(o.video));
    }
    if (progress) progress->Finish();
    return 0;
}

// Whether any pixel is other than the background colour.
bool ShowsMoreThan(const RgbaImage& image, VqColor background) {
    constexpr int kTolerance = 2;
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
        const uint8_t* p = &image.pixels[i];
        if (std::abs(p[0] - background.red) > kTolerance || std::abs(p[1] - background.green) > kTolerance ||
            std::abs(p[2] - background.blue) > kTolerance)
            return true;
    }
    return false;
}

// The first frame that draws something, at most this many frames or this
// long in: a file manager waits for every file it previews.
constexpr long kThumbnailFrames = 120;
constexpr double kThumbnailSeconds = 0.5;

int Thumbnail(const Options& o, const std::vector<uint8_t>& bytes) {
    std::string problem;
    auto movie = std::make_unique<Movie>();
    if (!movie->Load(bytes, o.highQuality, problem)) return Fail("cannot load " + o.path + ": " + problem);
    int64_t stageW, stageH;
    movie->StagePixels(stageW, stageH);
    const double scale = std::min(double(o.thumbnailSize) / double(stageW), double(o.thumbnailSize) / double(stageH));
    const long w = std::clamp<long>(std::lround(double(stageW) * scale), 1, o.thumbnailSize);
    const long h = std::clamp<long>(std::lround(double(stageH) * scale), 1, o.thumbnailSize);
    VqRasterDraw draw(&movie->player, &movie->scene);
    if (!draw.SetSize(int32_t(w), int32_t(h)) || !draw.Init())
        return Fail("the renderer cannot start: out of memory");
    draw.dictionary = &movie->player.dictionary;
    VqDrawnFrame frame(draw);

    RgbaImage image, first;
    image.width = int32_t(w);
    image.height = int32_t(h);
    image.pixels.resize(size_t(w) * size_t(h) * 4);
    const long frames = std::clamp<long>(movie->player.FrameCount(), 1, kThumbnailFrames);
    const auto start = std::chrono::steady_clock::now();
    bool found = false;
    for (long step = 1; step <= frames && !found; ++step) {
        movie->player.Tick(&frame, -1, -1, false, true);
        if (!draw.ReadRgba(image.pixels.data())) return Fail("cannot read the frame back");
        for (size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
        found = ShowsMoreThan(image, movie->scene.Background());
        if (step == 1) first = image;
        if (Seconds(std::chrono::steady_clock::now() - start) > kThumbnailSeconds) break;
    }
    // A movie that shows only its background has that as its picture.
    const std::string failed = WritePngWhole(o.output, found ? image : first);
    return failed.empty() ? 0 : Fail(failed);
}

void PrintTimes(const Options& o, long w, long h, int64_t frames, int64_t drawn, double ms) {
    std::printf("%s: %ldx%ld, frames %ld-%ld, %lld frames timed (%lld drawn), %s renderer\n", o.path.c_str(), w,
                h, o.first, o.last, (long long)frames, (long long)drawn, o.raster ? "raster" : "gl");
    std::printf("fps %.1f\nms/frame %.3f\n", 1000.0 / ms, ms);
}

int BenchRaster(const Options& o, const std::vector<uint8_t>& bytes) {
    std::string problem;
    long w = o.width, h = o.height;
    double seconds = 0;
    int64_t frames = 0, drawn = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int pass = 0; pass < 3 || Seconds(std::chrono::steady_clock::now() - start) < 1.0; ++pass) {
        auto movie = std::make_unique<Movie>();
        if (!movie->Load(bytes, o.highQuality, problem)) return Fail("cannot load " + o.path + ": " + problem);
        if (!w && !movie->StagePixels(w, h, problem)) return Fail("cannot draw " + o.path + ": " + problem);
        VqRasterDraw draw(&movie->player, &movie->scene);
        if (!draw.SetSize(int32_t(w), int32_t(h))) return Fail("the renderer cannot start: out of memory");
        draw.dictionary = &movie->player.dictionary;
        for (long step = 1; step < o.first; ++step) movie->player.StepTimeline();
        for (long frame = o.first; frame <= o.last; ++frame) {
            movie->player.StepTimeline();
            const auto t0 = std::chrono::steady_clock::now();
            draw.DrawFrame(-1, -1, o.full);
            seconds += Seconds(std::chrono::steady_clock::now() - t0);
            drawn += draw.stats.drew;
            ++frames;
        }
    }
    if (frames == 0) return Fail("nothing was timed");
    PrintTimes(o, w, h, frames, drawn, seconds * 1000 / double(frames));
    return 0;
}

int RenderAudio(const Options& o, const std::vector<uint8_t>& bytes) {
    SoundWritten written;
    VqPendingOutput out;
    if (!out.Begin(o.audio)) return Fail(CannotWrite(o.audio));
    if (const int failed = WriteSound(o, bytes, out.Temp(), o.audio, written)) return failed;
    if (!out.Commit()) return Fail(CannotWrite(o.audio));
    if (!written.blocks) {
        std::printf("%s: no sound in frames %ld-%ld\n", o.audio.c_str(), o.first, o.last);
    } else {
        std::printf("%s: sound from frame %ld, %u ms after frame %ld; %zu blocks written\n", o.audio.c_str(),
                    written.firstFrame, unsigned(written.delayMs), o.first, written.blocks);
    }
    return 0;
}

int Bench(const Options& o, const std::vector<uint8_t>& bytes) {
    if (o.raster) return BenchRaster(o, bytes);
    std::string problem;
    {
        Movie probe;
        if (!probe.Load(bytes, o.highQuality, problem)) return Fail("cannot load " + o.path + ": " + problem);
    }
    long w = o.width, h = o.height;
    VqHeadlessView headless;
    WGLView* view = nullptr;
    double frameSeconds = 0, tessSeconds = 0;
    int64_t frames = 0, trapezoids = 0, drawn = 0, draws = 0;
    const auto start = std::chrono::steady_clock::now();
    // The range is played from a fresh load until a second has passed.
    for (int pass = 0; pass < 3 || Seconds(std::chrono::steady_clock::now() - start) < 1.0; ++pass) {
        auto movie = std::make_unique<Movie>();
        if (!movie->Load(bytes, o.highQuality, problem)) return Fail("cannot load " + o.path + ": " + problem);
        if (!view) {
            if (!w && !movie->StagePixels(w, h, problem)) return Fail("cannot draw " + o.path + ": " + problem);
            errno = 0;
            if (headless.Open(int32_t(w), int32_t(h)) != 0) return NoGlContext();
            view = headless.TakeView();
        }
        VqGLDraw draw(&movie->player, &movie->scene, view);
        if (!draw.Init()) return Fail("the renderer cannot start: out of memory");
        draw.dictionary = &movie->player.dictionary;
        VqManualClock camera;
        ApplyView(o, draw, camera, w, h);
        for (long step = 1; step < o.first; ++step) movie->player.StepTimeline();
        for (long frame = o.first; frame <= o.last; ++frame) {
            movie->player.StepTimeline();
            const auto t0 = std::chrono::steady_clock::now();
            draw.RenderFrame(nullptr, -1, -1, o.full);
            view->MakeCurrent(headless.Surface());
            gGL.Finish();
            view->ReleaseCurrent();
            const auto t1 = std::chrono::steady_clock::now();
            if (pass == 0 && frame == o.first) continue;  // the calibration's frame
            const VqGLFrameStats stats = draw.stats;
            const auto t2 = std::chrono::steady_clock::now();
            if (stats.drew) draw.TessellateFrame();
            const auto t3 = std::chrono::steady_clock::now();
            frameSeconds += Seconds(t1 - t0);
            tessSeconds += Seconds(t3 - t2);
            trapezoids += stats.trapezoids;
            draws += stats.draws;
            drawn += stats.drew;
            ++frames;
        }
        view = draw.TakeView();
    }
    delete view;
    if (frames == 0) return Fail("nothing was timed");
    const double ms = frameSeconds * 1000 / double(frames);
    const double tessMs = std::min(tessSeconds * 1000 / double(frames), ms);
    PrintTimes(o, w, h, frames, drawn, ms);
    std::printf("tessellation %.3f ms, the rest %.3f ms\ntrapezoids/frame %.1f\ndraws/frame %.1f\n", tessMs,
                ms - tessMs, double(trapezoids) / double(frames), double(draws) / double(frames));
    return 0;
}

int Run(int argc, char** argv) {
    Options o;
    bool haveFrame = false, haveRange = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool more = i + 1 < argc;
        if (arg == "--thumbnail" && i + 3 < argc && i == 1 && argc == 5) {
            const char* p = argv[++i];
            if (!ParseNumber(p, 1, 4096, o.thumbnailSize) || *p) return Usage();
            o.path = argv[++i];
            o.output = argv[++i];
        } else if (arg == "--video" && more) {
            o.video = argv[++i];
        } else if (arg == "-o" && more) {
            o.output = argv[++i];
        } else if (arg == "--out-dir" && more) {
            o.outDir = argv[++i];
        } else if (arg == "--frame" && more) {
            const char* p = argv[++i];
            if (!ParseNumber(p, 1, 100000, o.first) || *p) return Usage();
            o.last = o.first;
            haveFrame = true;
        } else if (arg == "--frames" && more) {
            if (!ParseRange(argv[++i], o.first, o.last)) return Usage();
            haveRange = true;
        } else if (arg == "--size" && more) {
            if (!ParseSize(argv[++i], o.width, o.height)) return Usage();
        } else if (arg == "--audio" && more) {
            o.audio = argv[++i];
        } else if (arg == "--bench") {
            o.bench = true;
        } else if (arg == "--quality" && more) {
            const std::string quality = argv[++i];
            if (quality != "low" && quality != "high") return Usage();
            o.highQuality = quality == "high";
        } else if (arg == "--renderer" && more) {
            const std::string name = argv[++i];
            if (name != "raster" && name != "gl") return Usage();
            o.raster = name == "raster";
            o.rendererGiven = true;
        } else if (arg == "--timings") {
            o.timings = true;
        } else if (arg == "--full") {
            o.full = true;
        } else if (arg == "--view" && more) {
            if (!ParseView(argv[++i], o)) return Usage();
        } else if (arg == "--time" && more) {
            const char* p = argv[++i];
            if (!ParseNumber(p, 0, 86400000, o.cameraMs) || *p) return Usage();
        } else if (arg == "--drag" && more) {
            if (!ParseDrag(argv[++i], o)) return Usage();
        } else if (arg == "--mouse" && more) {
            MouseFrom m;
            if (!ParseMouseFrom(argv[++i], m)) return Usage();
            o.mouse.push_back(m);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage();
        } else if (o.path.empty()) {
            o.path = arg;
        } else {
            return Usage();
        }
    }
    if (o.path.empty() || (haveFrame && haveRange) || (o.bench && !o.mouse.empty())) return Usage();
    // The outline and 3D views are the OpenGL engine's.
    if (o.outline || o.viewMode != kViewStandard) {
        if (o.rendererGiven && o.raster) return Usage();
        o.raster = false;
    }
    const bool audioOnly = !o.audio.empty() && o.output.empty() && o.outDir.empty() && o.video.empty();
    if (!o.video.empty()) {
        // All the frames unless a range is given, into one video file with
        // their sound.
        if (o.bench || haveFrame || !o.output.empty() || !o.outDir.empty() || !o.audio.empty()) return Usage();
        o.toEnd = !haveRange;
    } else if (!o.bench && !audioOnly && !o.thumbnailSize) {
        // One frame to a file, or a range into a folder.
        if (haveRange ? o.outDir.empty() || !o.output.empty() : o.output.empty() || !o.outDir.empty())
            return Usage();
    }
    if (o.bench && !o.audio.empty()) return Usage();

    std::vector<uint8_t> bytes;
    std::string problem;
    if (!ReadFile(o.path, bytes, problem)) return Fail("cannot load " + o.path + ": " + problem);
    if (o.thumbnailSize) return Thumbnail(o, bytes);
    if (o.bench) return Bench(o, bytes);
    if (!audioOnly) {
        const int drawn = Render(o, bytes);
        if (drawn != 0 || o.audio.empty()) return drawn;
    }
    return RenderAudio(o, bytes);
}

// Memory running out in what the tool itself builds (file bytes, images)
// ends it at once with one line instead of an abort; the GL driver is not
// taken down, as it may not survive the shortage it just saw.
void OutOfMemory() {
    std::fflush(stdout);
    std::fputs("swfrender: out of memory\n", stderr);
    _exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    std::set_new_handler(OutOfMemory);
    // An interrupted run leaves no partial output and no temporary file.
    VqRemoveOutputsOnSignals();
    return Run(argc, argv);
}
