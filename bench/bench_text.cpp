// A frame of 200 device-font text fields of 40 words each, beside the same
// frame as static text of an embedded font made from the same outlines at
// the same places, drawn headless at 800 by 600 by the raster backend and,
// where a context can be had, the OpenGL one. Both frames are timed in one
// run and their ratio reported; the glyph shapes the device fonts made are
// counted before and after the timed frames, which must be equal: outlines
// are converted once per font and glyph, never per frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "platform/gl.h"
#include "platform/gl_view.h"
#include "player/player.h"
#include "player/player_scene.h"
#include "render/gl/gl_draw.h"
#include "render/gl/gl_headless.h"
#include "render/raster/raster_draw.h"
#include "swf/reader.h"
#include "swf/shape.h"
#include "swf/text.h"
#include "tests/support/font_writer.h"
#include "tests/support/memory_stream.h"
#include "text/device_font.h"
#include "text/text_field.h"

namespace {

constexpr int32_t kWidth = 800, kHeight = 600;
constexpr int kFields = 200, kWords = 40;
// Four columns of 50 rows 12 pixels apart; each field is taller than that,
// so that its wrapped lines all show, and overlaps the ones below it.
constexpr int32_t kFieldW = 3900, kFieldH = 2300;  // twips

std::string Words(int seed) {
    static const char* kList[] = {"lorem", "ipsum", "dolor", "sit", "amet", "text", "field", "device",
                                  "font", "glyph", "shape", "frame", "layout", "wrap", "line", "word"};
    std::string s;
    uint32_t x = uint32_t(seed) * 2654435761u + 1;
    for (int w = 0; w < kWords; ++w) {
        x = x * 1103515245u + 12345u;
        if (w) s += ' ';
        s += kList[(x >> 16) % 16];
    }
    return s;
}

void Place(SwfTags& t, uint16_t depth, uint16_t id, int32_t x, int32_t y) {
    SwfBits b;
    b.U8(0x02 | 0x04);
    b.U16(depth);
    b.U16(id);
    b.Translate(x, y);
    t.Tag(26, b.Data());
}

int32_t FieldX(int i) { return (i % 4) * 4000; }
int32_t FieldY(int i) { return (i / 4) * 240; }

SwfEditText FieldOf(int i) {
    SwfEditText e;
    e.id = uint16_t(100 + i);
    e.flags = 0x8000 | 0x0100 | 0x4000 | 0x2000;  // text, font, word wrap, multiline
    e.fontId = 1, e.height = 180, e.xMax = kFieldW, e.yMax = kFieldH;
    e.text = Words(i);
    return e;
}

// 200 fields of a font that embeds no outlines, named _sans.
Bytes FieldMovie() {
    SwfTags t;
    SwfFont2 font;
    font.id = 1, font.name = "_sans";
    t.Tag(48, DefineFont2Body(font));
    for (int i = 0; i < kFields; ++i) {
        t.Tag(37, DefineEditTextBody(FieldOf(i)));
        Place(t, uint16_t(i + 1), uint16_t(100 + i), FieldX(i), FieldY(i));
    }
    t.ShowFrame().End();
    SwfHeader h;
    h.xMax = kWidth * 20, h.yMax = kHeight * 20, h.version = 8;
    return BuildSwf(h, t);
}

// A glyph shape's edges written back as glyph records.
Bytes RecordsOf(const VqShape& glyph) {
    SwfShape s;
    bool started = false;
    int32_t x = 0, y = 0;
    for (const VqShapeEdge& e : glyph.edges) {
        if (!started) {
            s.Change({true, e.x0, e.y0, -1, 1, -1});
            started = true;
        } else if (e.x0 != x || e.y0 != y) {
            s.MoveTo(e.x0, e.y0);
        }
        if (e.straight) s.Line(e.x1 - e.x0, e.y1 - e.y0);
        else s.Curve(e.cx - e.x0, e.cy - e.y0, e.x1 - e.cx, e.y1 - e.cy);
        x = e.x1, y = e.y1;
    }
    return GlyphRecords(s);
}

// The same frame as static text: the fields are laid out here with the
// device fonts, their glyph shapes become a DefineFont3 and each line a
// text record at the place the field put it.
Bytes StaticMovie() {
    VqLoadedMovie loaded;
    {
        const Bytes file = FieldMovie();
        MemoryStream stream(file);
        VqSwfReader reader;
        reader.LoadMovie(stream, loaded);
    }
    VqDeviceFontSet fonts;
    std::map<const VqShape*, uint32_t> index;
    SwfFont2 font;
    font.id = 1, font.name = "Made", font.flags = 0x04;
    std::vector<SwfText> texts;
    for (int i = 0; i < kFields; ++i) {
        VqTextField field(*static_cast<const VqEditText*>(loaded.dictionary.GetChar(uint32_t(100 + i))),
                          &loaded.dictionary, &fonts);
        field.Init();
        const VqTextLayout& l = field.Layout();
        SwfText text;
        text.id = uint16_t(1000 + i);
        text.xMax = kFieldW, text.yMax = kFieldH;
        for (const VqLaidLine& line : l.lines) {
            if (line.glyphCount == 0) continue;
            SwfTextRecord r;
            r.fontId = 1, r.height = 180, r.hasColor = true, r.hasX = r.hasY = true;
            r.x = int16_t(l.glyphs[line.firstGlyph].x), r.y = int16_t(line.baseline);
            for (int32_t g = line.firstGlyph; g < line.firstGlyph + line.glyphCount; ++g) {
                const VqShape* shape = l.glyphs[g].shape;
                auto [at, fresh] = index.emplace(shape, uint32_t(font.glyphs.size()));
                if (fresh) {
                    font.glyphs.push_back(RecordsOf(*shape));
                    font.codes.push_back(uint16_t(0x100 + at->second));
                }
                const bool last = g + 1 == line.firstGlyph + line.glyphCount;
                const float next = last ? l.glyphs[g].x + 100 : l.glyphs[g + 1].x;
                r.glyphs.push_back({at->second, int32_t(std::lround(next - l.glyphs[g].x))});
            }
            text.records.push_back(r);
        }
        texts.push_back(text);
    }
    SwfTags t;
    t.Tag(75, DefineFont2Body(font));
    for (int i = 0; i < kFields; ++i) {
        t.Tag(11, DefineTextBody(texts[size_t(i)], false));
        Place(t, uint16_t(i + 1), uint16_t(1000 + i), FieldX(i), FieldY(i));
    }
    t.ShowFrame().End();
    SwfHeader h;
    h.xMax = kWidth * 20, h.yMax = kHeight * 20, h.version = 8;
    return BuildSwf(h, t);
}

enum Backend { kRaster, kGL };

struct Drawn {
    VqPlayer player;
    VqPlayerScene scene{player};
    VqHeadlessView headless;
    std::unique_ptr<VqDraw> draw;
    Backend backend = kRaster;

    bool Open(const Bytes& file, Backend b) {
        backend = b;
        MemoryStream stream(file);
        VqSwfReader reader;
        if (!player.Init() || !reader.LoadMovie(stream, player)) return false;
        if (b == kRaster) {
            auto raster = std::make_unique<VqRasterDraw>(&player, &scene);
            if (!raster->SetSize(kWidth, kHeight)) return false;
            draw = std::move(raster);
        } else {
            if (headless.Open(kWidth, kHeight) != 0) return false;
            draw = std::make_unique<VqGLDraw>(&player, &scene, headless.TakeView());
        }
        draw->dictionary = &player.dictionary;
        if (!draw->Init()) return false;
        player.StepTimeline();
        Frame();
        return true;
    }
    ~Drawn() { draw.reset(); }

    void Frame() {
        draw->RenderFrame(nullptr, -1, -1, true);
        if (backend == kGL) {
            auto& gl = static_cast<VqGLDraw&>(*draw);
            gl.View()->MakeCurrent(headless.Surface());
            gGL.Finish();
            gl.View()->ReleaseCurrent();
        }
    }
    int32_t ShapesMade() {
        auto* set = static_cast<VqDeviceFontSet*>(player.DeviceFaces());
        const VqFace* sans = set ? set->Find("_sans", 5, false, false) : nullptr;
        return sans ? static_cast<const VqDeviceFace*>(sans)->ShapesMade() : -1;
    }
};

void BM_DeviceFieldsBesideStaticText(benchmark::State& state, Backend b) {
    Drawn fields, statics;
    if (!fields.Open(FieldMovie(), b) || !statics.Open(StaticMovie(), b)) {
        state.SkipWithError(b == kGL ? "no GL context" : "the movies do not load");
        return;
    }
    const int32_t madeBefore = fields.ShapesMade();
    double fieldSeconds = 0, staticSeconds = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        fields.Frame();
        const auto t1 = Clock::now();
        statics.Frame();
        const auto t2 = Clock::now();
        fieldSeconds += std::chrono::duration<double>(t1 - t0).count();
        staticSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["fields_ms"] = fieldSeconds / n * 1000;
    state.counters["static_ms"] = staticSeconds / n * 1000;
    state.counters["ratio"] = fieldSeconds / staticSeconds;
    state.counters["glyph_shapes"] = madeBefore;
    state.counters["shapes_made_while_timed"] = fields.ShapesMade() - madeBefore;
}
BENCHMARK_CAPTURE(BM_DeviceFieldsBesideStaticText, raster, kRaster)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DeviceFieldsBesideStaticText, gl, kGL)->Unit(benchmark::kMillisecond);

// Laying the 200 fields out again, as setting their text does.
void BM_RelayoutFields(benchmark::State& state) {
    VqLoadedMovie loaded;
    const Bytes file = FieldMovie();
    MemoryStream stream(file);
    VqSwfReader reader;
    reader.LoadMovie(stream, loaded);
    VqDeviceFontSet fonts;
    std::vector<std::unique_ptr<VqTextField>> fields;
    for (int i = 0; i < kFields; ++i)
        fields.push_back(std::make_unique<VqTextField>(
            *static_cast<const VqEditText*>(loaded.dictionary.GetChar(uint32_t(100 + i))), &loaded.dictionary, &fonts));
    for (auto _ : state)
        for (auto& f : fields) f->Init();
}
BENCHMARK(BM_RelayoutFields)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
