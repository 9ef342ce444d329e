/*
 * Builds the report on a loaded movie from the reader and the loaded data. DescribeMovieHead
 * gathers the facts about the file and its loading; the rest goes down from characters and
 * timelines to frames, records and single actions. Buttons and sprites come back into
 * DescribeTimeline, while placed characters are given by id only, so the walk does not follow
 * them. DescribeMovie returns the whole tree, and PrintMovie sends the same parts in the same
 * order to a stream, making one character or frame at a time.
 */
#include "tools/info/movie_info.h"

#include <cstdio>

#include "swf/actions.h"
#include "swf/audio.h"
#include "swf/features.h"
#include "swf/load_target.h"
#include "swf/reader.h"
#include "swf/tag_handlers.h"
#include "tools/info/bitmap_info.h"
#include "tools/info/font_info.h"
#include "tools/info/button_info.h"

namespace {

// digits is a least width: 6 with two digits gives 0x06, while 0x123 is still written in full.
std::string Hex(unsigned v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
    return buf;
}

std::string Text(const VqString& s) { return std::string(s.CStr(), size_t(s.length)); }

// Strings are numbered within their block, so an index means nothing without the block it came
// from.
std::string BlockText(const VqActionBlock& block, uint32_t string) {
    return std::string(block.Text(string), block.TextLength(string));
}

// The result has one key that names the type. Float, double and integer share the key number, and
// a boolean is read from the same numeric field. A type not named here is reported as a constant
// by its index; the text is not looked up.
InfoNode DescribePushValue(const VqActionBlock& block, const VqPushValue& v) {
    InfoNode n;
    switch (v.type) {
        case kPushString: n.Set("string", BlockText(block, v.index)); break;
        case kPushFloat:
        case kPushDouble:
        case kPushInteger: n.Set("number", v.number); break;
        case kPushNull: n.Set("null", true); break;
        case kPushUndefined: n.Set("undefined", true); break;
        case kPushRegister: n.Set("register", v.index); break;
        case kPushBoolean: n.Set("boolean", v.number != 0); break;
        default: n.Set("constant", v.index); break;
    }
    return n;
}

}  // namespace

InfoNode DescribeMatrix(const VqMatrix& m) {
    InfoNode n;
    n.Set("scaleX", double(m.scaleX));
    n.Set("scaleY", double(m.scaleY));
    n.Set("rotateSkew0", double(m.rotateSkew0));
    n.Set("rotateSkew1", double(m.rotateSkew1));
    n.Set("translateX", double(m.translateX));
    n.Set("translateY", double(m.translateY));
    return n;
}

InfoNode DescribeCxform(const VqCxform& c) {
    InfoNode n;
    n.Set("multRed", int32_t(c.multRed));
    n.Set("multGreen", int32_t(c.multGreen));
    n.Set("multBlue", int32_t(c.multBlue));
    n.Set("multAlpha", int32_t(c.multAlpha));
    n.Set("addRed", int32_t(c.addRed));
    n.Set("addGreen", int32_t(c.addGreen));
    n.Set("addBlue", int32_t(c.addBlue));
    n.Set("addAlpha", int32_t(c.addAlpha));
    return n;
}

namespace {

// The raw flags are printed first, then only the parts they announce. A record with just
// kPlaceMove and kPlaceHasMatrix set gets move and matrix but no character key.
InfoNode DescribePlace(const VqPlaceRecord& p) {
    InfoNode n;
    n.Set("type", "place");
    n.Set("flags", Hex(p.flags, 2));
    n.Set("depth", uint32_t(p.depth));
    if (p.flags & kPlaceMove) n.Set("move", true);
    if (p.flags & kPlaceHasCharacter) n.Set("character", uint32_t(p.characterId));
    if (p.flags & kPlaceHasMatrix) n.Set("matrix", DescribeMatrix(p.Matrix()));
    if (p.flags & kPlaceHasCxform) n.Set("cxform", DescribeCxform(p.Cxform()));
    if (p.flags & kPlaceHasRatio) n.Set("ratio", uint32_t(p.ratio));
    if (p.flags & kPlaceHasName) n.Set("name", Text(p.Name()));
    if (p.flags & kPlaceHasClipDepth) n.Set("clipDepth", uint32_t(p.clipDepth));
    // Clip actions are only noted as present; their contents are not described.
    if (p.flags & kPlaceHasClipActions) n.Set("clipActions", "skipped");
    return n;
}

}  // namespace

// A record's operands have no fixed meaning: the action code decides whether they are a plain
// number, a string index or a position in one of the block's tables. The index must lie within the
// block's records. Actions without a case below get just their code, name and offset.
InfoNode DescribeAction(const VqActionBlock& block, int32_t index) {
    const VqActionRecord& a = block.records[index];
    InfoNode n;
    n.Set("code", Hex(a.code, 2));
    const char* name = VqActionName(a.code);
    n.Set("action", name ? name : "unknown");
    n.Set("offset", a.offset);
    // kActionLeave is a marker and not a place to jump to, so it is written as a word; as a number
    // it would look like a real target.
    auto target = [&](const char* key, int32_t t) {
        if (t == kActionLeave)
            n.Set(key, "leave");
        else
            n.Set(key, t);
    };
    switch (a.code) {
        case kActionGotoFrame: n.Set("frame", a.a); break;
        case kActionGetURL:
            n.Set("url", BlockText(block, a.a));
            n.Set("window", BlockText(block, a.b));
            break;
        case kActionStoreRegister: n.Set("register", a.a); break;
        case kActionConstantPool: {
            InfoNode& list = n.List("constants");
            // Pool entries are consecutive strings of the block: a pool of 3 that starts at string
            // 10 is strings 10, 11 and 12.
            for (uint32_t i = 0; i < a.b; ++i) list.Push(InfoNode::Str(BlockText(block, a.a + i)));
            break;
        }
        case kActionWaitForFrame:
            n.Set("frame", a.a);
            n.Set("skipCount", a.b);
            target("skipTo", a.target);
            break;
        case kActionWaitForFrame2:
            n.Set("skipCount", a.b);
            target("skipTo", a.target);
            break;
        case kActionSetTarget: n.Set("target", BlockText(block, a.a)); break;
        case kActionGotoLabel: n.Set("label", BlockText(block, a.a)); break;
        case kActionPush: {
            InfoNode& list = n.List("values");
            for (uint32_t i = 0; i < a.b; ++i) list.Push(DescribePushValue(block, block.values[int32_t(a.a + i)]));
            break;
        }
        case kActionJump:
        case kActionIf: target("target", a.target); break;
        case kActionWith: target("end", a.target); break;
        case kActionGotoFrame2:
            n.Set("play", a.a != 0);
            n.Set("sceneBias", a.b);
            break;
        case kActionGetURL2: n.Set("method", a.a); break;
        case kActionDefineFunction:
        case kActionDefineFunction2: {
            // The function's details sit in a side table, and its parameters are a run in another
            // one that starts at firstParam. The body is given only by its bounds.
            const VqActionFunction& f = block.functions[int32_t(a.a)];
            n.Set("name", BlockText(block, f.name));
            InfoNode& params = n.List("params");
            for (uint16_t i = 0; i < f.paramCount; ++i)
                params.Push(InfoNode::Str(BlockText(block, block.params[int32_t(f.firstParam) + i].name)));
            n.Set("bodyStart", f.bodyStart);
            n.Set("bodyEnd", f.bodyEnd);
            if (f.isFunction2) {
                n.Set("registers", uint32_t(f.registerCount));
                n.Set("flags", Hex(f.flags, 4));
            }
            break;
        }
        case kActionTry: {
            const VqActionTry& t = block.tries[int32_t(a.a)];
            n.Set("catchStart", t.catchStart);
            n.Set("finallyStart", t.finallyStart);
            n.Set("end", t.end);
            break;
        }
        default: break;
    }
    return n;
}

// A null block adds nothing, so the list the caller has already created prints as empty.
void DescribeActions(const VqActionBlock* block, InfoNode& list) {
    for (int32_t i = 0; block && i < block->Count(); ++i) list.Push(DescribeAction(*block, i));
}

// The type selects the class to cast to, so it must match the record's real class. A type without
// a case is written as its number, where the known ones get a word.
InfoNode DescribeRecord(const VqFrameRecord& r) {
    switch (r.type) {
        case kRecordPlace: return DescribePlace(static_cast<const VqPlaceRecord&>(r));
        case kRecordRemove: {
            const auto& rm = static_cast<const VqRemoveRecord&>(r);
            InfoNode n;
            n.Set("type", "remove");
            n.Set("character", uint32_t(rm.characterId));
            n.Set("depth", uint32_t(rm.depth));
            return n;
        }
        case kRecordRemoveDepth: {
            InfoNode n;
            n.Set("type", "remove-depth");
            n.Set("depth", uint32_t(static_cast<const VqRemoveDepthRecord&>(r).depth));
            return n;
        }
        case kRecordDoAction:
        case kRecordInitAction: {
            const VqActionBlock* block = static_cast<const VqDoActionRecord&>(r).block;
            InfoNode n;
            n.Set("type", r.type == kRecordDoAction ? "actions" : "init-actions");
            if (r.type == kRecordInitAction && block) n.Set("sprite", uint32_t(block->initSprite));
            DescribeActions(block, n.List("actions"));
            return n;
        }
        case kRecordStreamStart: {
            const VqAudio* s = static_cast<const VqStreamStartRecord&>(r).stream;
            InfoNode n;
            n.Set("type", "stream-start");
            n.Set("format", int32_t(s->format));
            n.Set("rate", VqSoundRate(s->streamRate));
            n.Set("stereo", s->streamStereo != 0);
            n.Set("bits", s->stream16Bit ? 16 : 8);
            return n;
        }
        case kRecordStartSound: {
            const auto& start = static_cast<const VqStartSoundRecord&>(r);
            InfoNode n;
            n.Set("type", "start-sound");
            n.Set("sound", int32_t(start.soundId));
            if (start.info.stop) n.Set("stop", true);
            if (start.info.noMultiple) n.Set("noMultiple", true);
            // Loops of 0 and 1 print nothing, while 3 prints 3. A plain start therefore shows only
            // its type and sound.
            if (start.info.loops > 1) n.Set("loops", int32_t(start.info.loops));
            if (start.info.hasIn) n.Set("inPoint", int32_t(start.info.inPoint));
            if (start.info.hasOut) n.Set("outPoint", int32_t(start.info.outPoint));
            if (start.info.pointCount) n.Set("envelopePoints", int32_t(start.info.pointCount));
            return n;
        }
        default: {
            InfoNode n;
            n.Set("type", int32_t(r.type));
            return n;
        }
    }
}

// The slot at index must not be null; both callers test it first. Frames are numbered from 1 in
// the output, so index 0 prints as 1. The records list is written even if it is empty.
InfoNode DescribeFrame(const VqMovie& movie, int32_t index) {
    const VqMovieFrame* f = movie.frames[index];
    InfoNode frame;
    frame.Set("frame", index + 1);
    if (f->label.length) frame.Set("label", Text(f->label));
    InfoNode& records = frame.List("records");
    for (const VqFrameRecord* r = f->firstRecord; r; r = r->next) records.Push(DescribeRecord(*r));
    return frame;
}

InfoNode DescribeTimeline(const VqMovie& movie) {
    InfoNode frames = InfoNode::Array();
    // Empty slots are skipped, so a frame's place in the list may differ from its number: if only
    // slots 0 and 2 are filled, the list has two items, with frame 1 and frame 3.
    for (int32_t i = 0; i < movie.frames.Count(); ++i)
        if (movie.frames[i]) frames.Push(DescribeFrame(movie, i));
    return frames;
}

// Sprites and sounds are described here. The three calls at the end each test the kind themselves,
// so at most one of them adds anything.
InfoNode DescribeCharacter(int32_t id, const VqChar& c) {
    InfoNode n;
    n.Set("id", id);
    n.Set("kind", VqCharKindName(c.kind));
    if (c.name.length) n.Set("name", Text(c.name));
    if (c.kind == kCharSprite) {
        const VqMovie* m = static_cast<const VqSprite&>(c).movie;
        n.Set("frameCount", uint32_t(m->frameCount));
        n.Set("frames", DescribeTimeline(*m));
    } else if (c.kind == kCharSound) {
        const auto& s = static_cast<const VqAudio&>(c);
        n.Set("format", int32_t(s.format));
        n.Set("rate", VqSoundRate(s.streamRate));
        n.Set("bytes", s.TotalSize());
    }
    DescribeBitmap(c, n);
    DescribeFontTextOrMorph(c, n);
    DescribeButton(c, n);
    return n;
}

// Slots are visited by id, so the list is in rising id order and unused slots leave no entry.
InfoNode DescribeDictionary(const VqDictionary& dictionary) {
    InfoNode list = InfoNode::Array();
    for (int32_t id = 0; id < dictionary.SlotCount(); ++id)
        if (const VqChar* c = dictionary.GetChar(uint32_t(id))) list.Push(DescribeCharacter(id, *c));
    return list;
}

namespace {

// There is no default case, so a compiler with switch warnings can point out a new enumerator; the
// last return covers a value outside the enum.
const char* WalkEndName(VqWalkEnd end) {
    switch (end) {
        case VqWalkEnd::EndTag: return "end";
        case VqWalkEnd::FailedTag: return "failed-tag";
        case VqWalkEnd::Truncated: return "truncated";
        case VqWalkEnd::NestingLimit: return "nesting-limit";
    }
    return "unknown";
}

}  // namespace

// Each section is finished before the next is added to root, because the references point into
// vectors that may move when they grow. The head holds no characters or frames, which lets
// PrintMovie write it before making any of them.
InfoNode DescribeMovieHead(const std::string& path, const VqSwfReader& reader, const VqLoadedMovie& movie) {
    InfoNode root;
    root.Set("file", path);
    InfoNode& header = root.Object("header");
    const VqBodyCoding coding = reader.Coding();
    // The signature is worked out from the body's coding: any coding other than Zlib or Lzma shows
    // as FWS.
    header.Set("signature", coding == VqBodyCoding::Zlib ? "CWS" : coding == VqBodyCoding::Lzma ? "ZWS" : "FWS");
    header.Set("compressed", reader.Compressed());
    header.Set("version", uint32_t(reader.Version()));
    header.Set("fileLength", reader.FileLength());
    header.Set("bytesDelivered", reader.Size());

    InfoNode& stage = root.Object("stage");
    InfoNode& twips = stage.Object("twips");
    twips.Set("xMin", movie.stage.xMin);
    twips.Set("xMax", movie.stage.xMax);
    twips.Set("yMin", movie.stage.yMin);
    twips.Set("yMax", movie.stage.yMax);
    InfoNode& pixels = stage.Object("pixels");
    // A twip is a twentieth of a pixel: xMin 0 and xMax 11010 give a width of 550.5. Widening to
    // 64 bits first keeps the subtraction from overflowing when the bounds lie near opposite ends
    // of the 32-bit range.
    pixels.Set("width", double(int64_t(movie.stage.xMax) - movie.stage.xMin) / 20.0);
    pixels.Set("height", double(int64_t(movie.stage.yMax) - movie.stage.yMin) / 20.0);

    root.Set("frameRate", double(movie.frameRate));
    InfoNode& counts = root.Object("frameCount");
    const VqMovie* timeline = movie.root;
    // The file header's count and the loaded timeline's count stand side by side so that a
    // difference can be seen. Without a root timeline, loaded is 0.
    counts.Set("header", uint32_t(reader.HeaderFrameCount()));
    counts.Set("loaded", uint32_t(timeline ? timeline->frameCount : 0));

    InfoNode& walk = root.Object("walk");
    walk.Set("end", WalkEndName(reader.WalkEnd()));
    // A walk that reached the end tag has no stopping tag to report.
    if (reader.WalkEnd() != VqWalkEnd::EndTag) {
        walk.Set("tagCode", uint32_t(reader.StopTagCode()));
        const char* name = VqTagName(reader.StopTagCode());
        walk.Set("tagName", name ? name : "unknown");
        walk.Set("offset", reader.StopTagOffset());
    }
    if (reader.DroppedTagCount()) {
        InfoNode& dropped = walk.Object("dropped");
        dropped.Set("count", reader.DroppedTagCount());
        dropped.Set("firstTagCode", uint32_t(reader.FirstDroppedTagCode()));
        const char* name = VqTagName(reader.FirstDroppedTagCode());
        dropped.Set("firstTagName", name ? name : "unknown");
        dropped.Set("firstOffset", reader.FirstDroppedTagOffset());
        InfoNode& tags = dropped.List("tags");
        const VqTArray<VqDroppedTag>& list = reader.DroppedTags();
        for (int32_t i = 0; i < list.Count(); ++i) {
            InfoNode& tag = tags.Push(InfoNode());
            tag.Set("tagCode", uint32_t(list[i].code));
            const char* tagName = VqTagName(list[i].code);
            tag.Set("tagName", tagName ? tagName : "unknown");
            tag.Set("offset", list[i].offset);
            tag.Set("reason", list[i].reason);
        }
    }
    // What the engine does not run: the movie plays without it.
    const VqMovieFeatures features = VqScanMovieFeatures(reader.Body(), reader.Size());
    // Both keys appear as soon as one feature is found: a movie with video alone gets
    // actionScript3 false and video true.
    if (features.As3() || features.video) {
        InfoNode& unsupported = root.Object("unsupported");
        unsupported.Set("actionScript3", features.As3());
        unsupported.Set("video", features.video);
    }
    InfoNode& background = root.Object("background");
    background.Set("red", uint32_t(movie.dictionary.background.red));
    background.Set("green", uint32_t(movie.dictionary.background.green));
    background.Set("blue", uint32_t(movie.dictionary.background.blue));

    return root;
}

// Holds the whole report in memory. Its keys and their order must stay in step with PrintMovie,
// which writes the same document in pieces.
InfoNode DescribeMovie(const std::string& path, const VqSwfReader& reader, const VqLoadedMovie& movie) {
    InfoNode root = DescribeMovieHead(path, reader, movie);
    root.Set("dictionary", DescribeDictionary(movie.dictionary));
    if (movie.root) root.Set("frames", DescribeTimeline(*movie.root));
    return root;
}

// Does not call End, so the caller must do that to close the JSON document. The head has to come
// from DescribeMovieHead for the same movie, or the parts will not belong together.
void PrintMovie(InfoStream& out, const InfoNode& head, const VqLoadedMovie& movie) {
    out.Fields(head);
    const VqDictionary& dictionary = movie.dictionary;
    int32_t characters = 0;
    // BeginList has to know whether items will follow before the first one is made, so the filled
    // slots are counted first. The test here must match the one in the loop below.
    for (int32_t id = 0; id < dictionary.SlotCount(); ++id) characters += dictionary.GetChar(uint32_t(id)) != nullptr;
    out.BeginList("dictionary", characters == 0);
    // Each node lives only for its Item call, so just one character's description is held at a
    // time.
    for (int32_t id = 0; id < dictionary.SlotCount(); ++id)
        if (const VqChar* c = dictionary.GetChar(uint32_t(id))) out.Item(DescribeCharacter(id, *c));
    out.EndList();
    // Without a root timeline there is no frames key at all, as in DescribeMovie; a timeline with
    // no filled slots gives an empty list.
    if (!movie.root) return;
    const VqMovie& timeline = *movie.root;
    int32_t frames = 0;
    for (int32_t i = 0; i < timeline.frames.Count(); ++i) frames += timeline.frames[i] != nullptr;
    out.BeginList("frames", frames == 0);
    for (int32_t i = 0; i < timeline.frames.Count(); ++i)
        if (timeline.frames[i]) out.Item(DescribeFrame(timeline, i));
    out.EndList();
}
