/*
 * Loads a movie into a looping player, ticks it one step at a time and turns what the root clip
 * holds after each tick into an InfoNode tree, or passes on just the trace text of its scripts.
 * DescribePlayback and PrintPlayback share LoadLooping and DescribeStep; the first keeps all steps
 * in one tree, the second prints a step and drops it before the next. Loading must succeed before
 * the first tick, and steps run upwards from 1 on one player, since a step starts from the state
 * the previous one left. PlayTraced loads the same way, but drives the player by a clock of its
 * own and describes nothing.
 */
#include "tools/info/play_info.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "player/button_clip.h"
#include "player/display_list.h"
#include "player/frame_rate.h"
#include "player/headless_frame.h"
#include "player/movie_clip.h"
#include "player/player.h"
#include "script/vm.h"
#include "swf/actions.h"
#include "swf/button.h"
#include "swf/reader.h"
#include "tools/info/movie_info.h"

namespace {

// Empty bounds become null, so that "nothing there" can be told from a real rectangle at zero.
InfoNode DescribeBounds(const VqBounds& b) {
    if (b.empty) return InfoNode::Null();
    InfoNode n;
    n.Set("xMin", double(b.xMin));
    n.Set("xMax", double(b.xMax));
    n.Set("yMin", double(b.yMin));
    n.Set("yMax", double(b.yMax));
    return n;
}

// How many display-list objects one step still describes; past it a step
// only counts what it leaves out, so a movie whose clips double with every
// level cannot make one step's description grow past a few megabytes.
struct ObjectBudget {
    // One budget goes by reference through the whole recursion, so the cap holds for the tree and
    // not for each clip.
    int32_t left = kMaxDescribedObjects;
    int64_t omitted = 0;
};

// Declared ahead because DescribeObject and DescribeList call each other, one level of clips at a
// time.
InfoNode DescribeList(const VqMovieClip& clip, ObjectBudget& budget);

// Objects of a clip's tree, the clip's own included, without describing them.
int64_t CountObjects(const VqMovieClip& clip) {
    int64_t n = 0;
    // An object counts as one plus its clip's whole subtree: a list of a shape and a clip holding
    // two shapes gives 1 + (1 + 2) = 4.
    for (const VqDListObject* o : clip.displayList.Objects()) n += 1 + (o->clip ? CountObjects(*o->clip) : 0);
    return n;
}

// The caller has already charged this object to the budget; what is charged below here is the
// objects inside its clip.
InfoNode DescribeObject(const VqDListObject& o, ObjectBudget& budget) {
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
        clip.Set("displayList", DescribeList(*o.clip, budget));
    }
    return n;
}

InfoNode DescribeList(const VqMovieClip& clip, ObjectBudget& budget) {
    InfoNode list = InfoNode::Array();
    for (const VqDListObject* o : clip.displayList.Objects()) {
        // An object past the cap is counted with its whole subtree, as nothing descends into it
        // any more. With 1 left and a list of A (a clip of two shapes) and B, A takes the last
        // unit, its shapes add 2 to omitted in the nested call and B adds 1, so omitted ends at 3.
        if (budget.left <= 0) {
            budget.omitted += 1 + (o->clip ? CountObjects(*o->clip) : 0);
            continue;
        }
        // Charged before the descent, so the nested lists see this object as already taken.
        // Parents go before their children, and an early deep clip can use up what later siblings
        // would have had.
        --budget.left;
        list.Push(DescribeObject(*o, budget));
    }
    return list;
}

}  // namespace

// The result is the bare array; the count of omitted objects stays in the local budget.
// DescribeStep keeps its own budget in order to report it.
InfoNode DescribeDisplayList(const VqMovieClip& clip) {
    ObjectBudget budget;
    return DescribeList(clip, budget);
}

namespace {

// Moves p past the number only on success, though value is written either way. strtol clamps a
// number too large for long to the limits of the type, which lie outside the ranges asked for
// here, so overflow fails the range check without a look at errno.
bool ParseInt(const char*& p, long low, long high, long& value) {
    char* end = nullptr;
    value = std::strtol(p, &end, 10);
    if (end == p || value < low || value > high) return false;
    p = end;
    return true;
}

}  // namespace

// Entries may come in any order, and of two for the same step the later in the list wins. With
// entries at 1, 10 and 5, step 7 takes the one at 5: 10 has not started, and 5 is past 1.
MouseFrom MouseAt(const std::vector<MouseFrom>& mouse, int step) {
    MouseFrom at;
    for (const MouseFrom& m : mouse)
        if (m.step <= step && m.step >= at.step) at = m;
    return at;
}

// "120,80,down@5" gives x 120, y 80, down, from step 5. A coordinate of -1 is accepted, to put the
// mouse outside again. out is written only once the whole text has parsed.
bool ParseMouseFrom(const char* text, MouseFrom& out) {
    const char* p = text;
    long x = 0, y = 0, step = 0;
    if (!ParseInt(p, -1, 1 << 20, x) || *p++ != ',' || !ParseInt(p, -1, 1 << 20, y)) return false;
    bool down = false;
    if (std::strncmp(p, ",down", 5) == 0) {
        down = true;
        p += 5;
    }
    // Each test runs only if the one before it passed, so a text that ends early fails at its
    // terminator and nothing after it is read. The last test refuses trailing characters.
    if (*p++ != '@' || !ParseInt(p, 1, 100000, step) || *p) return false;
    out = MouseFrom{int(step), int32_t(x), int32_t(y), down};
    return true;
}

void DescribeScriptReport(VqPlayer& player, InfoNode& out) {
    VqTArray<VqScriptVM::Unsupported> unsupported;
    VqTArray<VqScriptVM::ScriptError> errors;
    // Without a script machine both arrays stay empty, and both lists still appear in the output,
    // so a reader can count on the fields.
    if (VqScriptVM* vm = player.scripts.Machine()) vm->TakeReport(unsupported, errors);
    InfoNode& u = out.List("unsupported");
    for (const VqScriptVM::Unsupported& n : unsupported) {
        InfoNode& e = u.Push(InfoNode());
        e.Set("name", n.name);
        e.Set("count", n.count);
    }
    InfoNode& list = out.List("scriptErrors");
    for (const VqScriptVM::ScriptError& err : errors) {
        InfoNode& e = list.Push(InfoNode());
        e.Set("message", err.message);
        // An error without an action code, or with a code that has no name, gets an empty string
        // rather than a missing field.
        const char* action = err.action ? VqActionName(err.action) : nullptr;
        e.Set("action", action ? action : "");
    }
}

// Ticks first and describes afterwards, so calling this advances the movie. The player must have a
// root clip; the callers check that before their loops.
InfoNode DescribeStep(VqPlayer& player, VqHeadlessFrame& frame, int step,
                      const std::vector<MouseFrom>& mouse) {
    VqMovieClip& root = *player.rootClip;
    const MouseFrom m = MouseAt(mouse, step);
    // With no schedule MouseAt returns its default, so the tick sees the mouse at -1,-1 with the
    // button up.
    const bool handled = player.Tick(&frame, m.x, m.y, m.down, true);
    const bool applied = player.lastStepApplied;
    VqBounds total, changed;
    root.displayList.CollectBounds(total, changed);
    InfoNode out;
    out.Set("step", int32_t(step));
    if (!applied) out.Set("failed", "a frame record could not be applied");
    out.Set("frame", uint32_t(root.currentFrame));
    out.Set("playing", root.playing);
    // A new budget for every step keeps the omitted count that of this step alone.
    ObjectBudget budget;
    out.Set("displayList", DescribeList(root, budget));
    if (budget.omitted) out.Set("objectsNotDescribed", budget.omitted);
    out.Set("changed", DescribeBounds(changed));
    DescribeScriptReport(player, out);
    // Without a schedule the mouse and button fields are left out altogether, rather than printed
    // with default values.
    if (mouse.empty()) return out;
    InfoNode& at = out.Object("mouse");
    at.Set("x", m.x);
    at.Set("y", m.y);
    at.Set("down", m.down);
    out.Set("handled", handled);
    const VqButtonClip* current = player.currentButton;
    if (current && current->button) {
        InfoNode& b = out.Object("currentButton");
        b.Set("character", uint32_t(current->button->id));
        b.Set("state", uint32_t(current->currentFrame));
    } else {
        out.Set("currentButton", InfoNode::Null());
    }
    return out;
}

InfoNode DescribeSteps(VqPlayer& player, int steps, const std::vector<MouseFrom>& mouse) {
    InfoNode out = InfoNode::Array();
    if (!player.rootClip) return out;
    // One headless frame serves all the steps. A count of zero or less runs none and gives an
    // empty array.
    VqHeadlessFrame frame(player);
    for (int i = 1; i <= steps; ++i) out.Push(DescribeStep(player, frame, i, mouse));
    return out;
}

namespace {

// Trace output as the movie writes it: each call its text and a newline.
class StdoutTrace : public VqTraceSink {
public:
    explicit StdoutTrace(FILE* out) : out_(out) {}
    void TraceLine(const char* text, int32_t length) override {
        // Written by its length, so the text needs no terminator.
        std::fwrite(text, 1, size_t(length), out_);
        std::fputc('\n', out_);
    }

private:
    FILE* out_;
};

// Leaves error null on success and set on every failure. Init has to succeed before the reader
// fills the player.
bool LoadLooping(VqPlayer& player, VqInStream& stream, const char*& error) {
    error = nullptr;
    player.loop = true;  // as the player window plays
    VqSwfReader reader;
    if (!player.Init()) {
        error = VqLoadErrorText(VqLoadError::OutOfMemory);
        return false;
    }
    if (!reader.LoadMovie(stream, player)) {
        error = VqLoadErrorText(reader.Error());
        return false;
    }
    return true;
}

}  // namespace

InfoNode DescribePlayback(VqInStream& stream, int steps, const char*& error,
                          const std::vector<MouseFrom>& mouse) {
    VqPlayer player;
    // The empty node alone does not tell of a failure; the caller has to look at error.
    if (!LoadLooping(player, stream, error)) return InfoNode();
    InfoNode out;
    out.Set("frameCount", uint32_t(player.FrameCount()));
    out.Set("steps", DescribeSteps(player, steps, mouse));
    return out;
}

bool PrintPlayback(VqInStream& stream, int steps, const std::vector<MouseFrom>& mouse, bool json,
                   FILE* out, const char*& error) {
    VqPlayer player;
    if (!LoadLooping(player, stream, error)) return false;
    InfoNode head;
    head.Set("frameCount", uint32_t(player.FrameCount()));
    if (steps <= 0 || !player.rootClip) {
        // Nothing to stream: the document as one tree.
        head.Set("steps", InfoNode::Array());
        json ? head.PrintJson(out) : head.PrintText(out);
        if (json) std::fputc('\n', out);
        return true;
    }
    // The document's frame, then each step as soon as it is described.
    if (json) {
        // A head such as {"frameCount":12} loses its last byte and is continued with the steps
        // field; the "]}" after the loop closes the list and the object. The leading comma is
        // right because head already holds a field.
        const std::string frame = head.ToJson();
        std::fwrite(frame.data(), 1, frame.size() - 1, out);  // without the closing brace
        std::fputs(",\"steps\":[", out);
    } else {
        head.PrintText(out);
        std::fputs("steps:\n", out);
    }
    VqHeadlessFrame frame(player);
    for (int i = 1; i <= steps; ++i) {
        InfoNode step = DescribeStep(player, frame, i, mouse);
        if (json) {
            if (i > 1) std::fputc(',', out);
            step.PrintJson(out);
        } else {
            // A list of one prints as that item of the whole list would.
            InfoNode item = InfoNode::Array();
            item.Push(std::move(step));
            item.PrintText(out, 1);
        }
        // Lets a reader at the other end of a pipe see each step when it is done, and keeps the
        // finished steps if a later one ends the process.
        std::fflush(out);
    }
    if (json) std::fputs("]}\n", out);
    return true;
}

// The sink outlives the player that points to it, as the player is local to PlayTraced. The flush
// comes on failure too.
bool PrintTrace(VqInStream& stream, int steps, uint32_t timeLimitMs, FILE* out, const char*& error) {
    StdoutTrace sink(out);
    const bool ok = PlayTraced(stream, steps, timeLimitMs, sink, error);
    std::fflush(out);
    return ok;
}

bool PlayTraced(VqInStream& stream, int steps, uint32_t timeLimitMs, VqTraceSink& sink, const char*& error) {
    // The movie's clock moves a frame's time each step, as if it played at
    // its rate, so that getTimer and the script timers see the time a
    // player would; the scripts' time limit counts wall time.
    VqManualClock clock(0);
    VqPlayer player(&clock);
    // The sink and the time limit are in place before the first tick; a limit of 0 leaves the
    // default in settings.
    player.scripts.traceSink = &sink;
    VqScriptSettings settings;
    if (timeLimitMs) settings.timeLimitMs = timeLimitMs;
    player.scripts.Configure(settings);
    if (!LoadLooping(player, stream, error)) return false;
    if (!player.rootClip) return true;
    VqHeadlessFrame frame(player);
    // Summing the exact period and cutting to whole milliseconds only at the clock keeps rounding
    // from piling up. At 16 frames a second the period is 62.5, due goes 62.5, 125, 187.5, 250,
    // and the clock advances by 62, 63, 62, 63.
    const double period = 1000.0 / VqPlayedFrameRate(player.frameRate);
    double due = 0;
    for (int i = 1; i <= steps; ++i) {
        player.Tick(&frame, -1, -1, false, true);
        due += period;
        // Moved after the tick, so the first step runs at time 0.
        clock.Advance(uint32_t(due) - clock.now);
    }
    return true;
}
