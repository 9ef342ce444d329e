// Text drawn on both renderers: a real DefineFont3 movie, and text fields.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "player/movie_clip.h"
#include "tests/render/headless_scene.h"
#include "text/text_field.h"
#include "tests/render/raster_scene.h"
#include "tests/support/fixtures.h"
#include "tests/support/font_writer.h"
#include "tests/support/hostile_movies.h"
#include "text/device_font.h"

namespace {

// The box around every pixel that is far from white, or an empty box.
struct Ink {
    int32_t xMin = 1 << 30, yMin = 1 << 30, xMax = -1, yMax = -1;
    int64_t pixels = 0;
};

Ink InkOf(const RgbaImage& image) {
    Ink ink;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x) {
            const uint8_t* p = image.At(x, y);
            if (p[0] + p[1] + p[2] > 3 * 200) continue;
            ink.xMin = std::min(ink.xMin, x), ink.xMax = std::max(ink.xMax, x);
            ink.yMin = std::min(ink.yMin, y), ink.yMax = std::max(ink.yMax, y);
            ++ink.pixels;
        }
    return ink;
}

// Both renderers' pictures of a movie after one step; the GL one is empty
// without a GL context.
struct BothPictures {
    RgbaImage raster, gl;
};

BothPictures DrawBoth(const Bytes& swf, int32_t w, int32_t h) {
    BothPictures out;
    RasterScene raster;
    if (!raster.Open(swf, w, h)) return out;
    out.raster = raster.StepAndDraw();
    HeadlessScene gl;
    gl.smooth = true;
    if (gl.Open(swf, w, h)) out.gl = gl.StepAndDraw();
    return out;
}

void ExpectGoldenBoth(const BothPictures& p, const std::string& name) {
    ExpectGolden(p.raster, "raster_" + name);
    if (p.gl.width) ExpectGolden(p.gl, "gl_" + name);
}

// The hello-world movie's DefineFont3 tag (id 1: " !,HWdelor" and a
// no-break space), with fields placed on a stage of w by h pixels.
struct FieldScene {
    SwfTags tags;
    uint16_t depth = 1;

    bool Start() {
        const std::string dir = CorpusDir("tags/define-font/df3-hello-world");
        if (dir.empty()) return false;
        tags.Tag(9, {240, 240, 230});  // background
        tags.Raw(ReadFileBytes(dir + "/input.bytes"));
        return true;
    }
    void Place(const SwfEditText& e, int32_t x, int32_t y) {
        tags.Tag(37, DefineEditTextBody(e));
        SwfBits b;
        b.U8(0x02 | 0x04);
        b.U16(depth++);
        b.U16(e.id);
        b.Translate(x, y);
        tags.Tag(26, b.Data());
    }
    Bytes Movie(int32_t w, int32_t h) {
        tags.ShowFrame().End();
        SwfHeader header;
        header.xMax = w * 20, header.yMax = h * 20;
        header.version = 8;
        return BuildSwf(header, tags);
    }
};

SwfEditText Edit(uint16_t id, uint16_t flags, const std::string& text, int32_t w, int32_t h, uint16_t height = 400) {
    SwfEditText e;
    e.id = id;
    e.flags = uint16_t(flags | 0x8000 | 0x0100 | 0x0001);
    e.fontId = 1, e.height = height, e.xMax = w, e.yMax = h;
    e.text = text;
    return e;
}

}  // namespace

#define FIELD_SCENE_OR_SKIP(s) \
    FieldScene s;              \
    if (!s.Start()) GTEST_SKIP() << "corpus folder tags/define-font/df3-hello-world is absent"

// Fields of an embedded font: plain text with a border (its white
// background inside a black line), right and centre aligned with colours
// and margins, and a password field of stars... of the font's own
// glyphs: the font has no star, so a password field of it shows nothing
// but its border.
TEST(TextScenes, EmbeddedFontFields) {
    FIELD_SCENE_OR_SKIP(s);
    SwfEditText plain = Edit(2, 0x0008, "Hello, World!", 3000, 700);
    s.Place(plain, 200, 200);
    SwfEditText right = Edit(3, 0x0020 | 0x0400, "Hello", 3000, 700);
    right.align = 1, right.r = 200, right.g = 30, right.b = 30;
    s.Place(right, 200, 1000);
    SwfEditText center = Edit(4, 0x0020 | 0x0400 | 0x0008, "World", 3000, 700);
    center.align = 2, center.b = 220, center.leftMargin = 600;
    s.Place(center, 200, 1800);
    SwfEditText password = Edit(5, 0x1000 | 0x0008, "Hello", 3000, 700);
    s.Place(password, 200, 2600);
    const BothPictures p = DrawBoth(s.Movie(170, 170), 170, 170);
    ASSERT_GT(p.raster.width, 0);
    ExpectGoldenBoth(p, "field_embedded");
    for (const RgbaImage* image : {&p.raster, &p.gl}) {
        if (!image->width) continue;
        // The border's left line and the white inside it.
        ExpectNear(*image, 10, 20, Rgb{0, 0, 0}, 60, "border");
        ExpectNear(*image, 12, 42, Rgb{255, 255, 255}, 0, "background");
        // The right-aligned red text ends near the field's right edge,
        // (200 + 3000 - 40) / 20 = 158 pixels.
        Ink red;
        for (int32_t y = 50; y < 85; ++y)
            for (int32_t x = 0; x < 170; ++x) {
                const uint8_t* px = image->At(x, y);
                if (px[0] > 150 && px[1] < 100) red.xMax = std::max(red.xMax, x), red.xMin = std::min(red.xMin, x);
            }
        EXPECT_NEAR(red.xMax, 157, 3);
        EXPECT_GT(red.xMin, 100);
    }
}

// HTML formatting: sizes, colours, underline, line breaks and paragraphs
// with their alignment; word wrap breaking at spaces; auto size growing a
// bordered field to its text.
TEST(TextScenes, HtmlWrapAndAutoSize) {
    FIELD_SCENE_OR_SKIP(s);
    SwfEditText html = Edit(2, 0x0002 | 0x2000 | 0x0008, "", 3400, 1800);
    html.text = "<p>Hello <font size='28' color='#C02020'>World</font></p>"
                "<p align='right'><u>Hello</u> <font color='#2040E0'>World!</font></p><p align='center'>Hello</p>";
    s.Place(html, 100, 100);
    SwfEditText wrap = Edit(3, 0x4000 | 0x2000 | 0x0008, "Hello World Hello World Hello", 1800, 1500);
    s.Place(wrap, 100, 2000);
    SwfEditText grow = Edit(4, 0x0040 | 0x0008, "Hello, World!", 400, 100, 300);
    s.Place(grow, 2000, 2000);
    const BothPictures p = DrawBoth(s.Movie(200, 180), 200, 180);
    ASSERT_GT(p.raster.width, 0);
    for (const RgbaImage* image : {&p.raster, &p.gl}) {
        if (!image->width) continue;
        // The auto-sized field's border hugs its one line: 300 twips high
        // text in a box 100 twips high grows it to about 22 pixels.
        int32_t bottom = 0;
        for (int32_t y = 100; y < 180; ++y)
            if (image->At(100, y)[0] < 60) bottom = y;
        EXPECT_NEAR(bottom, 100 + 20, 4);
    }
    ASSERT_GT(p.raster.width, 0);
    ExpectGoldenBoth(p, "field_html_wrap_autosize");
}
// The corpus's "hello world": a DefineFont3 font (glyphs in an em of 20480
// units) under a text of height 600 twips placed at (2019, 3245). Its ink
// lies in the text's own bounds, (10, 78) to (3710, 655) twips: 101 to 286
// pixels across and 166 to 195 down, filling them from top to bottom; the
// advances add up to 3307 twips, so the "!" ends within its own advance
// (10 pixels) of pixel 266. Glyphs drawn in a 1024-unit em would be 20
// times too large. Both renderers, in blue.
TEST(TextScenes, HelloWorldOfTheCorpusFillsItsTextBounds) {
    const std::string dir = CorpusDir("movies/hello-world");
    if (dir.empty()) GTEST_SKIP() << "corpus folder movies/hello-world is absent";
    const BothPictures both = DrawBoth(ReadFileBytes(dir + "/main.swf"), 400, 400);
    ASSERT_GT(both.raster.width, 0);
    const RgbaImage images[2] = {both.raster, both.gl};
    for (int i = 0; i < 2; ++i) {
        const char* what = i == 0 ? "raster" : "gl";
        if (images[i].width == 0) continue;  // no GL context
        const Ink ink = InkOf(images[i]);
        EXPECT_NEAR(ink.xMin, 101, 2) << what;
        EXPECT_LE(ink.xMax, 266) << what;
        EXPECT_GE(ink.xMax, 256) << what;
        EXPECT_NEAR(ink.yMin, 166, 2) << what;
        EXPECT_NEAR(ink.yMax, 195, 2) << what;
        EXPECT_GT(ink.pixels, 800) << what;
        int64_t blue = 0;
        for (int32_t y = 160; y < 200; ++y)
            for (int32_t x = 95; x < 290; ++x) {
                const uint8_t* p = images[i].At(x, y);
                blue += p[0] < 30 && p[1] < 30 && p[2] > 225;
            }
        EXPECT_GT(blue, 200) << what;
    }
}

namespace {

// The device-font goldens were drawn with DejaVu for the generic names and
// WenQuanYi Micro Hei for Chinese; other fonts draw other pictures.
bool GoldenFontsInstalled() {
    VqDeviceFontSet set;
    for (const char* name : {"_sans", "_serif", "_typewriter"}) {
        const auto* face = static_cast<const VqDeviceFace*>(set.Find(name, int32_t(std::strlen(name)), false, false));
        if (!face || !std::strstr(face->Path(), "DejaVu")) return false;
    }
    VqFaceGlyph zhong;
    const VqFace* sans = set.Find("_sans", 5, false, false);
    return sans->Glyph(0x4E2D, zhong);
}

}  // namespace

// Device fonts: fonts that embed no outlines, named _sans, _serif and
// _typewriter, in Latin and in Chinese (from the CJK fallback), a password
// field of stars, on both renderers.
TEST(TextScenes, DeviceFontFieldsInLatinAndChinese) {
    if (!GoldenFontsInstalled()) GTEST_SKIP() << "the goldens' fonts (DejaVu, WenQuanYi Micro Hei) are not installed";
    SwfTags t;
    t.Tag(9, {240, 240, 230});
    const char* names[] = {"_sans", "_serif", "_typewriter"};
    for (uint16_t i = 0; i < 3; ++i) {
        SwfFont2 font;
        font.id = uint16_t(i + 1), font.name = names[i];
        t.Tag(48, DefineFont2Body(font));
    }
    struct FieldText {
        uint16_t font;
        uint16_t flags;
        const char* text;
        uint8_t r, g, b;
    } fields[] = {
        {1, 0x0008, "Device fonts: sans", 0, 0, 0},
        {2, 0, "Serif, in red", 200, 20, 20},
        {3, 0, "typewriter 0123", 20, 60, 200},
        {1, 0x0008, "\xe4\xb8\xad\xe6\x96\x87\xef\xbc\x9a\xe4\xbd\xa0\xe5\xa5\xbd\xef\xbc\x8c\xe4\xb8\x96\xe7\x95\x8c", 0, 0, 0},
        {1, 0x1000 | 0x0008, "secret", 0, 0, 0},
    };
    uint16_t depth = 1;
    for (const FieldText& f : fields) {
        SwfEditText e;
        e.id = uint16_t(10 + depth);
        e.flags = uint16_t(f.flags | 0x8000 | 0x0100 | 0x0400);
        e.fontId = f.font, e.height = 320, e.xMax = 3800, e.yMax = 480;
        e.r = f.r, e.g = f.g, e.b = f.b;
        e.text = f.text;
        t.Tag(37, DefineEditTextBody(e));
        SwfBits b;
        b.U8(0x02 | 0x04);
        b.U16(depth);
        b.U16(e.id);
        b.Translate(100, 100 + 560 * (depth - 1));
        t.Tag(26, b.Data());
        ++depth;
    }
    t.ShowFrame().End();
    SwfHeader header;
    header.xMax = 200 * 20, header.yMax = 150 * 20, header.version = 8;
    const BothPictures p = DrawBoth(BuildSwf(header, t), 200, 150);
    ASSERT_GT(p.raster.width, 0);
    ExpectGoldenBoth(p, "field_device_fonts");
    for (const RgbaImage* image : {&p.raster, &p.gl}) {
        if (!image->width) continue;
        // The Chinese line, in the fourth field (89 to 113 pixels down),
        // has the ink of its eight characters (about 230 dark pixels).
        int64_t dark = 0;
        for (int32_t y = 91; y < 112; ++y)
            for (int32_t x = 7; x < 100; ++x) dark += image->At(x, y)[0] < 100;
        EXPECT_GT(dark, 180);
    }
}

// Fields of a million characters each and HTML nested 100,000 deep, of an
// embedded font and of a device font, load, lay out and draw on the raster
// backend in bounded time.
TEST(TextScenesHostile, HugeAndDeepFieldsDrawInBoundedTime) {
    const Bytes swf = TextFieldsMovie(100000, 1000000);
    const auto start = std::chrono::steady_clock::now();
    RasterScene raster;
    ASSERT_TRUE(raster.Open(swf, 64, 200));
    const RgbaImage image = raster.StepAndDraw(2);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 30.0);
    EXPECT_GT(InkOf(image).pixels, 0);
}

// The authoring tools' movies of edit text and DefineFont3 draw their text:
// embedded outlines, HTML of an embedded font, and device text (those need
// a system font).
TEST(TextScenes, CorpusFieldMoviesDrawTheirText) {
    const std::string dir = CorpusDir("flash-mx-tags");
    if (dir.empty()) GTEST_SKIP() << "corpus folder flash-mx-tags is absent";
    VqDeviceFontSet fonts;
    const bool systemFonts = fonts.Find("_sans", 5, false, false) != nullptr;
    for (const char* name : {"DefineFont3-CS6.swf", "DefineEditText-MX.swf", "DefineFont3-DeviceText.swf"}) {
        if (!systemFonts && std::string(name) != "DefineFont3-CS6.swf") continue;
        RasterScene raster;
        ASSERT_TRUE(raster.Open(ReadFileBytes(dir + "/" + name), 550, 400)) << name;
        // Ink here is anything not white: the device text is light pink.
        const RgbaImage image = raster.StepAndDraw();
        Ink ink;
        for (int32_t y = 0; y < image.height; ++y)
            for (int32_t x = 0; x < image.width; ++x) {
                const uint8_t* p = image.At(x, y);
                if (std::min({p[0], p[1], p[2]}) > 225) continue;
                ink.xMax = std::max(ink.xMax, x), ink.yMax = std::max(ink.yMax, y);
                ++ink.pixels;
            }
        EXPECT_GT(ink.pixels, 10) << name;
        // Each field sits near the stage's top left corner.
        EXPECT_LT(ink.yMax, 60) << name;
        EXPECT_LT(ink.xMax, 200) << name;
    }
}

// Static text set in a device font keeps codes but no outlines: its glyphs
// come from the device font of the font's name, at the text's advances.
TEST(TextScenes, StaticTextOfADeviceFont) {
    if (!GoldenFontsInstalled()) GTEST_SKIP() << "DejaVu and WenQuanYi Micro Hei are not installed";
    SwfFont2 font;
    font.id = 1, font.name = "_sans", font.flags = 0x04;
    for (uint16_t code : {uint16_t('H'), uint16_t('i'), uint16_t(0x4E2D)}) {
        font.glyphs.push_back(GlyphRecords(SwfShape()));
        font.codes.push_back(code);
    }
    SwfText text;
    text.id = 2;
    SwfTextRecord r;
    r.fontId = 1, r.height = 600, r.hasY = true, r.y = 600, r.hasColor = true, r.b = 200;
    r.glyphs = {{0, 450}, {1, 200}, {2, 650}};
    text.records = {r};
    SwfTags t;
    t.Tag(48, DefineFont2Body(font)).Tag(11, DefineTextBody(text, false)).PlaceObject2(1, 2, 200, 200);
    t.ShowFrame().End();
    SwfHeader header;
    header.xMax = 100 * 20, header.yMax = 60 * 20;
    const BothPictures p = DrawBoth(BuildSwf(header, t), 100, 60);
    ASSERT_GT(p.raster.width, 0);
    ExpectGoldenBoth(p, "static_device_text");
    for (const RgbaImage* image : {&p.raster, &p.gl}) {
        if (!image->width) continue;
        const Ink ink = InkOf(*image);
        // From the pen at 10 pixels to the end of the CJK glyph, about
        // 10 + (450 + 200) / 20 + 30 pixels; capitals rise 22 pixels above
        // the baseline at y 40.
        EXPECT_NEAR(ink.xMin, 11, 2);
        EXPECT_NEAR(ink.xMax, 71, 4);
        EXPECT_NEAR(ink.yMin, 18, 3);
        EXPECT_LE(ink.yMax, 44);
    }
}

// A field scrolled by lines: the lines above its scroll position are not
// drawn and the rest move up into the box; scroll stops at the last line
// from which the rest fits.
TEST(TextScenes, ScrolledField) {
    FIELD_SCENE_OR_SKIP(s);
    SwfEditText e = Edit(2, 0x2000 | 0x0008, "Hello\nWorld\nHello, World!\nWorld, Hello\nHello", 2400, 1150);
    s.Place(e, 100, 100);
    const Bytes swf = s.Movie(130, 70);
    RgbaImage images[2];
    RasterScene raster;
    ASSERT_TRUE(raster.Open(swf, 130, 70));
    HeadlessScene gl;
    gl.smooth = true;
    const bool haveGL = gl.Open(swf, 130, 70);
    for (int i = 0; i < 2; ++i) {
        if (i == 1 && !haveGL) break;
        VqPlayer& player = i == 0 ? *raster.player : *gl.player;
        player.StepTimeline();
        VqDListObject* object = player.rootClip->displayList.At(1);
        ASSERT_TRUE(object && object->field);
        VqTextField& field = *object->field;
        EXPECT_EQ(field.Layout().lines.Count(), 5);
        EXPECT_EQ(field.MaxScroll(), 4);  // two lines of 23 pixels fit in 57
        field.scroll = 3;
        field.changed = true;
        if (i == 0) {
            raster.Frame();
            images[0] = raster.Image();
        } else {
            gl.Frame();
            images[1] = gl.Image();
        }
    }
    ExpectGoldenBoth(BothPictures{images[0], images[1]}, "field_scrolled");
}

// HTML in device fonts: bold and italic open the family's bold and oblique
// faces, font faces and sizes change the font, a list item hangs its bullet,
// Chinese mixes in from the fallback.
TEST(TextScenes, DeviceFontHtml) {
    if (!GoldenFontsInstalled()) GTEST_SKIP() << "the goldens' fonts (DejaVu, WenQuanYi Micro Hei) are not installed";
    SwfTags t;
    t.Tag(9, {240, 240, 230});
    SwfFont2 font;
    font.id = 1, font.name = "_sans";
    t.Tag(48, DefineFont2Body(font));
    SwfEditText e;
    e.id = 2;
    e.flags = 0x8000 | 0x0100 | 0x0002 | 0x2000 | 0x4000 | 0x0008;
    e.fontId = 1, e.height = 240, e.xMax = 3800, e.yMax = 2600;
    e.text = "<p>Plain <b>bold</b> <i>italic</i> <b><i>both</i></b> <u>under</u></p>"
             "<p><font face='_serif' size='16' color='#B02020'>Serif 16</font> "
             "<font face='_typewriter'>mono</font></p>"
             "<li>a list item, \xe4\xb8\xad\xe6\x96\x87 too</li>"
             "<p align='center'><font size='10'>small, centred</font></p>";
    t.Tag(37, DefineEditTextBody(e));
    t.PlaceObject2(1, 2, 100, 100).ShowFrame().End();
    SwfHeader header;
    header.xMax = 200 * 20, header.yMax = 140 * 20, header.version = 8;
    const BothPictures p = DrawBoth(BuildSwf(header, t), 200, 140);
    ASSERT_GT(p.raster.width, 0);
    ExpectGoldenBoth(p, "field_device_html");
}
