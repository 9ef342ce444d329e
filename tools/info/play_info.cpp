/*
 * Loads a movie into a player, steps it and describes the root clip after each tick.
 * DescribePlayback initialises the player before the reader fills it. DescribeSteps then picks the
 * mouse for the step with MouseAt, ticks, and copies the state into the tree before the next tick
 * changes it. DescribeObject and DescribeDisplayList call each other, so the tree goes as deep as
 * the clips are nested.
 */
#include "tools/info/play_info.h"

#include <cstdlib>
#include <cstring>

#include "player/button_clip.h"
#include "player/display_list.h"
#include "player/headless_frame.h"
#include "player/movie_clip.h"
#include "player/player.h"
#include "swf/button.h"
#include "swf/reader.h"
#include "tools/info/movie_info.h"

namespace {

InfoNode DescribeBounds(const VqBounds& b) {
    // Null keeps an empty box apart from a real one whose edges are all zero.
    if (b.empty) return InfoNode::Null();
    InfoNode n;
    n.Set("xMin", double(b.xMin));
    n.Set("xMax", double(b.xMax));
    n.Set("yMin", double(b.yMin));
    n.Set("yMax", double(b.yMax));
    return n;
}

InfoNode DescribeObject(const VqDListObject& o) {
    InfoNode n;
    n.Set("depth", o.depth);
    if (o.character) {
        n.Set("character", uint32_t(o.character->id));
        n.Set("kind", VqCharKindName(o.character->kind));
    } else {
        n.Set("character", InfoNode::Null());
    }
    n.Set("matrix", DescribeMatrix(o.matrix));
    n.Set("cxform", DescribeCxform(o.cxform));
    n.Set("ratio", uint32_t(o.ratio));
    n.Set("name", std::string(o.name.CStr(), size_t(o.name.length)));
    n.Set("clipDepth", uint32_t(o.clipDepth));
    if (o.clip) {
        InfoNode& clip = n.Object("clip");
        clip.Set("frame", uint32_t(o.clip->currentFrame));
        clip.Set("playing", o.clip->playing);
        clip.Set("displayList", DescribeDisplayList(*o.clip));
    }
    return n;
}

}  // namespace

InfoNode DescribeDisplayList(const VqMovieClip& clip) {
    InfoNode list = InfoNode::Array();
    for (int32_t depth = 0; depth < clip.displayList.SlotCount(); ++depth)
        if (const VqDListObject* o = clip.displayList.At(depth)) list.Push(DescribeObject(*o));
    return list;
}

namespace {

// Moves p past the number only on success, though value is written either way. strtol clamps an
// overflowing number to the limits of long, which lie outside the ranges passed here, so the range
// test rejects it.
bool ParseInt(const char*& p, long low, long high, long& value) {
    char* end = nullptr;
    value = std::strtol(p, &end, 10);
    if (end == p || value < low || value > high) return false;
    p = end;
    return true;
}

}  // namespace

MouseFrom MouseAt(const std::vector<MouseFrom>& mouse, int step) {
    MouseFrom at;
    // Entries need not be sorted. With entries for steps 10 and 3, in that order, step 12 keeps
    // the first, as 3 is below 10, and step 5 takes the second. Of two for the same step, the
    // later one wins.
    for (const MouseFrom& m : mouse)
        if (m.step <= step && m.step >= at.step) at = m;
    return at;
}

bool ParseMouseFrom(const char* text, MouseFrom& out) {
    const char* p = text;
    long x = 0, y = 0, step = 0;
    // The chain stops at the first mismatch, so p is not read past the terminator. "50,40,down@3"
    // gives x 50, y 40, pressed, from step 3. On failure out is left as it was.
    if (!ParseInt(p, -1, 1 << 20, x) || *p++ != ',' || !ParseInt(p, -1, 1 << 20, y)) return false;
    bool down = false;
    if (std::strncmp(p, ",down", 5) == 0) {
        down = true;
        p += 5;
    }
    if (*p++ != '@' || !ParseInt(p, 1, 100000, step) || *p) return false;
    out = MouseFrom{int(step), int32_t(x), int32_t(y), down};
    return true;
}

InfoNode DescribeSteps(VqPlayer& player, int steps, const std::vector<MouseFrom>& mouse) {
    InfoNode out = InfoNode::Array();
    if (!player.rootClip) return out;
    // Bound once for all steps, so a tick must leave the player with the same root clip.
    VqMovieClip& root = *player.rootClip;
    VqHeadlessFrame frame(player);
    for (int i = 1; i <= steps; ++i) {
        const MouseFrom m = MouseAt(mouse, i);
        const bool handled = player.Tick(&frame, m.x, m.y, m.down, true);
        const bool applied = player.lastStepApplied;
        VqBounds total, changed;
        root.displayList.CollectBounds(total, changed);
        InfoNode& step = out.Push(InfoNode());
        step.Set("step", int32_t(i));
        if (!applied) step.Set("failed", "a frame record could not be applied");
        step.Set("frame", uint32_t(root.currentFrame));
        step.Set("playing", root.playing);
        step.Set("displayList", DescribeDisplayList(root));
        step.Set("changed", DescribeBounds(changed));
        // Without a schedule the tick still got a mouse, outside and up, but its fields are left
        // out.
        if (mouse.empty()) continue;
        InfoNode& at = step.Object("mouse");
        at.Set("x", m.x);
        at.Set("y", m.y);
        at.Set("down", m.down);
        step.Set("handled", handled);
        const VqButtonClip* current = player.currentButton;
        if (current && current->button) {
            InfoNode& b = step.Object("currentButton");
            b.Set("character", uint32_t(current->button->id));
            b.Set("state", uint32_t(current->currentFrame));
        } else {
            step.Set("currentButton", InfoNode::Null());
        }
    }
    return out;
}

InfoNode DescribePlayback(VqInStream& stream, int steps, const char*& error,
                          const std::vector<MouseFrom>& mouse) {
    error = nullptr;
    VqPlayer player;
    player.loop = true;  // as the player window plays
    VqSwfReader reader;
    if (!player.Init()) {
        error = VqLoadErrorText(VqLoadError::OutOfMemory);
        return InfoNode();
    }
    if (!reader.LoadMovie(stream, player)) {
        // The player and the reader are gone when the caller prints this, so the text must not
        // belong to either.
        error = VqLoadErrorText(reader.Error());
        return InfoNode();
    }
    InfoNode out;
    out.Set("frameCount", uint32_t(player.FrameCount()));
    out.Set("steps", DescribeSteps(player, steps, mouse));
    return out;
}
