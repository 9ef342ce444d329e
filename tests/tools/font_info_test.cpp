// swfinfo's entries for fonts, static texts and morph shapes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "swf/load_target.h"
#include "swf/reader.h"
#include "tests/support/font_writer.h"
#include "tests/support/json.h"
#include "tests/support/memory_stream.h"
#include "tools/info/movie_info.h"

namespace {

// The dictionary of a movie as swfinfo --json gives it, keyed by id.
std::map<int64_t, Json> Dictionary(SwfTags& tags) {
    // Adds the closing ShowFrame and End to the caller's own tag list, so the list must hold
    // neither yet and is good for one call only.
    tags.ShowFrame().End();
    Bytes file = BuildSwf(SwfHeader{}, tags);
    MemoryStream stream(file);
    VqLoadedMovie movie;
    VqSwfReader reader;
    EXPECT_TRUE(reader.LoadMovie(stream, movie));
    Json list = Json::Parse(DescribeDictionary(movie.dictionary).ToJson());
    std::map<int64_t, Json> byId;
    // Entries are copied out because the parsed list ends with this function. Two entries with the
    // same id would leave the later one.
    for (const Json& entry : list.Items()) byId[entry["id"].Int()] = entry;
    return byId;
}

}  // namespace

TEST(FontInfo, FontsTextsAndMorphsAreListed) {
    SwfTags t;
    SwfFont2 font;
    font.id = 1;
    font.flags = 0x04 | 0x02;  // wide codes, italic
    font.name = "Mono";
    font.glyphs = {SquareGlyph(100), SquareGlyph(200)};
    // Codes pair with glyphs by position. 0x263A does not fit in one byte, so it only survives if
    // the wide codes flag is honoured.
    font.codes = {'A', 0x263A};
    t.Tag(48, DefineFont2Body(font));
    t.Tag(10, DefineFontBody(2, {SquareGlyph(100)}));  // no info
    SwfText text;
    text.id = 3;
    SwfTextRecord r;
    r.fontId = 1, r.height = 240, r.hasColor = true, r.r = 9;
    r.glyphs = {{1, 300}, {0, -20}};
    text.records = {r};
    t.Tag(33, DefineTextBody(text, true));
    SwfMorph morph;
    morph.id = 4;
    // Only the blue channel differs, 3 against 4, while both outlines below run through the same
    // three lines. So fills must be the one difference reported, and the edge count must be 3.
    morph.fills = {{SwfFill::Solid(1, 2, 3), SwfFill::Solid(1, 2, 4)}};
    morph.startEdges.Change({true, 0, 0, -1, 1}).Line(100, 0).Line(0, 100).Line(-100, -100);
    morph.endEdges.MoveTo(0, 0).Line(100, 0).Line(0, 100).Line(-100, -100);
    t.Tag(46, DefineMorphShapeBody(morph), true);
    std::map<int64_t, Json> d = Dictionary(t);

    // Inserting into a std::map keeps references valid, so f stays good while the later lookups
    // run. An absent id would give an empty Json here.
    const Json& f = d[1];
    EXPECT_EQ(f["kind"].String(), "font");
    EXPECT_EQ(f["glyphs"].Int(), 2);
    EXPECT_EQ(f["fontName"].String(), "Mono");
    EXPECT_TRUE(f["flags"]["italic"].Bool());
    EXPECT_FALSE(f["flags"]["bold"].Bool());
    EXPECT_TRUE(f["flags"]["wideCodes"].Bool());
    ASSERT_EQ(f["codes"].Size(), 2u);
    EXPECT_EQ(f["codes"][1].Int(), 0x263A);
    EXPECT_EQ(d[2]["glyphs"].Int(), 1);
    // Font 2 was written without font info, so its entry stops after the glyph count.
    EXPECT_FALSE(d[2].Has("fontName"));

    const Json& x = d[3];
    EXPECT_EQ(x["kind"].String(), "text");
    ASSERT_EQ(x["records"].Size(), 1u);
    const Json& rec = x["records"][size_t(0)];
    EXPECT_EQ(rec["font"].Int(), 1);
    EXPECT_EQ(rec["height"].Int(), 240);
    EXPECT_EQ(rec["color"]["r"].Int(), 9);
    // The record sets no x offset, and an unset field is left out, not printed as 0.
    EXPECT_FALSE(rec.Has("x"));
    ASSERT_EQ(rec["glyphs"].Size(), 2u);
    EXPECT_EQ(rec["glyphs"][1]["advance"].Int(), -20);

    const Json& m = d[4];
    EXPECT_EQ(m["kind"].String(), "morph");
    EXPECT_EQ(m["edges"].Int(), 3);
    EXPECT_TRUE(m["differ"]["fills"].Bool());
    EXPECT_FALSE(m["differ"]["lines"].Bool());
    EXPECT_FALSE(m["differ"]["edges"].Bool());
}
