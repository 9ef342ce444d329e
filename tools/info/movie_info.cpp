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

std::string Hex(unsigned v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
    return buf;
}

std::string Text(const VqString& s) { return std::string(s.CStr(), size_t(s.length)); }

const char* ActionName(uint8_t code) {
    switch (code) {
        case 0x04: return "NextFrame";
        case 0x05: return "PreviousFrame";
        case 0x06: return "Play";
        case 0x07: return "Stop";
        case 0x08: return "ToggleQuality";
        case 0x09: return "StopSounds";
        case 0x81: return "GotoFrame";
        case 0x83: return "GetURL";
        case 0x88: return "ConstantPool";
        case 0x8A: return "WaitForFrame";
        case 0x8B: return "SetTarget";
        case 0x8C: return "GotoLabel";
        case 0x96: return "Push";
        case 0x99: return "Jump";
        case 0x9B: return "DefineFunction";
        case 0x9D: return "If";
        case 0x9F: return "GotoFrame2";
        default: return "unmodelled";
    }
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
    if (p.flags & kPlaceHasClipActions) n.Set("clipActions", "skipped");
    return n;
}

}  // namespace

InfoNode DescribeAction(const VqAction& a) {
    InfoNode n;
    n.Set("code", Hex(a.code, 2));
    n.Set("action", ActionName(a.code));
    switch (a.code) {
        case kActionGotoFrame:
            n.Set("frame", uint32_t(static_cast<const VqAction_GotoFrame&>(a).frame));
            break;
        case kActionGetURL: {
            const auto& g = static_cast<const VqAction_GetURL&>(a);
            n.Set("url", Text(g.url));
            n.Set("window", Text(g.window));
            break;
        }
        case kActionConstantPool: {
            InfoNode& list = n.List("constants");
            for (const VqString* s : static_cast<const VqAction_ConstantPool&>(a).constants)
                list.Push(InfoNode::Str(Text(*s)));
            break;
        }
        case kActionWaitForFrame: {
            const auto& w = static_cast<const VqAction_WaitForFrame&>(a);
            n.Set("frame", uint32_t(w.frame));
            n.Set("skipCount", uint32_t(w.skipCount));
            break;
        }
        case kActionSetTarget:
            n.Set("target", Text(static_cast<const VqAction_SetTarget&>(a).targetName));
            break;
        case kActionGotoLabel:
            n.Set("label", Text(static_cast<const VqAction_GotoLabel&>(a).label));
            break;
        case kActionPush: {
            const auto& p = static_cast<const VqAction_Push&>(a);
            n.Set("valueType", uint32_t(p.valueType));
            if (p.valueType == 0) n.Set("string", Text(p.stringValue));
            break;
        }
        case kActionJump:
            n.Set("offset", int32_t(int16_t(static_cast<const VqAction_Jump&>(a).offset)));
            break;
        case kActionIf:
            n.Set("offset", int32_t(int16_t(static_cast<const VqAction_If&>(a).offset)));
            break;
        case kActionGotoFrame2:
            n.Set("play", static_cast<const VqAction_GotoFrame2&>(a).play);
            break;
        default: break;
    }
    return n;
}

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
        case kRecordDoAction: {
            InfoNode n;
            n.Set("type", "actions");
            InfoNode& list = n.List("actions");
            for (const VqAction* a = static_cast<const VqDoActionRecord&>(r).firstAction; a; a = a->next)
                list.Push(DescribeAction(*a));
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
        default: {
            InfoNode n;
            n.Set("type", int32_t(r.type));
            return n;
        }
    }
}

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
    for (int32_t i = 0; i < movie.frames.Count(); ++i)
        if (movie.frames[i]) frames.Push(DescribeFrame(movie, i));
    return frames;
}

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

InfoNode DescribeDictionary(const VqDictionary& dictionary) {
    InfoNode list = InfoNode::Array();
    for (int32_t id = 0; id < dictionary.SlotCount(); ++id)
        if (const VqChar* c = dictionary.GetChar(uint32_t(id))) list.Push(DescribeCharacter(id, *c));
    return list;
}

namespace {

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

InfoNode DescribeMovieHead(const std::string& path, const VqSwfReader& reader, const VqLoadedMovie& movie) {
    InfoNode root;
    root.Set("file", path);
    InfoNode& header = root.Object("header");
    header.Set("signature", reader.Compressed() ? "CWS" : "FWS");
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
    pixels.Set("width", double(int64_t(movie.stage.xMax) - movie.stage.xMin) / 20.0);
    pixels.Set("height", double(int64_t(movie.stage.yMax) - movie.stage.yMin) / 20.0);

    root.Set("frameRate", double(movie.frameRate));
    InfoNode& counts = root.Object("frameCount");
    const VqMovie* timeline = movie.root;
    counts.Set("header", uint32_t(reader.HeaderFrameCount()));
    counts.Set("loaded", uint32_t(timeline ? timeline->frameCount : 0));

    InfoNode& walk = root.Object("walk");
    walk.Set("end", WalkEndName(reader.WalkEnd()));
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
    }
    // What the engine does not run: the movie plays without it.
    const VqMovieFeatures features = VqScanMovieFeatures(reader.Body(), reader.Size());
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

InfoNode DescribeMovie(const std::string& path, const VqSwfReader& reader, const VqLoadedMovie& movie) {
    InfoNode root = DescribeMovieHead(path, reader, movie);
    root.Set("dictionary", DescribeDictionary(movie.dictionary));
    if (movie.root) root.Set("frames", DescribeTimeline(*movie.root));
    return root;
}

void PrintMovie(InfoStream& out, const InfoNode& head, const VqLoadedMovie& movie) {
    out.Fields(head);
    const VqDictionary& dictionary = movie.dictionary;
    int32_t characters = 0;
    for (int32_t id = 0; id < dictionary.SlotCount(); ++id) characters += dictionary.GetChar(uint32_t(id)) != nullptr;
    out.BeginList("dictionary", characters == 0);
    for (int32_t id = 0; id < dictionary.SlotCount(); ++id)
        if (const VqChar* c = dictionary.GetChar(uint32_t(id))) out.Item(DescribeCharacter(id, *c));
    out.EndList();
    if (!movie.root) return;
    const VqMovie& timeline = *movie.root;
    int32_t frames = 0;
    for (int32_t i = 0; i < timeline.frames.Count(); ++i) frames += timeline.frames[i] != nullptr;
    out.BeginList("frames", frames == 0);
    for (int32_t i = 0; i < timeline.frames.Count(); ++i)
        if (timeline.frames[i]) out.Item(DescribeFrame(timeline, i));
    out.EndList();
}
