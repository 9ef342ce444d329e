/*
 * Checks the JSON that DescribeSteps writes for a stopped root holding a running sprite.
 * DescribeSteps advances the player itself, so the test takes no steps of its own. The first step
 * is compared as exact text, key order and number format included, while the rest is searched for.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/player/player_fixture.h"
#include "tools/info/play_info.h"

namespace {

std::string Json(const InfoNode& node) { return node.ToJson(); }

}  // namespace

TEST(PlayInfo, StepsListFrameStateNestedClipsAndChanges) {
    SwfTags inner;
    inner.PlaceObject2(1, 1, 0, 0).ShowFrame().ShowFrame().End();
    SwfTags t;
    t.DefineSprite(7, 2, inner);
    PlaceFull(t, 3, 7, 100, 200, "kid", 4, 6).DoAction(act::Script(act::Stop())).ShowFrame();
    t.ShowFrame().End();
    auto p = LoadPlayer(t, 2);
    ASSERT_TRUE(p);
    AddShape(*p, 1, 0, 10, 0, 20);
    std::string json = Json(DescribeSteps(*p, 2));
    const std::string step1 =
        R"({"step":1,"frame":1,"playing":false,"displayList":[{"depth":3,"character":7,"kind":"sprite",)"
        R"("matrix":{"scaleX":1,"scaleY":1,"rotateSkew0":0,"rotateSkew1":0,"translateX":100,"translateY":200},)"
        R"("cxform":{"multRed":256,"multGreen":256,"multBlue":256,"multAlpha":256,"addRed":0,"addGreen":0,"addBlue":0,"addAlpha":0},)"
        R"("ratio":4,"name":"kid","clipDepth":6,"clip":{"frame":1,"playing":true,"displayList":[{"depth":1,"character":1,"kind":"shape",)";
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(json.rfind("[" + step1, 0), 0u) << json;
    // The shape, 10 by 20, lies at the sprite's position (100, 200), giving 100 to 110 and 200 to
    // 220.
    EXPECT_NE(json.find(R"("changed":{"xMin":100,"xMax":110,"yMin":200,"yMax":220})"), std::string::npos) << json;
    // The stopped root re-applies frame 1; only its child clip moves on.
    EXPECT_NE(json.find(R"({"step":2,"frame":1,"playing":false)"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("clip":{"frame":2,"playing":true)"), std::string::npos) << json;
}
