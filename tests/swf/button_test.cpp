// Button definitions: the state movie built from the records, the condition
// records of DefineButton2, DefineButtonCxform, the corpus tags and bodies
// that end early.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "swf/actions.h"
#include "swf/button.h"
#include "swf/load_target.h"
#include "swf/movie.h"
#include "swf/reader.h"
#include "swf/stream.h"
#include "tests/support/button_writer.h"
#include "tests/support/fixtures.h"
#include "tests/support/json.h"
#include "tests/support/memory_stream.h"

namespace fs = std::filesystem;

namespace {

// Keeps the movie together with the reader that filled it, so a test can ask the reader how the
// walk ended and which tags it dropped after the load is over. The buttons that Button returns
// come from this movie's dictionary, so a test holds on to the Loaded while it uses them.
struct Loaded {
    VqLoadedMovie movie;
    VqSwfReader reader;
    bool ok = false;
    // Checks the kind before the downcast, so an id with no character and an id of another kind of
    // character both give null. Tests assert on that result before they look inside the button.
    VqButton* Button(uint16_t id) {
        VqChar* c = movie.dictionary.GetChar(id);
        return c && c->kind == kCharButton ? static_cast<VqButton*>(c) : nullptr;
    }
};

// Adds the ShowFrame and End tags itself, so a test passes just the definitions it is about. The
// outcome is stored in ok and not asserted here, which leaves each test to decide what to expect.
// The file bytes and the stream are locals and are gone once this returns.
std::unique_ptr<Loaded> Load(SwfTags tags) {
    tags.ShowFrame().End();
    auto l = std::make_unique<Loaded>();
    const Bytes file = BuildSwf(SwfHeader{}, tags);
    MemoryStream s(file);
    l->ok = l->reader.LoadMovie(s, l->movie);
    return l;
}

// The records of one state frame as "place:D" and "remove:D" words.
std::string FrameText(const VqMovie& movie, uint32_t frame) {
    std::string out;
    const VqMovieFrame* f = movie.PeekFrame(frame);
    // A null frame and a frame without records both come out as an empty text, so an expected ""
    // says that nothing changes in that state, not which of the two it was.
    for (const VqFrameRecord* r = f ? f->firstRecord : nullptr; r; r = r->next) {
        if (!out.empty()) out += ' ';
        if (r->type == kRecordPlace) {
            const auto& p = static_cast<const VqPlaceRecord&>(*r);
            out += "place:" + std::to_string(p.depth);
            // Checked while the text is built, so every placement a test prints has its flags
            // compared too. EXPECT records the failure and lets the walk go on; the fatal ASSERT
            // form cannot be used in a function that returns a value.
            EXPECT_EQ(p.flags, 0x0E);
        } else if (r->type == kRecordRemoveDepth) {
            out += "remove:" + std::to_string(static_cast<const VqRemoveDepthRecord&>(*r).depth);
        } else {
            // No expected text contains this word, so a record of another type makes the
            // comparison fail instead of passing unseen.
            out += "other";
        }
    }
    return out;
}

// The block's codes up to its end code.
std::string Codes(const VqActionBlock* b) {
    std::string out;
    // Stops at the first code 0 or at the end of the block, whichever comes first, so a block
    // without an end code is handled too. Codes 6, 7, 0 give "6,7,", and a null block gives an
    // empty text.
    for (int32_t i = 0; b && i < b->Count() && b->records[i].code != 0; ++i)
        out += std::to_string(b->records[i].code) + ",";
    return out;
}

}  // namespace

// Checks that the four button states become four frames, each holding just the difference from the
// frame before it.
TEST(Button, StateMovieHoldsTheChangesFromStateToState) {
    // Depth tells the record: 1 all states, 2 over and down, 3 hit only,
    // 4 up only, 5 up and hit.
    auto l = Load(SwfTags().Tag(
        7, DefineButtonBody(9, {{0x0F, 1, 1}, {0x06, 1, 2}, {0x08, 1, 3}, {0x01, 1, 4}, {0x09, 1, 5}},
                            {0x00})));
    ASSERT_TRUE(l->ok);
    VqButton* b = l->Button(9);
    ASSERT_TRUE(b);
    ASSERT_TRUE(b->stateMovie);
    EXPECT_EQ(b->stateMovie->frameCount, 4);
    EXPECT_EQ(FrameText(*b->stateMovie, 0), "place:1 place:4 place:5");
    // Removals come before placements. Depths 4 and 5 are not flagged for over, so they go, and
    // depth 2 arrives. Depth 1 has all four flags (0x0F) and is not mentioned again after frame 0.
    EXPECT_EQ(FrameText(*b->stateMovie, 1), "remove:4 remove:5 place:2");
    // Down shows the same depths as over, 1 and 2, so there is nothing to record.
    EXPECT_EQ(FrameText(*b->stateMovie, 2), "");
    // Depth 5 (0x09) was taken away after the up state, so the hit state has to place it a second
    // time.
    EXPECT_EQ(FrameText(*b->stateMovie, 3), "remove:2 place:3 place:5");
    EXPECT_EQ(b->trackAsMenu, 0);
    // A version-1 button's actions run on release over it.
    ASSERT_EQ(b->conditions.Count(), 1);
    EXPECT_EQ(b->conditions[0]->conditions, kButtonOverDownToOverUp);
    // The action bytes were a lone end code: the condition still exists, but it has no codes to
    // list.
    EXPECT_EQ(Codes(b->conditions[0]->block), "");
}

TEST(Button, Button2ConditionsAreReadInSequenceUpToTheLastOne) {
    struct Case {
        const char* what;
        std::vector<SwfButtonCondition> conditions;
        // In the third row 0xFE08 prints as 65032. Its action 0x81 is 129, and codes from 0x80 up
        // carry a two-byte length, here 2, so the bytes 0x03 0x00 are payload: the 3 must not be
        // listed as a code, nor the 0 taken for the end.
        const char* expected;  // mask:codes per condition
    } cases[] = {
        {"no conditions (ActionOffset 0)", {}, ""},
        {"one condition, sized 0, reads to the tag's end", {{0x0009, {0x06, 0x07, 0x00}}}, "9:6,7,;"},
        {"three, the last sized 0",
         {{0x0001, {0x06, 0x00}}, {0xFE08, {0x81, 0x02, 0x00, 0x03, 0x00, 0x00}}, {0x0100, {0x07, 0x00}}},
         "1:6,;65032:129,;256:7,;"},
    };
    for (const Case& c : cases) {
        auto l = Load(SwfTags().Tag(34, DefineButton2Body(4, true, {{0x0F, 1, 1}}, c.conditions)));
        ASSERT_TRUE(l->ok) << c.what;
        VqButton* b = l->Button(4);
        ASSERT_TRUE(b) << c.what;
        EXPECT_EQ(b->trackAsMenu, 1) << c.what;
        // Joining the conditions into one text checks their number, order, masks and codes in a
        // single comparison.
        std::string got;
        for (const VqButton::ActionCondition* k : b->conditions)
            got += std::to_string(k->conditions) + ":" + Codes(k->block) + ";";
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(Button, ActionsStayInsideTheirTag) {
    // Neither block has an end code: the DoAction tag that follows must not
    // be read as the button's actions.
    SwfTags t;
    t.Tag(7, DefineButtonBody(2, {{0x0F, 1, 1}}, {0x06}));
    Bytes body = DefineButton2Body(3, false, {{0x0F, 1, 1}}, {{0x0001, {0x06}}});
    t.Tag(34, body);
    // Bytes read past the end of the button's tag would show up as further codes behind the 6.
    t.DoAction({0x07, 0x07, 0x07, 0x00});
    auto l = Load(t);
    ASSERT_TRUE(l->ok);
    EXPECT_EQ(Codes(l->Button(2)->conditions[0]->block), "6,");
    EXPECT_EQ(Codes(l->Button(3)->conditions[0]->block), "6,");
}

TEST(Button, CxformRewritesEveryPlacementAndNeedsAButton) {
    SwfTags t;
    // The three records cover up (0x01), over (0x02), and down with hit (0x0C), so placements land
    // in different frames of the state movie and the transform has to reach them all.
    t.Tag(34, DefineButton2Body(5, false, {{0x01, 1, 1}, {0x02, 1, 2}, {0x0C, 1, 3}}, {}));
    SwfBits cx;
    cx.U16(5);
    const int32_t mult[4] = {128, 64, 32, 0}, add[4] = {10, -20, 30, 0};
    cx.Cxform(false, true, mult, true, add);
    // The transform names its button by id, so it comes after the definition of button 5.
    t.Tag(23, cx.Data());
    auto l = Load(t);
    ASSERT_TRUE(l->ok);
    int placements = 0;
    for (const VqMovieFrame* f : l->Button(5)->stateMovie->frames) {
        for (const VqFrameRecord* r = f ? f->firstRecord : nullptr; r; r = r->next) {
            if (r->type != kRecordPlace) continue;
            const auto& p = static_cast<const VqPlaceRecord&>(*r);
            EXPECT_EQ(p.Cxform().multRed, 128);
            EXPECT_EQ(p.Cxform().multBlue, 32);
            EXPECT_EQ(p.Cxform().addGreen, -20);
            // The array's fourth multiplier is 0, but the transform is written without alpha. The
            // result has to stay at 256, which is 1.0 in 8.8 fixed point.
            EXPECT_EQ(p.Cxform().multAlpha, 256);
            ++placements;
        }
    }
    // Depth 3 is placed in the down frame and simply stays for the hit frame, so three records
    // give three placements, not four. The count also fails the test if the loops above found
    // nothing to check.
    EXPECT_EQ(placements, 3);

    // For a character that is not a button the tag fails and is dropped.
    SwfTags bad;
    bad.DefineRectShape(6, 0, 0, 100, 100, 1, 2, 3);
    SwfBits notButton;
    notButton.U16(6);
    notButton.Cxform(false, false, nullptr, false, nullptr);
    bad.Tag(23, notButton.Data());
    auto f = Load(bad);
    // Dropping the bad tag must not stop the walk, which still has to reach the End tag.
    EXPECT_EQ(f->reader.WalkEnd(), VqWalkEnd::EndTag);
    EXPECT_EQ(f->reader.DroppedTagCount(), 1u);
    EXPECT_EQ(f->reader.FirstDroppedTagCode(), 23);
}

TEST(Button, CutShortBodiesLoadWhatTheyHold) {
    const Bytes full = DefineButton2Body(8, false, {{0x0F, 1, 1}, {0x02, 2, 2}}, {{0x0001, {0x06, 0x00}}});
    // Cuts the body at each length from 0 to one byte short of whole, so the end falls once inside
    // or between each of its fields.
    for (size_t keep = 0; keep < full.size(); ++keep) {
        Bytes cut(full.begin(), full.begin() + long(keep));
        // The same bytes go in under both button tags, so the DefineButton reading also meets a
        // body laid out for DefineButton2.
        auto l = Load(SwfTags().Tag(34, cut).Tag(7, Bytes(cut.begin(), cut.end())));
        EXPECT_TRUE(l->ok) << keep;  // a short body never crashes or reads on
    }
}

TEST(ButtonCorpus, TagsMatchTheIndependentParser) {
    std::string dir = CorpusDir("tags/define-button");
    if (dir.empty()) GTEST_SKIP() << "../shared/corpus/tags/define-button is not present";
    int checked = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string where = entry.path().filename().string();
        Json value = Json::ParseFile((entry.path() / "value.json").string());
        // input.bytes holds a whole tag with its header, so it is added raw and not wrapped in a
        // new one.
        auto l = Load(SwfTags().Raw(ReadFileBytes((entry.path() / "input.bytes").string())));
        ASSERT_TRUE(l->ok) << where;
        EXPECT_EQ(l->reader.WalkEnd(), VqWalkEnd::EndTag) << where;
        EXPECT_EQ(l->reader.DroppedTagCount(), 0u) << where;
        VqButton* b = l->Button(uint16_t(value["id"].Int()));
        ASSERT_TRUE(b) << where;
        EXPECT_EQ(b->trackAsMenu != 0, value["track_as_menu"].Bool()) << where;

        // Replaying the state movie frame by frame must show, in each state,
        // exactly the records the parser flags for it, with their fields.
        const Json& records = value["records"];
        const char* flags[4] = {"state_up", "state_over", "state_down", "state_hit_test"};
        for (int state = 0; state < 4; ++state) {
            const VqMovieFrame* f = b->stateMovie->PeekFrame(uint32_t(state));
            for (const VqFrameRecord* r = f ? f->firstRecord : nullptr; r; r = r->next) {
                if (r->type != kRecordPlace) continue;
                const auto& p = static_cast<const VqPlaceRecord&>(*r);
                bool matched = false;
                for (const Json& rec : records.Items()) {
                    // A frame places just what its state adds, so a record counts here if it is
                    // flagged for this state and not for the one before. One flagged for up and
                    // hit is expected in frames 0 and 3; the up state has no predecessor to
                    // compare with.
                    if (!rec[flags[state]].Bool() || (state > 0 && rec[flags[state - 1]].Bool())) continue;
                    if (rec["depth"].Int() != p.depth || rec["character_id"].Int() != p.characterId) continue;
                    // The matrix holds floats and the parser gives raw 16.16 integers: a scale of
                    // 1.0 has to come back as 65536.
                    EXPECT_EQ(std::llround(p.Matrix().scaleY * 65536.0), rec["matrix"]["scale_y"].Int()) << where;
                    EXPECT_EQ(p.Cxform().multRed, rec["color_transform"]["red_mult"].Int()) << where;
                    matched = true;
                }
                EXPECT_TRUE(matched) << where << " state " << state;
            }
        }
        // The parser gives action blocks as hex; a DefineButton has one.
        const Json& actions = value["actions"];
        size_t blocks = 0;
        for (const VqButton::ActionCondition* c : b->conditions) {
            std::string hex;
            // Two hex digits and the terminating zero.
            char byte[3];
            const int32_t count = c->block ? c->block->Count() : 0;
            for (int32_t i = 0; i < count; ++i) {
                std::snprintf(byte, sizeof byte, "%02x", c->block->records[i].code);
                hex += byte;
            }
            if (blocks < actions.Size()) {
                EXPECT_EQ(hex, actions[blocks]["actions"].String()) << where;
            }
            // A condition without records does not use up one of the parser's blocks, so the index
            // moves on only past a condition that had some.
            if (count > 0) ++blocks;
        }
        EXPECT_EQ(blocks, actions.Size()) << where;
        ++checked;
    }
    // Keeps a directory that is present but nearly empty from passing as a success.
    EXPECT_GE(checked, 2);
}

// Reads whole files through the file stream, where the other tests here load from memory.
TEST(ButtonCorpus, AuthoredButtonMoviesLoadWithoutAFailingTag) {
    std::string dir = CorpusDir("flash-mx-tags");
    if (dir.empty()) GTEST_SKIP() << "../shared/corpus/flash-mx-tags is not present";
    for (const char* name : {"DefineButton-MX.swf", "DefineButton2-CS6.swf", "DefineButtonCxformSound-MX.swf"}) {
        VqLoadedMovie movie;
        VqSwfReader reader;
        VqInFileStream stream;
        ASSERT_TRUE(stream.Open((dir + "/" + name).c_str())) << name;
        ASSERT_TRUE(reader.LoadMovie(stream, movie)) << name;
        EXPECT_NE(reader.WalkEnd(), VqWalkEnd::FailedTag) << name;
        EXPECT_EQ(reader.DroppedTagCount(), 0u) << name;
        int buttons = 0;
        for (int32_t id = 0; id < movie.dictionary.SlotCount(); ++id) {
            // Ids are walked by slot, and a slot may have no character, hence the null check.
            VqChar* c = movie.dictionary.GetChar(uint32_t(id));
            if (c && c->kind == kCharButton) ++buttons;
        }
        EXPECT_GT(buttons, 0) << name;
    }
}
