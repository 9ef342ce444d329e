#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>

#include "swf/actions.h"
#include "swf/audio.h"
#include "swf/character.h"
#include "swf/movie.h"
#include "swf/load_target.h"
#include "swf/reader.h"
#include "tests/support/memory_stream.h"
#include "tests/support/fixtures.h"
#include "tests/support/swf_writer.h"

namespace {

struct Loaded {
    VqLoadedMovie movie;
    VqSwfReader reader;
    bool ok = false;

    const VqMovieFrame* Frame(uint32_t i) const { return movie.root->PeekFrame(i); }
    // Gives an empty vector both for a frame that does not exist and for one without records, so a
    // size check alone does not tell the two apart. The pointers lead into the movie's own record
    // list and are not owned here.
    std::vector<const VqFrameRecord*> Records(uint32_t i) const {
        std::vector<const VqFrameRecord*> out;
        if (const VqMovieFrame* f = Frame(i))
            for (const VqFrameRecord* r = f->firstRecord; r; r = r->next) out.push_back(r);
        return out;
    }
};

std::unique_ptr<Loaded> Load(const Bytes& file, int32_t chunk = INT32_MAX, const VqRecordWork* work = nullptr) {
    auto l = std::make_unique<Loaded>();
    if (work) l->reader.recordWork = *work;
    MemoryStream s(file, chunk);
    l->ok = l->reader.LoadMovie(s, l->movie);
    return l;
}

// The frames argument is only the count written into the header. Tests pass a number that
// disagrees with the ShowFrame tags in order to see which of the two the reader follows.
std::unique_ptr<Loaded> Load(const SwfTags& tags, uint16_t frames = 1, bool compressed = false) {
    SwfHeader h;
    h.frameCount = frames;
    return Load(BuildSwf(h, tags, compressed));
}

// The fileLength argument is the length the header claims, not the size of the bytes built. The
// signature is patched in last, over the one BuildSwf wrote, so even a bad signature sits on an
// otherwise well-formed file.
Bytes MinimalFile(const char sig[3], uint32_t fileLength, int32_t width = 20, int32_t height = 20) {
    SwfHeader h;
    h.xMax = width;
    h.yMax = height;
    SwfTags t;
    t.End();
    Bytes b = BuildSwf(h, t, false, fileLength);
    b[0] = uint8_t(sig[0]);
    b[1] = uint8_t(sig[1]);
    b[2] = uint8_t(sig[2]);
    return b;
}

Bytes CompressedMinimal(uint32_t fileLength) {
    SwfHeader h;
    SwfTags t;
    t.End();
    return BuildSwf(h, t, true, fileLength);
}

}  // namespace

TEST(LoadHeader, AcceptsAndRejects) {
    struct Case {
        const char* name;
        Bytes file;
        bool ok;
        VqLoadError error;
    } cases[] = {
        {"FWS", MinimalFile("FWS", 21), true, VqLoadError::None},
        {"FWZ", MinimalFile("FWZ", 21), false, VqLoadError::NotSwf},
        {"ZWZ", MinimalFile("ZWZ", 21), false, VqLoadError::NotSwf},
        {"length 20", MinimalFile("FWS", 20), false, VqLoadError::FileLengthTooSmall},
        // FileLength is unsigned: claims of 2 GiB and more load what is delivered.
        {"length 2^31", MinimalFile("FWS", 0x80000000u), true, VqLoadError::None},
        {"length 2^32 - 1 compressed", CompressedMinimal(0xFFFFFFFFu), true, VqLoadError::None},
        {"19 twips wide", MinimalFile("FWS", 21, 19, 20), false, VqLoadError::StageTooSmall},
        {"19 twips high", MinimalFile("FWS", 21, 20, 19), false, VqLoadError::StageTooSmall},
        {"7 bytes", Bytes{'F', 'W', 'S', 6, 21, 0, 0}, false, VqLoadError::ShortHeader},
        {"header only", Bytes{'F', 'W', 'S', 6, 21, 0, 0, 0}, false, VqLoadError::BodyUnreadable},
        {"empty", Bytes{}, false, VqLoadError::ShortHeader},
    };
    for (const Case& c : cases) {
        auto l = Load(c.file);
        EXPECT_EQ(l->ok, c.ok) << c.name;
        EXPECT_EQ(l->reader.Error(), c.error) << c.name;
    }
}

TEST(LoadHeader, ReadsStageRateCountAndVersionPlainAndCompressed) {
    SwfTags t;
    t.ShowFrame().End();
    SwfHeader h;
    h.version = 9;
    h.xMin = -100;
    h.xMax = 5500;
    h.yMax = 4000;
    // The rate is 8.8 fixed point: the high byte 0x18 is 24 and the low byte 0x80 is 128/256, or
    // one half.
    h.frameRate88 = 0x1880;  // 24.5
    h.frameCount = 1;
    for (bool compressed : {false, true}) {
        // Seven bytes are fewer than the eight-byte file header, so even the header takes more
        // than one read. A reader that took one short read for the end of the data would fail
        // here.
        auto l = Load(BuildSwf(h, t, compressed), 7);  // short reads from the source
        ASSERT_TRUE(l->ok);
        EXPECT_EQ(l->reader.Version(), 9);
        EXPECT_EQ(l->reader.Compressed(), compressed);
        EXPECT_EQ(l->movie.stage.xMin, -100);
        EXPECT_EQ(l->movie.stage.xMax, 5500);
        EXPECT_FLOAT_EQ(l->movie.frameRate, 24.5f);
        EXPECT_EQ(l->movie.root->frameCount, 1);
    }
}

TEST(LoadBody, MemoryFollowsWhatTheFileDelivers) {
    // A tiny compressed file that claims a 4 GB body: the load must not
    // reserve what the data cannot fill.
    SwfTags t;
    t.ShowFrame().End();
    SwfHeader h;
    // 0x7FFFFFF0 is still positive as a signed 32-bit number, so the header check that refuses
    // 0x80000000 lets it through and the claim reaches the code that sizes the buffer.
    Bytes file = BuildSwf(h, t, true, 0x7FFFFFF0);
    auto l = Load(file);
    ASSERT_TRUE(l->ok);
    // Size counts the bytes that arrived, while FileLength repeats the header's claim unchanged.
    EXPECT_LT(l->reader.Size(), 100u);
    EXPECT_EQ(l->reader.FileLength(), 0x7FFFFFF0u);
    // A plain file claiming more than it holds keeps what it delivered.
    Bytes plain = BuildSwf(h, t, false, 1 << 30);
    auto p = Load(plain);
    ASSERT_TRUE(p->ok);
    EXPECT_EQ(p->reader.Size(), plain.size());
}

// A body of megabytes grows into large pages, and its records go on into
// chunks of their own: every placement must still read what the file says,
// whole or in short reads, plain or inflating beside the walk.
TEST(LoadBody, AMovieOfMegabytesKeepsEveryPlacement) {
    const int frames = 60000, placements = 8;  // a body of 8 MB, 480,000 records
    for (bool compressed : {false, true}) {
        for (int32_t chunk : {INT32_MAX, 100003}) {
            auto l = Load(LargeMovie(frames, compressed, placements), chunk);
            ASSERT_TRUE(l->ok);
            ASSERT_EQ(l->movie.root->frameCount, frames);
            EXPECT_EQ(l->reader.Size(), l->reader.FileLength());
            for (int f : {0, 1, frames / 2 + 7, frames - 1}) {
                auto records = l->Records(uint32_t(f));
                ASSERT_EQ(records.size(), size_t(placements + 1)) << "frame " << f;
                for (int d = 1; d <= placements; ++d) {
                    ASSERT_EQ(records[size_t(d - 1)]->type, kRecordPlace);
                    auto* p = static_cast<const VqPlaceRecord*>(records[size_t(d - 1)]);
                    EXPECT_EQ(p->depth, d);
                    EXPECT_EQ(p->Matrix().translateX, float(f * 20 + d)) << "frame " << f << " depth " << d;
                    EXPECT_EQ(p->Matrix().translateY, float(d * 40));
                    EXPECT_EQ(p->flags & kPlaceMove, f > 0 ? kPlaceMove : 0);
                }
                EXPECT_EQ(records.back()->type, kRecordDoAction);
            }
        }
    }
}

TEST(LoadBody, CompressedBodyCutShortOrCorruptKeepsWhatInflated) {
    SwfTags t;
    // Each label comes before its ShowFrame, so label "frameN" belongs to frame index N.
    for (int i = 0; i < 200; ++i) t.FrameLabel("frame" + std::to_string(i)).ShowFrame();
    t.End();
    SwfHeader h;
    h.frameCount = 200;
    Bytes file = BuildSwf(h, t, true);
    Bytes cut(file.begin(), file.begin() + long(file.size() / 2));
    // Half of the compressed bytes still inflate to a usable front part, so an early label is
    // found and the last one is not. The exact frame where the data gives out is left open.
    auto l = Load(cut);
    ASSERT_TRUE(l->ok);
    EXPECT_EQ(l->reader.WalkEnd(), VqWalkEnd::Truncated);
    EXPECT_GT(l->movie.root->FindLabel("frame10", 7), 0);
    EXPECT_EQ(l->movie.root->FindLabel("frame199", 8), -1);

    Bytes corrupt = file;
    // The pattern depends only on the index, so each run sees the same damage. Only a very early
    // label is checked, because how much inflates before the damage shows is not fixed by this
    // test.
    for (size_t i = file.size() / 2; i < file.size(); ++i) corrupt[i] = uint8_t(i * 31);
    auto c = Load(corrupt);
    ASSERT_TRUE(c->ok);
    EXPECT_EQ(c->movie.root->FindLabel("frame1", 6), 1);
}

// With two frames declared and five present, the walk goes on through the third ShowFrame and
// stops there, so frameCount grows to 3 and "f3" is never reached.
TEST(Timeline, MoreShowFramesThanDeclaredReadsUpToTheNextOne) {
    SwfTags t;
    for (int i = 0; i < 5; ++i) t.FrameLabel("f" + std::to_string(i)).ShowFrame();
    t.End();
    auto l = Load(t, 2);
    ASSERT_TRUE(l->ok);
    EXPECT_EQ(l->movie.root->FindLabel("f2", 2), 2);  // the third ShowFrame is read
    EXPECT_EQ(l->movie.root->FindLabel("f3", 2), -1);
    EXPECT_EQ(l->movie.root->frameCount, 3);
}

// The remove tag follows the only declared frame's ShowFrame, so its record goes to index 1 and
// frameCount rises from 1 to 2 although no second ShowFrame exists.
TEST(Timeline, RecordsAfterTheLastShowFrameOpenAnotherFrame) {
    SwfTags t;
    t.PlaceObject2(1, 1, 0, 0).ShowFrame().RemoveObject2(1).End();
    auto l = Load(t, 1);
    ASSERT_TRUE(l->ok);
    EXPECT_EQ(l->movie.root->frameCount, 2);
    ASSERT_EQ(l->Records(1).size(), 1u);
    EXPECT_EQ(l->Records(1)[0]->type, kRecordRemoveDepth);
}

TEST(Timeline, LabelsLastOneWinsAndSearchIsCaseSensitive) {
    SwfTags t;
    // Both labels fall after the first ShowFrame and so name frame 1. The later one replaces the
    // earlier, which can then no longer be found.
    t.ShowFrame().FrameLabel("first").FrameLabel("start").ShowFrame().End();
    auto l = Load(t, 2);
    ASSERT_TRUE(l->ok);
    EXPECT_EQ(l->movie.root->FindLabel("start", 5), 1);
    EXPECT_EQ(l->movie.root->FindLabel("first", 5), -1);
    EXPECT_EQ(l->movie.root->FindLabel("Start", 5), -1);
}

TEST(Timeline, PlaceObjectRecords) {
    SwfTags t;
    t.PlaceObject(3, 7, 100, 200);        // no colour transform
    t.PlaceObject(4, 8, 0, 0, true);      // with one
    SwfBits clip;                         // PlaceObject2 with clip actions
    clip.U8(0x80 | 0x02 | 0x20);
    clip.U16(9);
    clip.U16(5);
    clip.String("named");
    clip.Append({0, 0, 1, 0, 0, 0, 0xFF, 0xFF});  // clip action bytes, not read
    t.Tag(26, clip.Data());
    t.FrameLabel("after").ShowFrame().End();
    auto l = Load(t, 1);
    ASSERT_TRUE(l->ok);
    auto recs = l->Records(0);
    ASSERT_EQ(recs.size(), 3u);
    auto* a = static_cast<const VqPlaceRecord*>(recs[0]);
    EXPECT_EQ(a->flags, 0x0E);
    EXPECT_EQ(a->characterId, 3);
    EXPECT_EQ(a->depth, 7);
    EXPECT_FLOAT_EQ(a->Matrix().translateY, 200);
    EXPECT_EQ(a->Cxform().multRed, 256);
    EXPECT_EQ(a->Cxform().addRed, 0);
    auto* b = static_cast<const VqPlaceRecord*>(recs[1]);
    EXPECT_EQ(b->Cxform().multRed, 128);
    EXPECT_EQ(b->Cxform().multBlue, 64);
    auto* c = static_cast<const VqPlaceRecord*>(recs[2]);
    EXPECT_EQ(c->flags, 0xA2);
    EXPECT_EQ(c->characterId, 5);
    EXPECT_STREQ(c->Name().text, "named");
    EXPECT_EQ(l->movie.root->FindLabel("after", 5), 0);  // the next tag is still found
}

// A placement keeps only a translation in its record: scale and rotation,
// and the colour transform and name, follow it in every combination.
TEST(Timeline, PlacementMatricesWithAndWithoutExtras) {
    struct Case {
        bool scale, rotate, cxform, name;
    };
    const Case cases[] = {
        {false, false, false, false}, {true, false, false, false}, {false, true, false, false},
        {true, true, false, false},   {false, false, true, true},  {true, false, true, false},
        {false, true, false, true},   {true, true, true, true},
    };
    SwfTags t;
    const int32_t mult[4] = {128, 64, 32, 16}, add[4] = {-5, 6, -7, 8};
    uint16_t depth = 1;
    for (const Case& c : cases) {
        SwfBits b;
        b.U8(uint8_t(0x02 | 0x04 | (c.cxform ? 0x08 : 0) | (c.name ? 0x20 : 0)));
        b.U16(depth++);
        b.U16(5);
        b.Matrix(c.scale, 3 << 16, -(1 << 15), c.rotate, 1 << 14, -(3 << 14), -123, 456);
        if (c.cxform) b.Cxform(true, true, mult, true, add);
        if (c.name) b.String("n");
        t.Tag(26, b.Data());
    }
    t.ShowFrame().End();
    auto l = Load(t, 1);
    ASSERT_TRUE(l->ok);
    auto recs = l->Records(0);
    ASSERT_EQ(recs.size(), std::size(cases));
    for (size_t i = 0; i < recs.size(); ++i) {
        const Case& c = cases[i];
        auto* p = static_cast<const VqPlaceRecord*>(recs[i]);
        const VqMatrix m = p->Matrix();
        EXPECT_EQ(m.scaleX, c.scale ? 3.0f : 1.0f) << i;
        EXPECT_EQ(m.scaleY, c.scale ? -0.5f : 1.0f) << i;
        EXPECT_EQ(m.rotateSkew0, c.rotate ? 0.25f : 0.0f) << i;
        EXPECT_EQ(m.rotateSkew1, c.rotate ? -0.75f : 0.0f) << i;
        EXPECT_EQ(m.translateX, -123.0f) << i;
        EXPECT_EQ(m.translateY, 456.0f) << i;
        EXPECT_EQ(p->Cxform().multGreen, c.cxform ? 64 : 256) << i;
        EXPECT_EQ(p->Cxform().addAlpha, c.cxform ? 8 : 0) << i;
        EXPECT_STREQ(p->Name().text ? p->Name().text : "", c.name ? "n" : "") << i;
    }
}

TEST(Timeline, UnknownTagsAreSkipped) {
    SwfTags t;
    t.Tag(70, {1, 2, 3, 4}).Tag(15, {9, 9}).Tag(200, Bytes(100, 0xFF)).Tag(24).Tag(60, {1}, true);
    t.FrameLabel("ok").ShowFrame().End();
    auto l = Load(t, 1);
    ASSERT_TRUE(l->ok);
    EXPECT_EQ(l->movie.root->FindLabel("ok", 2), 0);
    EXPECT_EQ(l->reader.WalkEnd(), VqWalkEnd::EndTag);
    EXPECT_EQ(l->reader.DroppedTagCount(), 0u);
}

TEST(Timeline, TagRunningPastTheEndEndsTheWalk) {
    SwfTags t;
    t.FrameLabel("kept").ShowFrame();
    // The first two bytes make 0x033F in little-endian order: the upper ten bits give code 12, and
    // the low six bits, all set, say that a 32-bit length follows, here 65535.
    t.Raw({0x3F, 0x03, 0xFF, 0xFF, 0x00, 0x00});  // long DoAction header claiming 64 KB
    auto l = Load(t, 3);
    ASSERT_TRUE(l->ok);
    EXPECT_EQ(l->reader.WalkEnd(), VqWalkEnd::Truncated);
    EXPECT_EQ(l->reader.StopTagCode(), 12);
    EXPECT_EQ(l->movie.root->FindLabel("kept", 4), 0);
}

TEST(Dictionary, ReplacingAnIdReleasesTheOldCharacterOnlyWhenUnheld) {
    SwfTags empty;
    empty.End();
    SwfTags t;
    t.DefineSprite(4, 0, empty).Tag(40, {4, 0, 'o', 'l', 'd', 0});
    auto l = Load(t, 1);
    ASSERT_TRUE(l->ok);
    VqChar* old = l->movie.dictionary.GetChar(4);
    ASSERT_NE(old, nullptr);
    EXPECT_STREQ(old->name.text, "old");
    // The character now has two references, the dictionary's and this one. Replacing id 4 drops
    // only the dictionary's, which leaves the count at 1 and the object alive for the checks
    // below.
    old->AddRef();  // a clip holding it
    SwfTags again;
    again.DefineSprite(4, 0, empty).End();
    Bytes againFile = BuildSwf(SwfHeader(), again);
    MemoryStream s(againFile);
    VqSwfReader r2;
    ASSERT_TRUE(r2.LoadMovie(s, l->movie));  // same dictionary, as the player keeps it
    VqChar* fresh = l->movie.dictionary.GetChar(4);
    EXPECT_NE(fresh, old);
    EXPECT_EQ(old->refCount, 1);
    EXPECT_EQ(fresh->refCount, 1);
    old->Release();
}

TEST(Dictionary, FreeCharacterAndFreeAll) {
    SwfTags empty;
    empty.End();
    SwfTags t;
    t.DefineSprite(1, 0, empty).DefineSprite(300, 0, empty).Tag(3, {1, 0}).ShowFrame().End();
    auto l = Load(t, 1);
    EXPECT_EQ(l->movie.dictionary.GetChar(1), nullptr);
    ASSERT_NE(l->movie.dictionary.GetChar(300), nullptr);
    // The table reaches just past the highest id, 300. Below, a movie that defines nothing above
    // id 2 has 256 slots.
    EXPECT_EQ(l->movie.dictionary.SlotCount(), 301);
    SwfTags u;
    u.DefineSprite(2, 0, empty).Tag(31).End();
    auto m = Load(u, 1);
    EXPECT_EQ(m->movie.dictionary.GetChar(2), nullptr);
    EXPECT_EQ(m->movie.dictionary.SlotCount(), 256);
}

TEST(Sprites, NestedTimelineAndSharedDictionary) {
    SwfTags inner;
    inner.DefineSprite(8, 0, SwfTags().End()).PlaceObject2(1, 8, 0, 0).ShowFrame();
    inner.FrameLabel("two").ShowFrame().End();
    SwfTags t;
    t.DefineSprite(9, 2, inner).PlaceObject2(1, 9, 0, 0).ShowFrame().End();
    auto l = Load(t, 1);
    ASSERT_TRUE(l->ok);
    auto* sprite = static_cast<VqSprite*>(l->movie.dictionary.GetChar(9));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->kind, kCharSprite);
    EXPECT_EQ(sprite->movie->FindLabel("two", 3), 1);
    EXPECT_NE(l->movie.dictionary.GetChar(8), nullptr);  // defined inside the sprite
    // The sprite's own PlaceObject2 stays on its inner timeline, so the root frame holds just the
    // one that places sprite 9. Definitions are shared between the levels, records are not.
    EXPECT_EQ(l->Records(0).size(), 1u);
}

// The nested walk has to stop at the length of the sprite's tag. If it ran on looking for an End
// tag, it would take the "outer" label and the root's ShowFrame into the sprite.
TEST(Sprites, SpriteWithoutEndTagStaysInsideItsTag) {
    SwfTags inner;
    inner.FrameLabel("inner").ShowFrame();  // no End
    SwfTags t;
    t.DefineSprite(2, 1, inner).FrameLabel("outer").ShowFrame().End();
    auto l = Load(t, 1);
    ASSERT_TRUE(l->ok);
    EXPECT_EQ(l->movie.root->FindLabel("outer", 5), 0);
    auto* sprite = static_cast<VqSprite*>(l->movie.dictionary.GetChar(2));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->movie->FindLabel("outer", 5), -1);
}

TEST(Sprites, ASpriteTagTooShortForItsHeaderHasNothingInside) {
    // Each sprite's frame count is read from the next tag's header: its
    // walk begins past its own end and must find nothing there (reading
    // on, every sprite walked all the sprites after it).
    SwfTags t;
    for (int i = 0; i < 40; ++i) t.Tag(39, {});
    t.FrameLabel("after").ShowFrame().End();
    for (bool compressed : {false, true}) {
        auto l = Load(t, 1, compressed);
        ASSERT_TRUE(l->ok);
        EXPECT_EQ(l->reader.WalkEnd(), VqWalkEnd::EndTag);
        EXPECT_EQ(l->movie.root->FindLabel("after", 5), 0);
        auto* sprite = static_cast<VqSprite*>(l->movie.dictionary.GetChar(39 << 6));
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->movie->FindLabel("after", 5), -1);
    }
}

TEST(Sprites, DeepNestingFailsTheTagInsteadOfExhaustingTheStack) {
    SwfTags t;
    t.FrameLabel("before").ShowFrame().Raw(NestedSprites(5000).Data());
    auto l = Load(t, 2);
    ASSERT_TRUE(l->ok);
    EXPECT_EQ(l->reader.WalkEnd(), VqWalkEnd::NestingLimit);
    // The walk reports 39, the DefineSprite tag in the outer timeline, and the load as a whole
    // still succeeds with the frame before it.
    EXPECT_EQ(l->reader.StopTagCode(), 39);
    EXPECT_EQ(l->movie.root->FindLabel("before", 6), 0);
}

TEST(Timeline, FailingTagEndsTheWalkAndKeepsEarlierFrames) {
    // A DoAction in frame 1 stays; a sprite whose nested walk fails (here:
    // one level past the nesting limit) stops the walk, so later frames
    // stay empty.
    SwfTags body = NestedSprites(VqSwfReader::kMaxSpriteNesting + 1);
    SwfTags t;
    t.DoAction({0x06, 0x00}).ShowFrame().Raw(body.Data()).FrameLabel("later").ShowFrame().End();
    auto l = Load(t, 2);
    ASSERT_TRUE(l->ok);
    EXPECT_EQ(l->Records(0).size(), 1u);
    EXPECT_EQ(l->movie.root->FindLabel("later", 5), -1);
    EXPECT_NE(l->reader.WalkEnd(), VqWalkEnd::EndTag);
    EXPECT_EQ(l->reader.DroppedTagCount(), 0u);
}

TEST(Timeline, AnUnreadableDefinitionIsDroppedAndTheWalkGoesOn) {
    // A shape that is nothing but its id, a bitmap of width 0 and a font
    // info for a font that does not exist: each is dropped by its length,
    // in the root timeline and inside a sprite alike.
    const Bytes brokenShape = {7, 0};
    const Bytes brokenBitmap = {8, 0, 5, 0, 0, 4, 0};
    const Bytes brokenInfo = {40, 0, 1, 'F', 0};
    SwfTags inner;
    inner.Tag(22, brokenShape).PlaceObject2(1, 2, 0, 0).ShowFrame().End();
    SwfTags t;
    t.Tag(2, brokenShape).Tag(20, brokenBitmap).ShowFrame();
    t.DefineSprite(9, 1, inner).Tag(13, brokenInfo).DefineRectShape(2, 0, 0, 10, 10, 1, 2, 3);
    t.FrameLabel("later").PlaceObject2(1, 9, 0, 0).ShowFrame().End();
    auto l = Load(t, 2);
    ASSERT_TRUE(l->ok);
    EXPECT_EQ(l->reader.WalkEnd(), VqWalkEnd::EndTag);
    EXPECT_EQ(l->reader.DroppedTagCount(), 4u);
    EXPECT_EQ(l->reader.FirstDroppedTagCode(), 2);
    EXPECT_GT(l->reader.FirstDroppedTagOffset(), 8u);
    // Each one is listed, in file order, with where its header is and why.
    const VqTArray<VqDroppedTag>& dropped = l->reader.DroppedTags();
    ASSERT_EQ(dropped.Count(), 4);
    const uint16_t codes[] = {2, 20, 22, 13};
    for (int32_t i = 0; i < dropped.Count(); ++i) {
        EXPECT_EQ(dropped[i].code, codes[i]) << i;
        ASSERT_NE(dropped[i].reason, nullptr) << i;
        EXPECT_GT(std::strlen(dropped[i].reason), 0u) << i;
        if (i) {
            EXPECT_GT(dropped[i].offset, dropped[i - 1].offset) << i;
        }
        const Bytes file = BuildSwf(SwfHeader{.frameCount = 2}, t);
        ASSERT_LT(dropped[i].offset + 1, file.size());
        EXPECT_EQ((file[dropped[i].offset] | file[dropped[i].offset + 1] << 8) >> 6, codes[i]) << i;
    }
    EXPECT_EQ(dropped[0].offset, l->reader.FirstDroppedTagOffset());
    EXPECT_EQ(l->movie.root->FindLabel("later", 5), 1) << "the frames after the broken tags are read";
    EXPECT_NE(l->movie.dictionary.GetChar(2), nullptr);
    const VqChar* sprite = l->movie.dictionary.GetChar(9);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(static_cast<const VqSprite*>(sprite)->movie->frameCount, 1);
    EXPECT_EQ(l->Records(1).size(), 1u);
}

TEST(Timeline, ALastTagEndingAtTheFilesEndCompletesTheMovie) {
    // Writers that leave out the final End tag: the walk has read the whole
    // movie. One delivered short of its length is still cut.
    SwfTags t;
    t.FrameLabel("one").ShowFrame().FrameLabel("two").ShowFrame();
    SwfHeader h;
    h.frameCount = 2;
    const Bytes plain = BuildSwf(h, t);
    struct Case {
        const char* name;
        Bytes file;
        VqWalkEnd end;
    } cases[] = {
        {"plain", plain, VqWalkEnd::EndTag},
        {"zlib", BuildSwf(h, t, true), VqWalkEnd::EndTag},
        {"lzma", BuildZws(h, t), VqWalkEnd::EndTag},
        {"claiming one byte more", BuildSwf(h, t, false, int64_t(plain.size()) + 1), VqWalkEnd::Truncated},
        {"zlib claiming one byte more", BuildSwf(h, t, true, int64_t(plain.size()) + 1), VqWalkEnd::Truncated},
    };
    for (const Case& c : cases) {
        auto l = Load(c.file, 5);
        ASSERT_TRUE(l->ok) << c.name;
        EXPECT_EQ(l->reader.WalkEnd(), c.end) << c.name;
        EXPECT_EQ(l->movie.root->FindLabel("two", 3), 1) << c.name;
    }
}

TEST(LoadBody, LzmaBodiesLoadAsTheirPlainFiles) {
    SwfTags t;
    t.DefineRectShape(1, 0, 0, 200, 200, 9, 8, 7).PlaceObject2(1, 1, 0, 0).FrameLabel("a").ShowFrame();
    for (int i = 0; i < 3000; ++i) t.FrameLabel("f" + std::to_string(i)).ShowFrame();
    t.End();
    SwfHeader h;
    h.frameCount = 3001;
    h.version = 13;
    for (bool marker : {true, false}) {
        for (int32_t chunk : {INT32_MAX, 7}) {
            ZwsOptions o;
            o.endMarker = marker;
            auto l = Load(BuildZws(h, t, o), chunk);
            const std::string what = std::string(marker ? "marker" : "no marker") + " chunk " + std::to_string(chunk);
            ASSERT_TRUE(l->ok) << what;
            EXPECT_TRUE(l->reader.Compressed()) << what;
            EXPECT_EQ(l->reader.Coding(), VqBodyCoding::Lzma) << what;
            EXPECT_EQ(l->reader.Version(), 13) << what;
            EXPECT_EQ(l->reader.WalkEnd(), VqWalkEnd::EndTag) << what;
            EXPECT_EQ(l->reader.Size(), BuildSwf(h, t).size()) << what;
            EXPECT_EQ(l->movie.root->FindLabel("f2999", 5), 3000) << what;
            EXPECT_NE(l->movie.dictionary.GetChar(1), nullptr) << what;
        }
    }
}

TEST(LoadBody, LzmaClaimsAndBrokenDataAreBounded) {
    SwfTags t;
    t.FrameLabel("x").ShowFrame().End();
    SwfHeader h;
    // A 4 GB body and a 4 GB dictionary claimed by a file of a few bytes:
    // what is reserved follows what decodes.
    ZwsOptions huge;
    huge.fileLengthOverride = 0xFFFFFFFFu;
    huge.dictionaryBytes = 0xFFFFFFFFu;
    auto l = Load(BuildZws(h, t, huge));
    ASSERT_TRUE(l->ok);
    EXPECT_LT(l->reader.Size(), 100u);
    EXPECT_EQ(l->movie.root->FindLabel("x", 1), 0);

    Bytes badProps = BuildZws(h, t);
    badProps[12] = 0xFF;  // lc/lp/pb past what the format allows
    EXPECT_EQ(Load(badProps)->reader.Error(), VqLoadError::BodyUnreadable);
    Bytes cut = BuildZws(h, t);
    cut.resize(15);  // the properties and nothing more
    EXPECT_EQ(Load(cut)->reader.Error(), VqLoadError::BodyUnreadable);
    Bytes garbage = BuildZws(h, t);
    for (size_t i = 17; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 37);
    auto g = Load(garbage);  // whatever decodes before the data goes wrong, and no more
    if (g->ok) {
        EXPECT_LE(g->reader.Size(), BuildSwf(h, t).size());
    }
}

// One id defined 10^5 times over 10^5 frames: every definition is kept at
// its frame, the last in the dictionary; an id defined once keeps nothing.
TEST(Timeline, DefinitionsInTimeAreKeptOnlyForIdsDefinedAgain) {
    SwfTags t;
    t.DefineRectShape(2, 0, 0, 10, 10, 1, 1, 1);
    const int n = 100000;
    for (int i = 0; i < n; ++i) t.DefineRectShape(1, 0, 0, 10, 10, uint8_t(i), 0, 0).ShowFrame();
    t.End();
    auto l = Load(t, uint16_t(65535));
    ASSERT_TRUE(l->ok);
    const VqMovie& movie = *l->movie.root;
    ASSERT_EQ(movie.definitions.Count(), 65536) << "the frames past 65535 are not read";
    EXPECT_EQ(movie.definitions[0].frame, 0u);
    EXPECT_EQ(movie.definitions[65535].frame, 65535u);
    for (const VqTimedDefinition& d : movie.definitions) EXPECT_EQ(d.id, 1) << "id 2 is defined once";
    int32_t begin = 0, end = 0;
    movie.DefinitionsAt(300, begin, end);
    EXPECT_EQ(end - begin, 1);
    EXPECT_EQ(movie.definitions[begin].character->id, 1);
    EXPECT_EQ(l->movie.dictionary.GetChar(1), movie.definitions[65535].character) << "the last stands at the end of the load";
}

TEST(Timeline, TheFirstBackgroundColourIsTheStages) {
    SwfTags t;
    t.SetBackgroundColor(10, 20, 30).ShowFrame().SetBackgroundColor(200, 0, 0).ShowFrame().End();
    auto l = Load(t, 2);
    ASSERT_TRUE(l->ok);
    EXPECT_EQ(l->movie.dictionary.background.red, 10);
    EXPECT_EQ(l->movie.dictionary.background.green, 20);
    EXPECT_EQ(l->movie.dictionary.background.blue, 30);
}

TEST(Sound, StreamBlocksBecomeChunksAndOneStartRecord) {
    SwfTags t;
    // Raw stream: 44 kHz 16-bit stereo, format 0.
    t.Tag(18, {0x0F, 0x0F, 0x00, 0x10}).ShowFrame();
    t.Tag(19, Bytes(5000, 7)).ShowFrame();
    t.Tag(19, Bytes(100, 8)).ShowFrame().End();
    auto l = Load(t, 3);
    ASSERT_TRUE(l->ok);
    ASSERT_EQ(l->movie.root->streams.Count(), 1);
    VqAudio* s = l->movie.root->streams[0];
    // The first block is split at 2040 bytes: 2040 + 2040 + 920 = 5000. The second block opens a
    // chunk of its own instead of filling up the 920-byte one.
    EXPECT_EQ(s->ChunkCount(), 4);  // 2040, 2040, 920, 100
    EXPECT_EQ(s->firstChunk->size, 2040);
    EXPECT_EQ(s->firstChunk->next->next->size, 920);
    EXPECT_EQ(s->TotalSize(), 5100);
    // The first block puts a start record into its frame; later blocks only add data, so frame 2
    // has no record.
    ASSERT_EQ(l->Records(1).size(), 1u);
    EXPECT_EQ(l->Records(1)[0]->type, kRecordStreamStart);
    EXPECT_TRUE(l->Records(2).empty());
    uint32_t offset = 0;
    EXPECT_EQ(l->movie.root->FindStreamStart(0, offset), nullptr);
    EXPECT_EQ(l->movie.root->FindStreamStart(9, offset), s);  // clamped to the last frame
    EXPECT_EQ(offset, 1u);
}

TEST(Sound, Mp3StartOffsetAndLittleEndianFormat) {
    struct Case {
        int16_t seek;
        int32_t ms;
    } cases[] = {{1152, 26}, {-1152, 0}};
    for (const Case& c : cases) {
        SwfBits b;
        b.U16(1);
        b.UB(2, 4);  // MP3
        b.UB(3, 2);  // 44 kHz
        b.UB(1, 1);
        b.UB(0, 1);
        b.U32(1152);
        b.U16(uint16_t(c.seek));
        b.Append({0xFF, 0xFB, 0x90, 0x00});
        SwfTags t;
        t.Tag(14, b.Data()).Tag(14, {2, 0, 0x30, 0, 0, 0, 0, 1, 2}).ShowFrame().End();
        auto l = Load(t, 1);
        auto* sound = static_cast<VqAudio*>(l->movie.dictionary.GetChar(1));
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->mp3StartOffsetMs, c.ms);
        EXPECT_EQ(sound->TotalSize(), 4);
        // Format 3, little-endian PCM, is kept as it is read.
        auto* pcm = static_cast<VqAudio*>(l->movie.dictionary.GetChar(2));
        ASSERT_NE(pcm, nullptr);
        EXPECT_EQ(pcm->format, kSoundRawLittleEndian);
        EXPECT_EQ(pcm->TotalSize(), 2);
    }
}

// The sprite has blocks but no stream header of its own, so its data goes to the stream the root
// opened with tag 18. The start record, however, lands in the sprite's frame, where the block was
// found.
TEST(Sound, SpriteBlocksFeedTheEnclosingStream) {
    SwfTags inner;
    inner.Tag(19, Bytes(10, 1)).ShowFrame().End();
    SwfTags t;
    t.Tag(18, {0x0F, 0x0F, 0x00, 0x10}).DefineSprite(3, 1, inner).ShowFrame().End();
    auto l = Load(t, 1);
    ASSERT_EQ(l->movie.root->streams.Count(), 1);
    EXPECT_EQ(l->movie.root->streams[0]->TotalSize(), 10);
    auto* sprite = static_cast<VqSprite*>(l->movie.dictionary.GetChar(3));
    ASSERT_NE(sprite, nullptr);
    ASSERT_NE(sprite->movie->PeekFrame(0), nullptr);
    EXPECT_EQ(sprite->movie->PeekFrame(0)->firstRecord->type, kRecordStreamStart);
}

namespace {

// Everything zlib can inflate from a body that may be cut short or corrupt.
Bytes InflatePrefix(const uint8_t* data, size_t size) {
    Bytes out;
    z_stream zs{};
    inflateInit(&zs);
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = uInt(size);
    uint8_t piece[4096];
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = piece;
        zs.avail_out = sizeof piece;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.insert(out.end(), piece, piece + (sizeof piece - zs.avail_out));
        if (rc == Z_BUF_ERROR && zs.avail_out != 0) break;  // the input ran out
        if (rc == Z_BUF_ERROR) rc = Z_OK;
    }
    inflateEnd(&zs);
    return out;
}

Bytes Compressed(const Bytes& plain) {
    uLongf size = compressBound(uLong(plain.size() - 8));
    Bytes out(8 + size);
    std::copy(plain.begin(), plain.begin() + 8, out.begin());
    out[0] = 'C';
    compress2(out.data() + 8, &size, plain.data() + 8, uLong(plain.size() - 8), 6);
    out.resize(8 + size);
    return out;
}

// What a load leaves that the walk decides.
std::string Outcome(const Loaded& l) {
    const VqSwfReader& r = l.reader;
    std::string s = std::to_string(l.ok) + " error " + std::to_string(int(r.Error())) + " size " +
                    std::to_string(r.Size()) + " end " + std::to_string(int(r.WalkEnd())) + " stop " +
                    std::to_string(r.StopTagCode()) + "@" + std::to_string(r.StopTagOffset()) +
                    " dropped " + std::to_string(r.DroppedTagCount()) + " " +
                    std::to_string(r.FirstDroppedTagCode()) + "@" +
                    std::to_string(r.FirstDroppedTagOffset());
    if (l.ok) {
        s += " frames";
        for (uint32_t i = 0; i < l.movie.root->frameCount; ++i) s += " " + std::to_string(l.Records(i).size());
    }
    return s;
}

}  // namespace

// The compressed body inflates while the walk runs; whatever the walk meets
// (an end, a cut, corrupt data, fields running past their tag) must come out
// as it does from the same bytes read whole.
TEST(LoadBody, CompressedLoadsEndAsThePlainBytesDo) {
    std::vector<Bytes> movies;
    for (const Bytes& m : FixtureMovies()) {
        if (m[0] == 'F') movies.push_back(m);
    }
    movies.push_back(LargeMovie(3000, false));  // several pieces of inflated body
    {
        // A label whose text runs on past its tag, through a long tag body,
        // to the first zero: the reader has to wait for bytes still inflating.
        SwfTags t;
        t.Tag(43, {'a'});
        t.Tag(777, Bytes(700000, 'x'));
        t.ShowFrame().End();
        SwfHeader h;
        movies.push_back(BuildSwf(h, t));
    }
    {
        // A placement whose fields run on past its tag, which ends where the
        // first piece of inflated body does. Bytes that do not compress keep
        // the next piece from being there already.
        SwfHeader h;
        const long header = long(BuildSwf(h, SwfTags{}).size());
        Bytes filler(size_t(8 + 256 * 1024 - 3 - 6 - header) + 300000);
        uint32_t noise = 1;
        for (uint8_t& b : filler) b = uint8_t((noise = noise * 1103515245u + 12345u) >> 24);
        SwfTags t;
        t.Tag(777, Bytes(filler.begin(), filler.begin() + long(filler.size() - 300000)), true);
        t.Tag(26, {0x0E});
        t.Tag(777, Bytes(filler.end() - 300000, filler.end()), true);
        t.ShowFrame().End();
        movies.push_back(BuildSwf(h, t));
    }
    int compared = 0;
    for (const Bytes& plain : movies) {
        const Bytes packed = Compressed(plain);
        for (int step = 0; step <= 24; ++step) {
            const size_t cut = 8 + (packed.size() - 8) * size_t(step) / 24;
            for (bool corrupt : {false, true}) {
                if (corrupt && cut == packed.size()) continue;
                Bytes file(packed.begin(), packed.begin() + long(cut));
                if (corrupt) {
                    file = packed;
                    for (size_t i = cut; i < file.size(); ++i) file[i] = uint8_t(i * 31 + 7);
                }
                Bytes body = InflatePrefix(file.data() + 8, file.size() - 8);
                Bytes same(plain.begin(), plain.begin() + 8);
                same.insert(same.end(), body.begin(), body.end());
                if (same.size() > plain.size()) same.resize(plain.size());
                auto a = Load(file, step % 2 ? 7 : INT32_MAX);
                auto b = Load(same);
                EXPECT_EQ(Outcome(*a), Outcome(*b)) << "movie of " << plain.size() << " bytes, cut at "
                                                   << cut << (corrupt ? ", corrupt after" : "");
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 100);
}

namespace {

// A long run of record tags broken by the cases a batch of them meets: a
// definition and a sprite in the middle, a frame's label set in one batch
// and replaced by an empty one in the next, records after the last frame the
// header declares, and more frames than it declares.
Bytes RecordRunsMovie() {
    SwfTags t;
    for (int i = 0; i < 12; ++i) t.PlaceObject2(uint16_t(i + 1), i + 1, i * 20, 0, i % 5 ? "" : "n" + std::to_string(i));
    t.DefineRectShape(1, 0, 0, 100, 100, 1, 2, 3);
    t.FrameLabel("first").PlaceObject(1, 40, 5, 6, true).RemoveObject(1, 40).ShowFrame();
    for (int i = 0; i < 9; ++i) t.PlaceObject2(uint16_t(i + 1), -1, i, i, "", true).RemoveObject2(uint16_t(i + 30));
    SwfTags empty;
    empty.End();
    t.DefineSprite(7, 0, empty);
    t.FrameLabel("again");
    for (int i = 0; i < 5; ++i) t.DoAction({0x06, 0x07, 0x00}).Tag(777, {1, 2, 3});
    t.FrameLabel("").Tag(41, {'p', 0}).Tag(56, {1, 0, 3, 0, 'x', 0}).ShowFrame();
    for (int f = 0; f < 6; ++f) t.PlaceObject2(1, -1, f, f, "", true).DoAction({0x07, 0x00}).ShowFrame();
    t.PlaceObject2(2, -1, 1, 1, "", true);  // after every frame the header declares
    t.End();
    SwfHeader h;
    h.frameCount = 5;
    return BuildSwf(h, t);
}

// A run of placements that ends in a tag whose fields run on past the end
// of the file (and, cut, past the bytes delivered so far).
Bytes RunEndingPastTheFile(uint16_t lastCode, const Bytes& lastBody) {
    SwfTags t;
    for (int i = 0; i < 20; ++i) t.PlaceObject2(uint16_t(i + 1), i + 1, i, i).DoAction({0x07, 0x00});
    t.Tag(lastCode, lastBody);
    SwfHeader h;
    return BuildSwf(h, t);
}

// One frame declared and a second begun, in which only tags come that add
// no records: the second frame is never added.
Bytes RunEndingInAnEmptyFrame() {
    SwfTags t;
    for (int i = 0; i < 3; ++i) t.PlaceObject2(uint16_t(i + 1), i + 1, i, i);
    t.ShowFrame().Tag(41, {'p', 0}).Tag(56, {1, 0, 3, 0, 'x', 0}).End();
    SwfHeader h;
    h.frameCount = 1;
    return BuildSwf(h, t);
}

std::string Everything(const Loaded& l) {
    return Outcome(l) + (l.ok ? "\n" + TimelineText(*l.movie.root) : "");
}

}  // namespace

// Records read in batches on workers join the timeline as the walk would
// have added them; a batch that meets what the walk must decide (a failing
// or overrunning tag, bytes not yet delivered) is read inline.
TEST(LoadBody, RecordsReadOnWorkersComeOutAsReadInline) {
    std::vector<Bytes> movies;
    for (const Bytes& m : FixtureMovies()) {
        if (m[0] == 'F') movies.push_back(m);
    }
    movies.push_back(RecordRunsMovie());
    movies.push_back(RunEndingPastTheFile(26, {0x0E}));  // a placement's matrix past the end
    movies.push_back(RunEndingPastTheFile(43, {'a'}));   // a label without its end
    movies.push_back(RunEndingPastTheFile(26, Bytes(40, 0)));  // a tag longer than the file
    movies.push_back(RunEndingInAnEmptyFrame());
    movies.push_back(LargeMovie(400, false, 3));
    const VqRecordWork inlineWork{0, 1, UINT32_MAX};
    int compared = 0;
    for (const Bytes& plain : movies) {
        const Bytes packed = Compressed(plain);
        for (const Bytes& file : {plain, packed, Bytes(packed.begin(), packed.begin() + long(packed.size() * 2 / 3))}) {
            const std::string expected = Everything(*Load(file, INT32_MAX, &inlineWork));
            for (int32_t threads : {0, 2}) {
                for (uint32_t batchTags : {1u, 2u, 7u}) {
                    const VqRecordWork work{threads, batchTags, 0};
                    EXPECT_EQ(Everything(*Load(file, 7, &work)), expected)
                        << "movie of " << plain.size() << " bytes, " << file.size() << " read, " << threads
                        << " workers, batches of " << batchTags;
                    ++compared;
                }
            }
        }
    }
    EXPECT_EQ(compared, int(movies.size()) * 3 * 6);
}
