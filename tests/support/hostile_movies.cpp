/*
 * Builds movies that put heavy or odd demands on the loader, the renderer, the script runner,
 * sound and text. Some repeat one cheap item many times, some declare far more than their data
 * holds, and others mix many features in one small movie. Each builder collects tags in SwfTags,
 * encodes shapes, text, pictures or scripts through the other writers, and ends in BuildSwf. The
 * size arguments let the caller scale the load.
 */
#include "tests/support/hostile_movies.h"

#include <string>
#include <vector>
#include "tests/support/action_writer.h"

#include "tests/support/bench_movies.h"
#include "tests/support/bitmap_writer.h"
#include "tests/support/font_writer.h"
#include "tests/support/shape_writer.h"

namespace {

SwfHeader Header(uint16_t frames) {
    SwfHeader h;
    h.frameCount = frames;
    return h;
}

}  // namespace

Bytes GotoListMovie(int gotos, uint16_t depth) {
    Bytes actions;
    // Each GotoFrame to frame 0 takes five bytes, so 1000 of them and the end code make a block of
    // 5001 bytes.
    for (int i = 0; i < gotos; ++i) actions.insert(actions.end(), {0x81, 0x02, 0x00, 0x00, 0x00});
    actions.push_back(0x00);
    SwfTags t;
    t.DefineRectShape(1, 0, 0, 200, 200, 10, 20, 30).PlaceObject2(depth, 1, 0, 0);
    t.DoAction(actions).ShowFrame().End();
    return BuildSwf(Header(1), t);
}

// Encodes a real 16 by 16 picture and overwrites only the size in its frame header, so the coded
// data still covers 16 by 16. Sizes are stored high byte first: 4096 becomes 10 00. Only the low
// 16 bits of each size are kept.
Bytes JpegClaimingSize(int width, int height) {
    Bytes jpeg = EncodeJpeg(16, 16);
    for (size_t i = 0; i + 8 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {  // SOF0: length, precision, height, width
            jpeg[i + 5] = uint8_t(height >> 8);
            jpeg[i + 6] = uint8_t(height);
            jpeg[i + 7] = uint8_t(width >> 8);
            jpeg[i + 8] = uint8_t(width);
            break;
        }
    }
    return jpeg;
}

Bytes OversizedJpegMovie(int tags, bool withAlpha) {
    // At four bytes a pixel, a 4096 by 4096 picture would take 64 MiB, while each tag stays as
    // small as a 16 by 16 JPEG.
    const Bytes jpeg = JpegClaimingSize(4096, 4096);
    SwfTags t;
    for (int i = 0; i < tags; ++i) {
        SwfBits b;
        b.U16(uint16_t(i + 1));
        // DefineBitsJPEG3 (tag 35) gives the length of the JPEG data first, so a reader can find
        // the alpha data after it.
        if (withAlpha) b.U32(uint32_t(jpeg.size()));
        b.Append(jpeg);
        if (withAlpha) b.Append({0x78, 0x9C, 0x03, 0x00});  // a zlib stream cut short
        t.Tag(withAlpha ? 35 : 21, b.Data(), true);
    }
    t.ShowFrame().End();
    return BuildSwf(Header(1), t);
}

Bytes DoublingSpritesMovie() {
    SwfTags t;
    t.DefineRectShape(1, 0, 0, 100, 100, 200, 0, 0);
    SwfTags inner;
    // Sprite 2 places itself twice, so every level of nesting doubles the copies: 1, 2, 4, and
    // over a million at level 20. A player has to limit the depth itself.
    inner.PlaceObject2(1, 1, 0, 0).PlaceObject2(2, 2, 10, 0).PlaceObject2(3, 2, 0, 10);
    inner.ShowFrame().End();
    t.DefineSprite(2, 1, inner).PlaceObject2(1, 2, 0, 0).ShowFrame().End();
    return BuildSwf(Header(1), t);
}

Bytes TinyTimelinesMovie(int sprites) {
    SwfTags t;
    t.DefineRectShape(1, 0, 0, 100, 100, 0, 0, 200);
    SwfTags inner;
    inner.PlaceObject2(1, 1, 0, 0).ShowFrame().End();
    // Ids stay within 2 to 60001, so from the 60001st sprite on they repeat. Only character 2 is
    // placed; the rest cost loading alone.
    for (int i = 0; i < sprites; ++i) t.DefineSprite(uint16_t(2 + i % 60000), 1, inner);
    t.PlaceObject2(1, 2, 0, 0).ShowFrame().End();
    return BuildSwf(Header(1), t);
}

Bytes ManyEdgesMovie(int edges) {
    SwfShape s;
    s.fills.push_back(SwfFill::Solid(0, 128, 0));
    s.MoveTo(0, 0).Styles(1, 0);
    // Rows of short zig-zag edges, each row closed back to where it began.
    int drawn = 0;
    int32_t y = 0;
    while (drawn < edges) {
        // Rows hold at most 2000 edges, which keeps x at 7996 or less, inside the shape's bounds
        // of 8000.
        const int row = edges - drawn < 2000 ? edges - drawn : 2000;
        s.MoveTo(0, y);
        for (int i = 0; i + 1 < row; ++i) s.Line(4, i % 2 ? 3 : -3);
        // The last edge goes back to the row's start. The teeth go 3 up and 3 down in turn, so
        // after an odd number of them the closing edge also drops 3: a row of 4 ends at (12, -3)
        // and closes with (-12, 3). A row of 1 is a single edge of zero length.
        s.Line(-4 * (row - 1), (row - 1) % 2 ? 3 : 0);
        drawn += row;
        y += 20;
    }
    SwfTags t;
    AddDefineShape(t, 1, 1, 0, 8000, -20, y + 20, s);
    t.PlaceObject2(1, 1, 0, 0).ShowFrame().End();
    return BuildSwf(Header(1), t);
}

Bytes PostScriptPathsMovie(int octagons, int tangleEdges) {
    SwfTags t;
    // PathsArePostScript comes before the shapes, as in the second shape movie of FixtureMovies.
    t.Tag(25, {});
    AddDefineShape(t, 1, 3, 0, 8000, 0, 8000, ScatteredOctagons(octagons));
    AddDefineShape(t, 2, 3, 0, 16000, 0, 12000, TangleShape(tangleEdges));
    t.PlaceObject2(1, 1, 0, 0).PlaceObject2(2, 2, 0, 0).ShowFrame().End();
    return BuildSwf(Header(1), t);
}

Bytes ManyGlyphsMovie(int glyphs) {
    SwfTags t;
    t.Tag(10, DefineFontBody(1, {SquareGlyph(1024)}));
    SwfBits b;
    b.U16(2);
    b.Rect(0, 4000, 0, 400);
    b.Translate(0, 300);
    b.U8(1);  // glyph bits
    b.U8(1);  // advance bits
    b.U8(0x8C);  // style: font and colour
    b.U16(1);
    b.Rgb(0, 0, 0);
    b.U16(240);
    // Runs of at most 127 entries: glyph 0, advance 0.
    for (int left = glyphs; left > 0; left -= 127) {
        const int run = left < 127 ? left : 127;
        b.U8(uint8_t(run));
        // One bit of glyph index and one of advance, both 0, are written together as two bits. A
        // full run takes 254 bits, padded to 32 bytes, after its count byte. With advance 0 the
        // glyphs all land on the same spot.
        for (int i = 0; i < run; ++i) b.UB(0, 2);
        b.Align();
    }
    b.U8(0);
    t.Tag(11, b.Data(), true);
    t.PlaceObject2(1, 2, 0, 0).ShowFrame().End();
    return BuildSwf(Header(1), t);
}

Bytes StageMovie(int32_t widthPixels, int32_t heightPixels) {
    SwfHeader h = Header(1);
    // The header's rectangle is in twips, 20 to a pixel: 800 pixels become 16000.
    h.xMax = widthPixels * 20;
    h.yMax = heightPixels * 20;
    SwfTags t;
    t.DefineRectShape(1, 0, 0, 2000, 2000, 0, 90, 180).PlaceObject2(1, 1, 0, 0).ShowFrame().End();
    return BuildSwf(h, t);
}

Bytes ScriptsMovie() {
    Asm a;
    // function add(x, y) { return x + y; } and a closure over a local
    a.Function("add", {"x", "y"}, Asm().Get("x").Get("y").Op(0x47).Op(0x3E));
    // Arguments are pushed last first, so this is s = add("a", "b") and s becomes "ab".
    a.Str("s").Str("b").Str("a").Int(2).Str("add").Op(0x3D).SetVar();
    // Register 2 counts down from n while register 3 adds it up, until the counter is 0. The call
    // below with n = 100 traces 5050.
    a.Function2("sum", {"n"}, 4, 0x0004, Asm().Int(0).Store(3).Op(0x17).Label("top").Reg(2).Op(0x12).If("end")
                                             .Reg(3).Reg(2).Op(0x47).Store(3).Op(0x17).Reg(2).Op(0x51).Store(2).Op(0x17)
                                             .Jump("top").Label("end").Reg(3).Op(0x3E), 2);
    a.Int(100).Int(1).Str("sum").Op(0x3D).Op(0x26);
    // o = {k: 1, m: "x"}; o.__proto__ = {p: 2}; for (n in o) trace(n);
    a.Str("o").Str("k").Int(1).Str("m").Str("x").Int(2).Op(0x43).SetVar();
    a.Get("o").Str("__proto__").Str("p").Int(2).Int(1).Op(0x43).Op(0x4F);
    // Enumerate2 leaves the names on the stack above a null, and the loop takes one name each time
    // until it meets that null.
    a.Get("o").Op(0x55).Label("each").Store(0).Null().Op(0x49).If("done").Reg(0).Op(0x26).Jump("each");
    a.Label("done").Op(0x17);
    Asm body = Asm().Str("thrown").Op(0x2A);
    Asm handler = Asm().Get("e").Op(0x26);
    Asm last = Asm().Get("o").Str("k").Op(0x4E).Op(0x26);
    // The body throws, the handler traces "thrown", and the final block then traces o.k, which is
    // 1.
    a.Try(body, "e", &handler, &last);
    a.Get("o").With(Asm().Get("m").Op(0x26));
    // Sets a root variable through the slash form of its path and reads it back through the dot
    // form, tracing "ab".
    a.Str("/:v").Get("s").SetVar().Str("_root.v").Op(0x1C).Op(0x26);
    a.Int(0).Str("Array").Op(0x40).Str("length").Int(3).Op(0x4F);
    SwfTags t;
    t.DefineRectShape(1, 0, 0, 200, 200, 10, 20, 30).PlaceObject2(1, 1, 0, 0);
    t.DoAction(a.Block()).ShowFrame();
    t.DoAction(Asm().Str("frame 2").Op(0x26).Op(0x06).Block()).ShowFrame();
    // This block jumps to itself without end, so whoever runs it needs a limit of their own.
    t.DoAction(Asm().Label("top").Jump("top").Block()).ShowFrame().End();
    SwfHeader h = Header(3);
    // Function2 and try blocks came with version 7 of the format.
    h.version = 7;
    return BuildSwf(h, t);
}

Bytes SoundsMovie() {
    SwfTags t;
    // The four bit fields fill exactly one byte: format, rate, 16-bit samples, stereo. The sample
    // count is 8192 whatever the data holds.
    auto define = [&](uint16_t id, uint8_t format, uint8_t rate, bool stereo, const Bytes& data) {
        SwfBits b;
        b.U16(id);
        b.UB(format, 4);
        b.UB(rate, 2);
        b.UB(1, 1);
        b.UB(stereo, 1);
        b.U32(8192);
        b.Append(data);
        t.Tag(14, b.Data(), true);
    };
    SwfBits adpcm;
    adpcm.UB(1, 2);  // 3-bit codes
    for (int packet = 0; packet < 2; ++packet) {
        adpcm.SB(-3000 + packet * 5000, 16);
        adpcm.UB(30, 6);
        // A packet is a 16-bit first sample, a 6-bit step index and up to 4095 codes. The second
        // stops after 100, so the data holds 4096 + 101 = 4197 of the 8192 samples declared. The
        // codes step through all eight 3-bit values.
        for (int i = 0; i < (packet ? 100 : 4095); ++i) adpcm.UB(uint32_t(i * 5) & 7, 3);
    }
    define(1, 1, 2, false, adpcm.Data());
    define(2, 6, 1, false, Bytes(64 * 3, 0x5A));
    SwfBits info;
    info.U16(1);
    info.U8(0x0F);  // envelope, loops, out point, in point
    info.U32(100);
    info.U32(20000);
    info.U16(3);
    info.U8(3);
    // The envelope points are deliberately out of order in time. The left level equals the
    // position, and the right level stays at 32768.
    for (uint32_t pos : {9000u, 0u, 4000u}) {
        info.U32(pos);
        info.U16(uint16_t(pos));
        info.U16(32768);
    }
    t.Tag(15, info.Data());
    // Flag 0x10 asks not to start a sound that is already playing, so the second start tests that
    // rule.
    t.Tag(15, {2, 0, 0x10}).Tag(15, {2, 0, 0x10});
    t.Tag(18, {0x0F, 0x0F, 0x00, 0x10});  // 44 kHz 16-bit stereo PCM
    // Blocks of 700, 701 and 702 bytes: a stereo 16-bit sample takes 4 bytes, so the last two
    // blocks end partway through one.
    for (int f = 0; f < 3; ++f) t.Tag(19, Bytes(size_t(700 + f), uint8_t(f * 40))).ShowFrame();
    t.Tag(15, {1, 0, 0x20}).ShowFrame().End();
    SwfHeader h = Header(4);
    return BuildSwf(h, t);
}

Bytes TextFieldsMovie(int nesting, int characters) {
    SwfTags t;
    SwfFont2 font;
    // Wide codes are needed for 0x4E2D, which does not fit in a byte.
    font.id = 1, font.name = "Box", font.flags = 0x04, font.layout = true;
    for (uint16_t code : {uint16_t('A'), uint16_t('B'), uint16_t(' '), uint16_t('*'), uint16_t(0x4E2D)}) {
        // DefineFont3 has 20480 units to the em, so at height 200 an advance of 16000 is about 156
        // twips.
        font.glyphs.push_back(SquareGlyph(code == ' ' ? 0 : 12000));
        font.codes.push_back(code);
        font.advances.push_back(16000);
    }
    font.kerning = {{'A', 'B', -2000}};
    t.Tag(75, DefineFont2Body(font));
    SwfFont2 device;
    // This font has no glyphs, only a name, which leaves the drawing to a device font.
    device.id = 2, device.name = "_sans";
    t.Tag(48, DefineFont2Body(device));
    // Built in vectors: g++ 12 at -O3 warns falsely about std::string's
    // appends of literals in loops (a -Wrestrict false positive).
    std::vector<char> plainBytes, htmlBytes;
    // Words of six letters with a space between them: the text begins "BAABAA AABAAB ".
    for (int i = 0; i < characters; ++i) plainBytes.push_back((i % 7 == 6) ? ' ' : (i % 3 ? 'A' : 'B'));
    auto add = [&](const char* part) {
        for (const char* c = part; *c; ++c) htmlBytes.push_back(*c);
    };
    // Every level opens five tags, closed in reverse order below, so nesting 100 leaves 500 open
    // around the text.
    for (int i = 0; i < nesting; ++i) add("<p align='center'><font size='+1' color='#FF0000'><b><u><li>");
    add("AB &amp; &#x4E2D; <a href='x'>A</a><br><textformat indent='4'>B</textformat>");
    for (int i = 0; i < nesting; ++i) add("</li></u></b></font></p>");
    const std::string plain(plainBytes.begin(), plainBytes.end());
    const std::string html(htmlBytes.begin(), htmlBytes.end());
    const struct {
        uint16_t flags;
        uint16_t fontId;
        const std::string* text;
    } fields[] = {
        {0x0100 | 0x0001 | 0x0008, 1, &plain},
        {0x0100 | 0x0001 | 0x0002 | 0x2000 | 0x4000, 1, &html},
        {0x0100 | 0x0040 | 0x0020, 2, &plain},
        {0x0100 | 0x1000 | 0x0008 | 0x0001, 1, &plain},
        {0x0100 | 0x0002 | 0x2000, 2, &html},
        {0x0080, 0, &plain},
    };
    SwfEditText base;
    base.fontClass = std::string("Some.Font"), base.variable = std::string(1, 'v');
    base.height = 200, base.xMax = 1200, base.yMax = 600;
    base.align = 2, base.leftMargin = 40, base.indent = 20, base.leading = 10;
    uint16_t id = 10;
    for (const auto& f : fields) {
        SwfEditText e = base;
        e.id = id;
        // HasText is added here for every field, since without it DefineEditTextBody would leave
        // the text out.
        e.flags = uint16_t(f.flags | 0x8000);
        e.fontId = f.fontId;
        e.text = *f.text;
        t.Tag(37, DefineEditTextBody(e));
        // Ids from 10 go to depths from 1, and each field sits 600 twips below the one before,
        // which is its own height.
        t.PlaceObject2(uint16_t(id - 9), id, 0, (id - 10) * 600);
        ++id;
    }
    t.ShowFrame().End();
    SwfHeader h = Header(1);
    // DefineFont3 belongs to version 8 of the format.
    h.version = 8;
    return BuildSwf(h, t);
}
