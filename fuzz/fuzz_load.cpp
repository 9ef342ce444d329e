// Feeds arbitrary bytes through the movie loader. Later subsystems add their
// stages here (ticks, a headless frame) so the fuzzer reaches every reader.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/audio_clock.h"
#include "audio/audio_manager.h"
#include "audio/decoder.h"
#include "audio/mixer.h"
#include "audio/wave_out.h"
#include "core/clock.h"
#include "graphics/shape_edges.h"
#include "player/headless_frame.h"
#include "player/movie_clip.h"
#include "player/player.h"
#include "player/player_scene.h"
#include "render/gl/band_sweep.h"
#include "render/gl/gl_draw.h"
#include "render/gl/gl_headless.h"
#include "render/gl/tessellator.h"
#include "render/raster/raster_draw.h"
#include "swf/audio.h"
#include "swf/load_target.h"
#include "swf/movie.h"
#include "swf/shape.h"
#include "swf/reader.h"
#include "tests/support/fixtures.h"
#include "tests/support/memory_stream.h"
#include "tests/support/soft_raster.h"

// Calls visit(shape) for every shape the movie defined.
template <typename Visit>
static void ForEachShape(const VqPlayer& player, Visit&& visit) {
    for (int32_t id = 0; id < player.dictionary.SlotCount(); ++id) {
        const VqChar* c = player.dictionary.GetChar(uint32_t(id));
        if (c && c->kind == kCharShape) visit(*static_cast<const VqShape*>(c));
    }
}

// Every loaded shape swept into a small software raster, stretched from its
// bounds over the image and at the movie's own scale, whole (its pieces put
// in order by radix from the smallest group that takes a key sort) and in
// bands of rows on two workers (bands of many trapezoids swept again here).
static void TessellateShapes(const VqPlayer& player) {
    VqTessellator tess;
    tess.clip.xMax = tess.clip.yMax = 64;
    tess.radixSortFrom = 0;
    SoftRaster raster(64, 64);
    VqBandSweep bands;
    bands.threads = 2;
    bands.minEdges = 0;
    bands.waitingBytes = size_t(1) << 20;
    ForEachShape(player, [&](const VqShape& shape) {
        VqMatrix fit, twips;
        const float w = float(shape.bounds.xMax) - float(shape.bounds.xMin);
        const float h = float(shape.bounds.yMax) - float(shape.bounds.yMin);
        fit.scaleX = w > 0 ? 64 / w : 1;
        fit.scaleY = h > 0 ? 64 / h : 1;
        fit.translateX = -float(shape.bounds.xMin) * fit.scaleX;
        fit.translateY = -float(shape.bounds.yMin) * fit.scaleY;
        twips.scaleX = twips.scaleY = 0.05f;
        for (const VqMatrix& m : {fit, twips}) {
            for (const VqShapeEdge* group = shape.EdgeHead(); group;) {
                const VqShapeEdge* next;
                tess.FillGroup(m, nullptr, group, &next, raster);
                bool banded = false;
                bands.FillGroup(tess, m, nullptr, group, &next, raster, &banded);
                group = next;
            }
        }
    });
}

// Every loaded shape's edges, copied, given the fill-side fix-up again
// spread over two workers in runs of a few lines, so that hostile geometry
// reaches the runs' hand-over and the walk's budget as a large shape does.
static void FixSidesSpread(const VqPlayer& player) {
    ForEachShape(player, [](const VqShape& shape) {
        std::vector<VqShapeEdge> copies;
        for (const VqShapeEdge* e = shape.EdgeHead(); e; e = e->next) copies.push_back(*e);
        VqEdgeList list;
        VqLinkEdges(list, copies.data(), int32_t(copies.size()));
        VqFixFillSides(list, VqFillSideWork{2, 0, 256});
    });
}

// One headless frame of 64 by 48 pixels through the OpenGL backend, when
// a GL context can be had; the context is made once for the process.
static void DrawGLFrame(VqPlayer& player) {
    static VqHeadlessView headless;
    static WGLView* view = headless.Open(64, 48) == 0 ? headless.TakeView() : nullptr;
    if (!view) return;
    VqPlayerScene scene(player);
    VqGLDraw draw(&player, &scene, view);
    draw.calibrationEnabled = false;  // measured once per draw; too slow per input
    if (draw.Init()) draw.RenderFrame(nullptr, 32, 24, false);
    draw.TakeView();
}

// Frames of 64 by 48 pixels through the raster backend: one in full, then
// one after a step with the changed area alone, the mouse over the stage.
static void DrawRasterFrames(VqPlayer& player) {
    VqPlayerScene scene(player);
    VqRasterDraw draw(&player, &scene);
    draw.dictionary = &player.dictionary;
    if (!draw.SetSize(64, 48)) return;
    draw.DrawFrame(32, 24, true);
    player.StepTimeline();
    draw.DrawFrame(20, 30, false);
}

// Each stream sound of the root entered at a time and its first chunks
// decoded, as the audio thread reads them.
static void DecodeStreams(VqPlayer& player) {
    VqMovie* movie = player.rootClip ? player.rootClip->movie : nullptr;
    if (!movie) return;
    for (VqAudio* sound : movie->streams) {
        sound->SeekMs(150);
        int32_t code = 0;
        VqAudioDecoderDriver* driver = VqLookupDriver(*sound, &code);
        if (!driver) continue;
        VqAudioDecoder decoder(driver);
        driver->Release();
        if (decoder.Open() != kAudioOk) continue;
        VqAudioBlock* block = nullptr;
        bool end = false;
        for (int i = 0; i < 8 && decoder.DecodeNext(*sound, &block, &end); ++i) VqAudioBlock::Free(block);
    }
}

// The root's stream and every event sound its frames start, with their
// sound info, mixed for a second of a stepped clock into an output with no
// device, as the audio thread mixes them.
static void MixSounds(VqPlayer& player) {
    VqMovie* movie = player.rootClip ? player.rootClip->movie : nullptr;
    if (!movie) return;
    VqSteppedAudioClock clock;
    VqAudioManager owner(nullptr, nullptr, &clock);
    VqAudioWaveOut output(owner, nullptr);
    VqAudioMixer mixer(clock);
    // Entered mid-way, as after a seek: MP3 is decoded from frames before.
    if (movie->streams.Count()) mixer.PlayStream(movie->streams[0], 400, clock.TickCount());
    for (VqMovieFrame* frame : movie->frames) {
        for (VqFrameRecord* r = frame ? frame->firstRecord : nullptr; r; r = r->next) {
            if (r->type != kRecordStartSound) continue;
            const auto* start = static_cast<const VqStartSoundRecord*>(r);
            VqChar* c = player.dictionary.GetChar(start->soundId);
            if (c && c->kind == kCharSound) mixer.StartEvent(static_cast<VqAudio*>(c), &start->info, clock.TickCount());
        }
    }
    for (int i = 0; i < 20 && mixer.Playing(); ++i) {
        clock.Advance(50);
        mixer.Service(output);
    }
}

// The player's load read its records in batches of two tags on two
// workers, as a long movie's are read: the same timeline as a load that
// reads them all on the walk's thread, or the input stops the fuzzer.
static void CompareWithInlineLoad(const uint8_t* data, size_t size, const VqSwfReader& batched, const VqMovie& movie) {
    MemoryStream stream(data, size);
    VqLoadedMovie inlineMovie;
    VqSwfReader reader;
    reader.recordWork = VqRecordWork{0, 1, UINT32_MAX};
    if (!reader.LoadMovie(stream, inlineMovie) || WalkText(reader, *inlineMovie.root) != WalkText(batched, movie))
        __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Loaded into a player and played a few steps: frames applied, clips
    // nested, actions run, then a goto and a seek as the host does them.
    MemoryStream stream(data, size);
    VqManualClock clock(1000);
    VqPlayer player(&clock);
    VqSwfReader reader;
    player.loop = true;
    // Scripts get a small heap, and a clock that moves a millisecond each
    // time it is read (every 1024 actions), so an endless loop ends after
    // about 100,000 actions in every run alike.
    static VqSteppingClock scriptClock;
    VqScriptSettings scriptSettings;
    scriptSettings.timeLimitMs = 100;
    scriptSettings.heapLimitBytes = size_t(64) << 20;
    player.scripts.clock = &scriptClock;
    player.scripts.Configure(scriptSettings);
    reader.recordWork = VqRecordWork{2, 2, 0};
    if (!player.Init() || !reader.LoadMovie(stream, player)) return 0;
    CompareWithInlineLoad(data, size, reader, *player.rootClip->movie);
    // The mouse crosses the stage pressed and released, so buttons are hit,
    // pressed, dragged off and released; one tick does not render.
    VqHeadlessFrame frame(player);
    const int32_t w = int32_t((int64_t(player.frameRect.xMax) - player.frameRect.xMin) / 20);
    const int32_t h = int32_t((int64_t(player.frameRect.yMax) - player.frameRect.yMin) / 20);
    for (int step = 0; step < 4; ++step) {
        player.Tick(&frame, w * (step + 1) / 5, h / 2, step == 1 || step == 2, step != 2);
        clock.Advance(100);
        VqBounds total, changed;
        player.rootClip->displayList.CollectBounds(total, changed);
    }
    player.rootClip->GotoFrame(1);
    player.rootClip->Seek(player.FrameCount());
    player.Tick(&frame, -1, -1, false, true);
    TessellateShapes(player);
    FixSidesSpread(player);
    DrawGLFrame(player);
    DrawRasterFrames(player);
    DecodeStreams(player);
    MixSounds(player);
    return 0;
}
