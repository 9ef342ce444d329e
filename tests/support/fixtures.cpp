/*
 * Builds SWF movies in memory and turns loaded movies back into text. The builders collect tags in
 * SwfTags and hand them to BuildSwf with a header; NestedSprites returns bare tags for the caller
 * to wrap. TimelineText and WalkText flatten a loaded movie into one string, so two loads can be
 * compared with a plain string comparison. CorpusDir and CorpusMovies find movies on disk and give
 * empty results when there is no corpus.
 */
#include "tests/support/fixtures.h"

#include <algorithm>
#include <filesystem>

#include "swf/actions.h"
#include "swf/movie.h"
#include "swf/reader.h"
#include "tests/support/shape_writer.h"

// Returns five movies: one tag list both plain and compressed, one built around a sprite, and two
// of shapes.
std::vector<Bytes> FixtureMovies() {
    std::vector<Bytes> out;
    SwfHeader h;
    h.frameCount = 3;

    SwfTags a;
    a.SetBackgroundColor(1, 2, 3).FrameLabel("one").PlaceObject(1, 1, 20, 40, true);
    // The actions are GotoFrame 2, Play, Stop and the end code.
    a.DoAction({0x81, 0x02, 0x00, 0x02, 0x00, 0x06, 0x07, 0x00}).ShowFrame();
    a.PlaceObject2(1, 1, 100, 100, "clip", true).RemoveObject(1, 1).ShowFrame();
    a.RemoveObject2(1).Tag(25).Tag(40, {1, 0, 'n', 0}).Tag(41, {'p', 0}).ShowFrame().End();
    out.push_back(BuildSwf(h, a));
    out.push_back(BuildSwf(h, a, true));

    SwfTags inner;
    inner.PlaceObject2(1, 2, 0, 0).DoAction({0x8B, 0x03, 0x00, '/', 'a', 0x00, 0x00}).ShowFrame().End();
    SwfTags b;
    b.DefineSprite(5, 1, inner).Tag(56, {1, 0, 5, 0, 'x', 0}).Tag(57, {'u', 0, 1, 0, 5, 0, 'y', 0});
    b.Tag(18, {0x0F, 0x2E, 0x40, 0x02}).Tag(19, {0, 0, 0, 0, 1, 2, 3, 4}).ShowFrame();
    b.Tag(3, {5, 0}).Tag(31).Tag(70, {1, 2, 3}).ShowFrame().End();
    out.push_back(BuildSwf(h, b));

    // Shapes of every version: gradients, bitmaps, curves, new styles, a
    // shared edge, a collinear curve; the second movie fixes fill sides.
    for (bool postScript : {false, true}) {
        SwfShape s;
        s.fills = {SwfFill::Solid(1, 2, 3), SwfFill::Gradient(0x10, {{0, 1, 1, 1, 255}, {255, 2, 2, 2, 128}}, 5, 5),
                   SwfFill::Bitmap(0x40, 7), SwfFill::BareType(0x30)};
        s.lines = {SwfLine{}};
        s.Polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 0, 1, 1).Polygon({{100, 0}, {100, 100}, {200, 50}}, 2, 0);
        s.Change({true, 0, 0, 0, 0, 0}).Styles(3, 0).Curve(50, 50, 50, 50).Curve(-10, 30, 40, -30).Line(-130, -50);
        s.NewStyles({SwfFill::Gradient(0x12, {{9, 9, 9, 9, 255}})}, {SwfLine{40, 1, 1, 1, 255}});
        s.Change({true, 300, 300, 1, 0, 1}).Line(50, 0).Line(0, 50).Line(-50, -50);
        SwfTags c;
        if (postScript) c.Tag(25);
        // The same outline goes through DefineShape versions 1 to 3 as characters 1 to 3; only
        // character 1 is placed.
        for (int version = 1; version <= 3; ++version) AddDefineShape(c, uint16_t(version), version, 0, 400, 0, 400, s);
        c.PlaceObject2(1, 1, 0, 0).ShowFrame().End();
        out.push_back(BuildSwf(h, c));
    }
    return out;
}

Bytes LargeMovie(int frames, bool compressed, int placementsPerFrame) {
    SwfTags t;
    for (int f = 0; f < frames; ++f) {
        if (f % 10 == 0) t.FrameLabel("label" + std::to_string(f));
        // Frame 0 places character d at depth d. Later frames pass character -1 with the move
        // flag, so they only shift what is already there: depth 3 in frame 2 moves to x 43, y 120.
        for (int d = 1; d <= placementsPerFrame; ++d) t.PlaceObject2(uint16_t(d), f == 0 ? d : -1, f * 20 + d, d * 40, "", f > 0);
        // GotoFrame to the frame's own index, low byte first (frame 300 is 2C 01), then a Push of
        // the string "abcd", Play and the end code. The Push length of 6 is the type byte, four
        // letters and the terminator.
        t.DoAction({0x81, 0x02, 0x00, uint8_t(f), uint8_t(f >> 8), 0x96, 0x06, 0x00, 0x00, 'a', 'b', 'c', 'd', 0x00,
                    0x06, 0x00});
        t.ShowFrame();
    }
    t.End();
    SwfHeader h;
    // The header's frame count has 16 bits, so it stops at 65535 even when more frames are
    // written.
    h.frameCount = uint16_t(frames > 65535 ? 65535 : frames);
    return BuildSwf(h, t, compressed);
}

// Builds from the inside out: each pass wraps the tags so far in a new sprite. Ids run from 1 to
// 200 and then repeat, so deep nesting reuses them. With 0 levels the result is a lone End tag.
SwfTags NestedSprites(int levels) {
    SwfTags body;
    body.End();
    for (int depth = 0; depth < levels; ++depth) {
        SwfTags outer;
        outer.DefineSprite(uint16_t(depth % 200 + 1), 1, body).End();
        body = outer;
    }
    return body;
}

std::string CorpusDir(const std::string& sub) {
#ifdef PELLIX_CORPUS_DIR
    std::filesystem::path p = std::filesystem::path(PELLIX_CORPUS_DIR) / sub;
    std::error_code ec;
    // The error_code form reports a missing folder as false instead of throwing.
    if (std::filesystem::is_directory(p, ec)) return p.string();
#endif
    (void)sub;
    return {};
}

std::vector<std::string> CorpusMovies() {
    std::vector<std::string> paths;
    const std::string root = CorpusDir("");
    if (root.empty()) return paths;
    for (const char* sub : {"flash-mx-tags", "gnash-samples", "swfdec-image", "movies"}) {
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::path(root) / sub;
        // A subfolder that cannot be opened sets ec and is passed over; an error during the walk
        // ends that subfolder only.
        for (auto it = std::filesystem::recursive_directory_iterator(base, ec);
             !ec && it != std::filesystem::end(it); it.increment(ec))
            if (it->path().extension() == ".swf") paths.push_back(it->path().string());
    }
    // Directory iteration has no fixed order, so sorting keeps runs comparable.
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string TimelineText(const VqMovie& movie) {
    std::string s = "frames " + std::to_string(movie.frameCount) + "/" + std::to_string(movie.frames.Count());
    // Writes each value with a space before it, so add(4, 7) appends " 4 7".
    auto add = [&s](auto... values) { ((s.append(1, ' ').append(std::to_string(values))), ...); };
    for (int32_t i = 0; i < movie.frames.Count(); ++i) {
        const VqMovieFrame* f = movie.frames[i];
        // Empty frame slots are left out, but the index written for the others still shows the
        // gap.
        if (!f) continue;
        s.append("\n").append(std::to_string(i)).append(" [").append(f->label.CStr()).append("]");
        for (const VqFrameRecord* r = f->firstRecord; r; r = r->next) {
            s.append(" |").append(std::to_string(r->type));
            if (r->type == kRecordPlace) {
                const auto* p = static_cast<const VqPlaceRecord*>(r);
                const VqMatrix m = p->Matrix();
                const VqCxform& c = p->Cxform();
                add(p->flags, p->tagVersion, p->swfVersion, p->characterId, p->depth, p->ratio, p->clipDepth);
                add(m.scaleX, m.scaleY, m.rotateSkew0, m.rotateSkew1, m.translateX, m.translateY);
                add(c.multRed, c.multGreen, c.multBlue, c.multAlpha, c.addRed, c.addGreen, c.addBlue, c.addAlpha);
                s.append(" '").append(p->Name().CStr()).append("'");
            } else if (r->type == kRecordRemove) {
                add(static_cast<const VqRemoveRecord*>(r)->characterId, static_cast<const VqRemoveRecord*>(r)->depth);
            } else if (r->type == kRecordRemoveDepth) {
                add(static_cast<const VqRemoveDepthRecord*>(r)->depth);
            } else if (r->type == kRecordDoAction || r->type == kRecordInitAction) {
                const VqActionBlock* b = static_cast<const VqDoActionRecord*>(r)->block;
                // A record without a block prints its type alone.
                for (int32_t i = 0; b && i < b->Count(); ++i) add(b->records[i].code, b->records[i].offset, b->records[i].target);
            }
        }
    }
    return s;
}

std::string WalkText(const VqSwfReader& reader, const VqMovie& movie) {
    std::string s = std::to_string(int(reader.WalkEnd()));
    s.append(" stop ").append(std::to_string(reader.StopTagCode())).append("@");
    s.append(std::to_string(reader.StopTagOffset())).append(" dropped ");
    s.append(std::to_string(reader.DroppedTagCount())).append("\n").append(TimelineText(movie));
    return s;
}
