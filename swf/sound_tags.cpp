// DefineSound, StartSound, DefineButtonSound, SoundStreamHead(2) and
// SoundStreamBlock. A failure only loses that sound or block; the walk goes
// on.
#include <new>

#include "core/memory.h"
#include "swf/audio.h"
#include "swf/button.h"
#include "swf/dictionary.h"
#include "swf/movie.h"
#include "swf/tag_handlers.h"

bool VqTagDefineSound(VqTagContext& c) {
    // Seven fixed bytes (id 2, format bits 1, sample count 4) and at least one byte of sound data,
    // so the length less 7 passed on below is never under 1.
    if (c.tag.length < 8) return false;
    VqSwfReader& r = c.reader;
    uint16_t id = r.ReadU16();
    uint8_t format = uint8_t(r.ReadUB(4));
    uint8_t rate = uint8_t(r.ReadUB(2));
    uint8_t is16Bit = uint8_t(r.ReadUB(1));
    uint8_t stereo = uint8_t(r.ReadUB(1));
    r.Skip(4);  // SoundSampleCount
    auto* sound = new (std::nothrow) VqAudio(id);
    if (!sound) return false;
    sound->format = format;
    // A sound defined whole has a single set of properties, so the playback and stream fields get
    // the same values; a stream head reads them separately.
    sound->playbackRate = sound->streamRate = rate;
    sound->playback16Bit = sound->stream16Bit = is16Bit;
    sound->playbackStereo = sound->streamStereo = stereo;
    if (!sound->AppendTagData(r, int32_t(c.tag.length) - 7) ||
        !VqTagHandlers::Dictionary(c).AddChar(sound)) {
        // Reached when the data could not be appended or the dictionary did not take the sound;
        // until it does, the sound is this handler's to delete.
        delete sound;
        return false;
    }
    return true;
}

// Pushes an empty stream on the reader's stack; the blocks that follow append their data to the
// last entry there.
bool VqTagSoundStreamHead(VqTagContext& c) {
    VqSwfReader& r = c.reader;
    r.ReadUB(4);  // reserved
    uint8_t playbackRate = uint8_t(r.ReadUB(2));
    uint8_t playback16Bit = uint8_t(r.ReadUB(1));
    uint8_t playbackStereo = uint8_t(r.ReadUB(1));
    uint8_t format = uint8_t(r.ReadUB(4));
    uint8_t streamRate = uint8_t(r.ReadUB(2));
    uint8_t stream16Bit = uint8_t(r.ReadUB(1));
    uint8_t streamStereo = uint8_t(r.ReadUB(1));
    r.Skip(2);  // StreamSoundSampleCount
    auto* stream = new (std::nothrow) VqAudio(0);
    if (!stream) return false;
    stream->format = format;
    stream->playbackRate = playbackRate;
    stream->playback16Bit = playback16Bit;
    stream->playbackStereo = playbackStereo;
    stream->streamRate = streamRate;
    stream->stream16Bit = stream16Bit;
    stream->streamStereo = streamStereo;
    if (!VqTagHandlers::StreamStack(r).Add(stream)) {
        delete stream;
        return false;
    }
    return true;
}

// Appends the block to the innermost stream. The block that gives the stream its first chunk also
// adds the record that starts it, in the frame being read; later blocks only add data.
bool VqTagSoundStreamBlock(VqTagContext& c) {
    VqTArray<VqAudio*>& stack = VqTagHandlers::StreamStack(c.reader);
    if (stack.Count() == 0) return false;
    // With no head of its own, a sprite's blocks feed the enclosing stream.
    VqAudio* stream = stack[stack.Count() - 1];
    int32_t n = int32_t(c.tag.length);
    // An MP3 block leads with a 2-byte count that is not sound data: a tag of 10 bytes appends 8,
    // and one of just 2 fails below as empty.
    if (stream->format == kSoundMp3) {
        if (n < 2) return false;
        c.reader.Skip(2);  // SampleCount
        n -= 2;
    }
    if (n == 0) return false;
    // Taken before the append, which may change the count.
    bool hadChunks = stream->ChunkCount() > 0;
    if (!stream->AppendTagData(c.reader, n)) return false;
    if (hadChunks || stream->ChunkCount() == 0) return true;
    auto* rec = c.movie.NewRecord<VqStreamStartRecord>();
    if (!rec) return false;
    rec->stream = stream;
    return c.movie.AddRecord(c.frame, rec);
}

bool VqTagStartSound(VqTagContext& c) {
    if (c.tag.length < 3) return false;
    auto* rec = c.movie.NewRecord<VqStartSoundRecord>();
    if (!rec) return false;
    rec->soundId = c.reader.ReadU16();
    if (!VqReadSoundInfo(c.reader, c.tag.End(), rec->info)) {
        // The movie does not have the record yet, so it is destroyed here.
        VqDestroyRecord(rec);
        return false;
    }
    return c.movie.AddRecord(c.frame, rec);
}

bool VqTagDefineButtonSound(VqTagContext& c) {
    if (c.tag.length < 2) return false;
    VqSwfReader& r = c.reader;
    VqChar* ch = VqTagHandlers::Dictionary(c).GetChar(r.ReadU16());
    if (!ch || ch->kind != kCharButton) return false;
    auto* button = static_cast<VqButton*>(ch);
    for (VqButton::Sound& s : button->sounds) {
        // A tag that ends early is no failure: the remaining slots keep what they had.
        if (r.Position() + 2 > c.tag.End()) return true;
        const uint16_t id = r.ReadU16();
        // An id of 0 has no sound info after it and leaves its slot unchanged.
        if (id == 0) continue;
        // Read into a local first, so a failed read leaves the slot's earlier sound whole.
        VqSoundInfo info;
        if (!VqReadSoundInfo(r, c.tag.End(), info)) return false;
        // A second DefineButtonSound for the button replaces the first.
        VqFree(s.info.points);
        s.id = id;
        s.info.stop = info.stop;
        s.info.noMultiple = info.noMultiple;
        s.info.hasIn = info.hasIn;
        s.info.hasOut = info.hasOut;
        s.info.inPoint = info.inPoint;
        s.info.outPoint = info.outPoint;
        s.info.loops = info.loops;
        s.info.pointCount = info.pointCount;
        s.info.points = info.points;
        // The slot holds the points array now; info must not keep referring to it.
        info.points = nullptr;
        info.pointCount = 0;
    }
    return true;
}
