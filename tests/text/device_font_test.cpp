// Device fonts: system fonts found by name through fontconfig, glyph
// outlines made into shapes once, the CJK fallback, and fields that draw
// from them. Skips where the machine has no scalable fonts.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/system_font.h"
#include "swf/load_target.h"
#include "swf/reader.h"
#include "swf/shape.h"
#include "swf/text.h"
#include "text/device_font.h"
#include "text/text_field.h"
#include "tests/support/font_writer.h"
#include "tests/support/memory_stream.h"

namespace {

bool HaveSystemFonts() {
    std::unique_ptr<VqSystemFont> font(VqOpenSystemFont("sans-serif", false, false));
    return font && font->HasGlyph('A');
}

bool HaveChineseFont() {
    std::unique_ptr<VqSystemFont> font(VqOpenSystemFont("sans-serif", false, false, "zh-cn"));
    return font && font->HasGlyph(0x4E2D);
}

#define FONTS_OR_SKIP() \
    if (!HaveSystemFonts()) GTEST_SKIP() << "no scalable system font with Latin letters"

const VqFace* Named(VqDeviceFontSet& set, const std::string& name, bool bold = false) {
    return set.Find(name.data(), int32_t(name.size()), bold, false);
}

}  // namespace

// The generic names stand for the system's sans, serif and monospace
// fonts; other names get fontconfig's nearest font; each name asked again
// answers with the same face, and names of one file share a face.
TEST(DeviceFont, NamesResolveToFacesOnce) {
    FONTS_OR_SKIP();
    VqDeviceFontSet set;
    const VqFace* sans = Named(set, "_sans");
    const VqFace* serif = Named(set, "_serif");
    const VqFace* mono = Named(set, "_typewriter");
    ASSERT_NE(sans, nullptr);
    ASSERT_NE(serif, nullptr);
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ(Named(set, "_sans"), sans);
    EXPECT_EQ(Named(set, "sans-serif"), sans) << "the same file, the same face";
    const int32_t faces = set.FaceCount();
    EXPECT_NE(Named(set, "A Font No One Has"), nullptr);
    EXPECT_LE(set.FaceCount(), faces + 1);
    // Each face's em is that of DefineFont3, its metrics inside it.
    for (const VqFace* face : {sans, serif, mono}) {
        EXPECT_EQ(face->EmSquare(), 20480);
        EXPECT_GT(face->Ascent(), 10000);
        EXPECT_GT(face->Descent(), 1000);
        EXPECT_LT(face->Ascent() + face->Descent(), 30000);
    }
    // Monospace letters all advance alike; sans ones do not.
    VqFaceGlyph i, m;
    ASSERT_TRUE(mono->Glyph('i', i) && mono->Glyph('m', m));
    EXPECT_EQ(i.advance, m.advance);
    ASSERT_TRUE(sans->Glyph('i', i) && sans->Glyph('m', m));
    EXPECT_LT(i.advance, m.advance);
}

// A letter's outline becomes a shape of one black fill above the baseline
// (y down, so negative), within the em; a space has an advance and no
// shape; a glyph is made once, however often it is asked for.
TEST(DeviceFont, GlyphsBecomeShapesOnce) {
    FONTS_OR_SKIP();
    VqDeviceFontSet set;
    const auto* sans = static_cast<const VqDeviceFace*>(Named(set, "_sans"));
    ASSERT_NE(sans, nullptr);
    VqFaceGlyph a, again, space;
    ASSERT_TRUE(sans->Glyph('H', a));
    ASSERT_NE(a.shape, nullptr);
    EXPECT_GT(a.shape->EdgeCount(), 8);
    ASSERT_EQ(a.shape->fillStyles.Count(), 1);
    const VqColor& fill = a.shape->fillStyles[0]->styles[0].color;
    EXPECT_TRUE(fill.red == 0 && fill.green == 0 && fill.blue == 0 && fill.alpha == 255);
    EXPECT_LT(a.shape->bounds.yMin, -10000);
    EXPECT_LE(a.shape->bounds.yMax, 0);
    EXPECT_GE(a.shape->bounds.xMin, 0);
    EXPECT_LT(a.shape->bounds.xMax, a.advance);
    const int32_t made = sans->ShapesMade();
    for (int k = 0; k < 100; ++k) ASSERT_TRUE(sans->Glyph('H', again));
    EXPECT_EQ(again.shape, a.shape);
    EXPECT_EQ(sans->ShapesMade(), made);
    ASSERT_TRUE(sans->Glyph(' ', space));
    EXPECT_EQ(space.shape, nullptr);
    EXPECT_GT(space.advance, 2000);
    // Codes no font has, and codes past Unicode, find nothing.
    VqFaceGlyph none;
    EXPECT_FALSE(sans->Glyph(0x10FFFE, none));
    EXPECT_FALSE(sans->Glyph(0x7FFFFFFF, none));
}

// Chinese comes from the CJK fallback whatever font is named.
TEST(DeviceFont, ChineseComesFromTheFallback) {
    FONTS_OR_SKIP();
    if (!HaveChineseFont()) GTEST_SKIP() << "no font covering Chinese";
    VqDeviceFontSet set;
    for (const char* name : {"_sans", "_serif", "_typewriter", "Verdana"}) {
        const VqFace* face = Named(set, name);
        ASSERT_NE(face, nullptr) << name;
        VqFaceGlyph zhong;
        ASSERT_TRUE(face->Glyph(0x4E2D, zhong)) << name;
        ASSERT_NE(zhong.shape, nullptr) << name;
        EXPECT_GT(zhong.shape->EdgeCount(), 4) << name;
        EXPECT_GT(zhong.advance, 15000) << name;  // a full-width character
    }
}

// A movie that names a thousand fonts opens at most a bounded number.
TEST(DeviceFontHostile, ManyNamesAreBounded) {
    FONTS_OR_SKIP();
    VqDeviceFontSet set;
    for (int i = 0; i < 1000; ++i) EXPECT_NE(Named(set, "Font " + std::to_string(i)), nullptr) << i;
    EXPECT_LE(set.FaceCount(), 64);
}

// A field whose font embeds no glyphs (a DefineFont2 of no glyphs named
// _sans) lays its text out in the device font, Latin and Chinese.
TEST(DeviceFont, FieldsOfFontsWithoutOutlinesDrawFromDeviceFonts) {
    FONTS_OR_SKIP();
    SwfFont2 font;
    font.id = 1, font.name = "_sans";
    SwfEditText e;
    e.id = 2, e.flags = 0x8000 | 0x0100, e.fontId = 1, e.height = 400, e.xMax = 8000;
    e.text = "Hi \xe4\xb8\xad\xe6\x96\x87";
    SwfTags t;
    t.Tag(48, DefineFont2Body(font)).Tag(37, DefineEditTextBody(e)).ShowFrame().End();
    Bytes file = BuildSwf(SwfHeader{}, t);
    MemoryStream stream(file);
    VqLoadedMovie movie;
    VqSwfReader reader;
    ASSERT_TRUE(reader.LoadMovie(stream, movie));
    VqDeviceFontSet set;
    VqTextField field(*static_cast<const VqEditText*>(movie.dictionary.GetChar(2)), &movie.dictionary, &set);
    ASSERT_TRUE(field.Init());
    const int32_t expected = HaveChineseFont() ? 4 : 2;
    ASSERT_EQ(field.Layout().glyphs.Count(), expected);
    // 400 twips in an em of 20480: the scale is 1/51.2.
    EXPECT_FLOAT_EQ(field.Layout().glyphs[0].scale, 400.0f / 20480);
    EXPECT_GT(field.Layout().glyphs[1].x, field.Layout().glyphs[0].x + 100);
}
