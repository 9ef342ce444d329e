/*
 * Builds a two-frame SWF in memory whose button on the first frame jumps to the second, where a
 * marker rectangle appears; each frame stops, so playback waits for the button.
 */
#include "tests/support/button_movie.h"

#include "tests/support/button_writer.h"
#include "tests/support/shape_writer.h"

namespace button_movie {

namespace {

// A rectangle in twips at the origin of its character.
void AddRect(SwfTags& tags, uint16_t id, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t rgb[3]) {
    SwfShape s;
    s.fills = {SwfFill::Solid(rgb[0], rgb[1], rgb[2])};
    s.Polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, 0, 1);
    AddDefineShape(tags, id, 1, x0, x1, y0, y1, s);
}

const Bytes kStop = {0x07, 0x00};
const Bytes kGotoSecondFrame = {0x81, 0x02, 0x00, 0x01, 0x00, 0x00};

}  // namespace

Bytes Build(bool overLikeUp) {
    SwfTags t;
    t.SetBackgroundColor(kBackground[0], kBackground[1], kBackground[2]);
    AddRect(t, 1, 0, 0, 400, 400, kUp);
    AddRect(t, 2, 0, 0, 400, 400, kOver);
    AddRect(t, 3, 0, 0, 400, 400, kDown);
    static const uint8_t kBlack[3] = {0, 0, 0};
    // The hit area is 600 twips square against 400 for the pictures, so the button also reacts up
    // to 200 twips beyond their right and bottom edges.
    AddRect(t, 4, 0, 0, 600, 600, kBlack);
    AddRect(t, 5, 10, 1010, 210, 1190, kMarker);
    std::vector<SwfButtonRecord> records = {{0x01, 1, 1}, {0x02, 2, 1}, {0x04, 3, 1}, {0x08, 4, 1}};
    // The mask 0x03 is 0x01 | 0x02: character 1 shows in both states, and character 2 stays
    // defined but unplaced.
    if (overLikeUp) records = {{0x03, 1, 1}, {0x04, 3, 1}, {0x08, 4, 1}};
    // Condition 0x0008 is the over-down to over-up transition, a release inside the button.
    t.Tag(34, DefineButton2Body(kButtonId, false, records, {{0x0008, kGotoSecondFrame}}));
    t.PlaceObject2(kButtonDepth, kButtonId, 410, 210).DoAction(kStop).ShowFrame();
    t.PlaceObject2(5, 5, 0, 0).DoAction(kStop).ShowFrame().End();
    SwfHeader h;
    h.xMax = kStageW * 20;
    h.yMax = kStageH * 20;
    h.frameCount = 2;
    return BuildSwf(h, t);
}

}  // namespace button_movie
