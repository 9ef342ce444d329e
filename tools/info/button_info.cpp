/*
 * Writes a button as a menu flag, its state movie's timeline and its condition list, using the
 * movie report's helpers for frames and actions.
 */
#include "tools/info/button_info.h"

#include <cstdio>

#include "swf/actions.h"
#include "swf/button.h"
#include "swf/movie.h"
#include "tools/info/movie_info.h"

void DescribeButton(const VqChar& character, InfoNode& entry) {
    if (character.kind != kCharButton) return;
    const auto& button = static_cast<const VqButton&>(character);
    entry.Set("trackAsMenu", button.trackAsMenu != 0);
    // Frames 1 to 4 of the state movie: up, over, down, hit test.
    if (button.stateMovie) entry.Set("states", DescribeTimeline(*button.stateMovie));
    InfoNode& list = entry.List("conditions");
    for (const VqButton::ActionCondition* c : button.conditions) {
        InfoNode& n = list.Push(InfoNode());
        char mask[8];
        // 0x, four digits and the terminator take 7 of the 8 bytes.
        std::snprintf(mask, sizeof mask, "0x%04X", unsigned(c->conditions));
        n.Set("mask", mask);
        DescribeActions(c->block, n.List("actions"));
    }
}
