#include "tools/info/play_info.h"

#include "player/display_list.h"
#include "player/movie_clip.h"
#include "player/player.h"
#include "swf/reader.h"
#include "tools/info/movie_info.h"

namespace {

InfoNode DescribeBounds(const VqBounds& b) {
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

InfoNode DescribeSteps(VqPlayer& player, int steps) {
    InfoNode out = InfoNode::Array();
    if (!player.rootClip) return out;
    VqMovieClip& root = *player.rootClip;
    for (int i = 1; i <= steps; ++i) {
        bool applied = player.StepTimeline();
        VqBounds total, changed;
        root.displayList.CollectBounds(total, changed);
        InfoNode& step = out.Push(InfoNode());
        step.Set("step", int32_t(i));
        if (!applied) step.Set("failed", "a frame record could not be applied");
        step.Set("frame", uint32_t(root.currentFrame));
        step.Set("playing", root.playing);
        step.Set("displayList", DescribeDisplayList(root));
        step.Set("changed", DescribeBounds(changed));
    }
    return out;
}

InfoNode DescribePlayback(VqInStream& stream, int steps, const char*& error) {
    error = nullptr;
    VqPlayer player;
    player.loop = true;  // as the player window plays
    VqSwfReader reader;
    if (!player.Init()) {
        error = VqLoadErrorText(VqLoadError::OutOfMemory);
        return InfoNode();
    }
    if (!reader.LoadMovie(stream, player)) {
        error = VqLoadErrorText(reader.Error());
        return InfoNode();
    }
    InfoNode out;
    out.Set("frameCount", uint32_t(player.FrameCount()));
    out.Set("steps", DescribeSteps(player, steps));
    return out;
}
