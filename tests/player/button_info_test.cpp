// swfinfo's mouse option and button listing: the schedule parser, steps
// played with the mouse over a button, and a button's dictionary entry.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "swf/stream.h"
#include "tests/player/player_fixture.h"
#include "tests/support/button_writer.h"
#include "tests/support/fixtures.h"
#include "tools/info/movie_info.h"
#include "tools/info/play_info.h"

namespace {

std::string Json(const InfoNode& node) { return node.ToJson(); }

}  // namespace

TEST(MouseOption, ParsesPositionPressAndStep) {
    // Rejected rows carry zeros as placeholders that are not compared. Steps count from 1, so "@0"
    // fails, and -1 is the lowest coordinate accepted here: "-1,-1@7" parses while "-2,0@1" does
    // not. Text left over after the step, as in "10,20@2x", also fails the whole option.
    const struct {
        const char* text;
        bool ok;
        int step;
        int32_t x, y;
        bool down;
    } cases[] = {
        {"10,20@3", true, 3, 10, 20, false}, {"0,5,down@1", true, 1, 0, 5, true},
        {"-1,-1@7", true, 7, -1, -1, false}, {"10,20", false, 0, 0, 0, false},
        {"10,20@0", false, 0, 0, 0, false},  {"10,20,up@2", false, 0, 0, 0, false},
        {"10@2", false, 0, 0, 0, false},     {"10,20@2x", false, 0, 0, 0, false},
        {"-2,0@1", false, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        MouseFrom m;
        ASSERT_EQ(ParseMouseFrom(c.text, m), c.ok) << c.text;
        // A rejected text ends its check here, so the test sets no rule for what the parser leaves
        // in m.
        if (!c.ok) continue;
        EXPECT_EQ(m.step, c.step) << c.text;
        EXPECT_EQ(m.x, c.x) << c.text;
        EXPECT_EQ(m.y, c.y) << c.text;
        EXPECT_EQ(m.down, c.down) << c.text;
    }
}

TEST(MouseOption, StepsShowTheButtonUnderTheMouse) {
    std::string dir = CorpusDir("flash-mx-tags");
    if (dir.empty()) GTEST_SKIP() << "../shared/corpus/flash-mx-tags is not present";
    // A button authored by Flash MX at (37.5, 23) pixels, 65 by 36 pixels up.
    VqInFileStream stream;
    ASSERT_TRUE(stream.Open((dir + "/DefineButton-MX.swf").c_str()));
    // Each entry is step, x, y, down. Step 1 has none, so it plays with the mouse at -1,-1. The
    // rest roll over the button, press, release over it, then leave.
    std::vector<MouseFrom> mouse = {{2, 45, 30, false}, {3, 45, 30, true}, {4, 45, 30, false}, {5, 300, 300, false}};
    const char* error = nullptr;
    std::string json = Json(DescribePlayback(stream, 5, error, mouse));
    ASSERT_FALSE(error);
    // Fragments go in pairs, a step key and then what that step reports. Step 5 is still handled
    // although no button is current afterwards, because leaving the button is itself a transition.
    const char* expected[] = {
        R"("step":1,)", R"("mouse":{"x":-1,"y":-1,"down":false},"handled":false,"currentButton":null)",
        R"("step":2,)", R"("mouse":{"x":45,"y":30,"down":false},"handled":true,"currentButton":{"character":3,"state":1})",
        R"("step":3,)", R"("handled":true,"currentButton":{"character":3,"state":2})",
        R"("step":4,)", R"("handled":true,"currentButton":{"character":3,"state":1})",
        R"("step":5,)", R"("handled":true,"currentButton":null)",
    };
    size_t at = 0;
    for (const char* e : expected) {
        // Searching on from the previous match ties each fragment to its step: state 2 found too
        // late would leave "step":4 behind the search position and fail the next lookup.
        size_t found = json.find(e, at);
        ASSERT_NE(found, std::string::npos) << e << "\n" << json;
        at = found;
    }
}

TEST(ButtonInfo, DictionaryListsStatesAndConditions) {
    SwfTags t;
    t.DefineRectShape(1, 0, 0, 100, 100, 1, 2, 3);
    // A record is state mask, character, depth. Mask 0x01 shows depth 1 in the first state only,
    // and 0x0E (0x02, 0x04 and 0x08) shows depth 2 in the other three, so frame 2 must remove
    // depth 1 and place depth 2.
    t.Tag(34, DefineButton2Body(2, true, {{0x01, 1, 1}, {0x0E, 1, 2}},
                                {{0x0009, act::Script(act::Play())}, {0x0100, act::Script(act::Stop())}}));
    t.ShowFrame().End();
    VqLoadedMovie movie;
    VqSwfReader reader;
    const Bytes file = BuildSwf(SwfHeader{}, t);
    MemoryStream s(file);
    ASSERT_TRUE(reader.LoadMovie(s, movie));
    std::string json = Json(DescribeDictionary(movie.dictionary));
    EXPECT_NE(json.find(R"("id":2,"kind":"button","trackAsMenu":true,"states":[{"frame":1,)"), std::string::npos) << json;
    EXPECT_NE(json.find(R"({"frame":2,"records":[{"type":"remove-depth","depth":1},{"type":"place","flags":"0x0E","depth":2,)"),
              std::string::npos)
        << json;
    // Play is a single byte with no length field, which puts End at offset 1.
    EXPECT_NE(json.find(R"("conditions":[{"mask":"0x0009","actions":[{"code":"0x06","action":"Play","offset":0},)"
                        R"({"code":"0x00","action":"End","offset":1}]},)"
                        R"({"mask":"0x0100","actions":[{"code":"0x07","action":"Stop","offset":0},)"),
              std::string::npos)
        << json;
}
