// Builds players from timelines written with the SWF writer, and the action
// bytes the tests put into DoAction tags.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "core/clock.h"
#include "player/movie_clip.h"
#include "player/player.h"
#include "swf/movie.h"
#include "swf/reader.h"
#include "swf/shape.h"
#include "tests/support/memory_stream.h"
#include "tests/support/swf_writer.h"

struct ManualClockHolder {
    VqManualClock manualClock{5000};
};

// A player on a manual clock, looping as the player window sets it.
struct TestPlayer : ManualClockHolder, VqPlayer {
    TestPlayer() : VqPlayer(&manualClock) {}
    VqMovieClip& Root() { return *rootClip; }
    void Step(int n = 1) {
        for (int i = 0; i < n; ++i) StepTimeline();
    }
};

inline std::unique_ptr<TestPlayer> LoadPlayer(const Bytes& swf, bool loop = true) {
    auto t = std::make_unique<TestPlayer>();
    if (!t->Init()) return nullptr;
    t->loop = loop;
    MemoryStream stream(swf);
    VqSwfReader reader;
    if (!reader.LoadMovie(stream, *t)) return nullptr;
    return t;
}

inline std::unique_ptr<TestPlayer> LoadPlayer(const SwfTags& tags, uint16_t frames, bool loop = true) {
    SwfHeader h;
    h.frameCount = frames;
    return LoadPlayer(BuildSwf(h, tags), loop);
}

// A shape character with the given bounds, put straight into the dictionary.
inline void AddShape(VqPlayer& player, uint16_t id, int32_t xMin, int32_t xMax, int32_t yMin,
                     int32_t yMax) {
    auto* shape = new VqShape(id);
    shape->bounds = VqRect{xMin, xMax, yMin, yMax};
    player.dictionary.AddChar(shape);
}

// PlaceObject2 with every optional field the tests need.
inline SwfTags& PlaceFull(SwfTags& t, uint16_t depth, int id, int32_t tx, int32_t ty,
                          const std::string& name, int ratio, int clipDepth, bool move = false) {
    SwfBits b;
    uint8_t flags = 0x04;
    if (move) flags |= 0x01;
    if (id >= 0) flags |= 0x02;
    if (ratio >= 0) flags |= 0x10;
    if (!name.empty()) flags |= 0x20;
    if (clipDepth >= 0) flags |= 0x40;
    b.U8(flags);
    b.U16(depth);
    if (id >= 0) b.U16(uint16_t(id));
    b.Translate(tx, ty);
    if (ratio >= 0) b.U16(uint16_t(ratio));
    if (!name.empty()) b.String(name);
    if (clipDepth >= 0) b.U16(uint16_t(clipDepth));
    return t.Tag(26, b.Data());
}

// Action bytes; Script() appends the end code.
namespace act {
inline Bytes Op(uint8_t code) { return {code}; }
inline Bytes Play() { return {0x06}; }
inline Bytes Stop() { return {0x07}; }
inline Bytes NextFrame() { return {0x04}; }
inline Bytes PrevFrame() { return {0x05}; }
inline Bytes ToggleQuality() { return {0x08}; }
inline Bytes Goto(uint16_t frame) { return {0x81, 0x02, 0x00, uint8_t(frame), uint8_t(frame >> 8)}; }
inline Bytes WithString(uint8_t code, const std::string& s) {
    Bytes b = {code, uint8_t(s.size() + 1), 0x00};
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
    return b;
}
inline Bytes SetTarget(const std::string& path) { return WithString(0x8B, path); }
inline Bytes GotoLabel(const std::string& label) { return WithString(0x8C, label); }
inline Bytes WaitForFrame(uint16_t frame, uint8_t skip) {
    return {0x8A, 0x03, 0x00, uint8_t(frame), uint8_t(frame >> 8), skip};
}
template <typename... Parts>
Bytes Script(const Parts&... parts) {
    Bytes out;
    (out.insert(out.end(), parts.begin(), parts.end()), ...);
    out.push_back(0x00);
    return out;
}
}  // namespace act

// The clip shown at a depth of a clip's display list, or null.
inline VqMovieClip* ChildAt(VqMovieClip& clip, int32_t depth) {
    VqDListObject* o = clip.displayList.At(depth);
    return o ? o->clip : nullptr;
}
