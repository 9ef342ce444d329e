// The movie loader: file header, body, movie header, and the tag walk.
#include <cstring>
#include <new>

#include "core/memory.h"
#include "swf/actions.h"
#include "swf/audio.h"
#include "swf/body_feed.h"
#include "swf/load_target.h"
#include "swf/reader.h"
#include "swf/record_batches.h"
#include "swf/stream.h"
#include "swf/tag_handlers.h"

const char* VqLoadErrorText(VqLoadError error) {
    switch (error) {
        case VqLoadError::None: return "no error";
        case VqLoadError::ShortHeader: return "not an SWF file (shorter than its 8-byte header)";
        case VqLoadError::NotSwf: return "not an SWF file (signature is neither FWS, CWS nor ZWS)";
        case VqLoadError::FileLengthTooSmall: return "file length below 21";
        case VqLoadError::BodyUnreadable: return "body could not be read or inflated";
        case VqLoadError::StageTooSmall: return "stage smaller than one pixel";
        case VqLoadError::OutOfMemory: return "out of memory";
        case VqLoadError::NoRootClip: return "the player could not attach the movie";
    }
    return "unknown error";
}

namespace {

constexpr uint32_t kHeaderSize = 8;
constexpr uint32_t kMinFileLength = 21;
// The body grows as the stream delivers it, from this size up to what the
// header claims, so a short file never reserves more than it can fill.
constexpr uint64_t kInitialBodyBytes = 1u << 20;

// The body's block once its `capacity` bytes are filled: twice the room, up
// to the claimed length and at most 1 GiB more; null when memory runs out,
// leaving the body as it was. A body of megabytes moves to large pages
// (VqMallocLarge): copying what it holds costs less than faulting in its
// 4 KB pages one by one did.
uint8_t* GrownBody(uint8_t* body, uint64_t filled, uint64_t& capacity, uint64_t claimed) {
    uint64_t grown = capacity * 2;
    if (grown > claimed) grown = claimed;
    if (grown - filled > (1u << 30)) grown = filled + (1u << 30);
    uint8_t* block;
    if (grown < kVqLargePageBytes) {
        block = static_cast<uint8_t*>(VqRealloc(body, size_t(grown)));
    } else {
        const uint64_t pages = (grown + kVqLargePageBytes - 1) / kVqLargePageBytes;
        block = static_cast<uint8_t*>(VqMallocLarge(size_t(pages * kVqLargePageBytes)));
        if (block) {
            std::memcpy(block, body, size_t(filled));
            VqFree(body);
        }
    }
    if (block) capacity = grown;
    return block;
}

}  // namespace

bool VqSwfReader::ReadBody(VqInStream& stream) {
    const uint64_t claimed = fileLength_;
    uint64_t capacity = claimed < kInitialBodyBytes ? claimed : kInitialBodyBytes;
    uint8_t header[kHeaderSize];
    std::memcpy(header, body_, kHeaderSize);
    FreeBody();
    body_ = static_cast<uint8_t*>(VqMalloc(size_t(capacity)));
    size_ = 0;
    if (!body_) return false;
    std::memcpy(body_, header, kHeaderSize);

    VqInStream* inflater = nullptr;
    VqInStream* source = &stream;
    if (coding_ != VqBodyCoding::Stored) {
        inflater = VqNewBodyDecoder(coding_, &stream, claimed - kHeaderSize);
        if (!inflater) return false;
        source = inflater;
    }
    uint64_t filled = kHeaderSize;
    for (;;) {
        uint64_t ask = capacity - filled;
        int32_t got = ask ? source->Read(body_ + filled, int32_t(ask)) : 0;
        if (got <= 0) break;
        filled += uint64_t(got);
        if (filled == claimed) break;
        if (filled < capacity) continue;  // a short read: ask again until the end
        uint8_t* grown = GrownBody(body_, filled, capacity, claimed);
        if (!grown) break;  // keep what was delivered
        body_ = grown;
    }
    delete inflater;
    size_ = uint32_t(filled);
    return filled > kHeaderSize;
}

// A compressed body is inflated on a worker while the walk reads what has
// come so far. The worker writes into space reserved for the whole claimed
// length, which takes memory only as it fills, and ends where ReadBody would
// end, so the walk sees the same bytes.
bool VqSwfReader::StartBody(VqInStream& stream) {
    if (!compressed_) return ReadBody(stream);
    const uint64_t claimed = fileLength_;
    auto* body = static_cast<uint8_t*>(VqReserve(size_t(claimed)));
    if (!body) return ReadBody(stream);
    std::memcpy(body, body_, kHeaderSize);
    feed_ = VqBodyFeed::Start(&stream, coding_, body, kHeaderSize, claimed);
    if (!feed_) {
        VqFreeReserved(body, size_t(claimed));
        return ReadBody(stream);
    }
    FreeBody();
    body_ = body;
    reservedBytes_ = claimed;
    size_ = kHeaderSize;
    AwaitBody(kHeaderSize + 1);
    return size_ > kHeaderSize;
}

void VqSwfReader::AwaitBody(uint64_t end) {
    while (feed_ && size_ < end) {
        uint64_t filled = feed_->Await(size_);
        if (filled == size_) {  // the inflating ended
            EndFeed();
            return;
        }
        size_ = uint32_t(filled);
        if (size_ == fileLength_) EndFeed();
    }
}

void VqSwfReader::EndFeed() {
    if (!feed_) return;
    feed_->Stop();
    feed_ = nullptr;
}

// Whether the walk has n bytes from `from` on, waiting for a body still
// arriving. A position past the limit has nothing within it: a sprite whose
// header ran past its own tag's end starts its walk there, and reading on
// would walk the enclosing timeline's tags as its own, each such sprite
// among them doing the same again.
bool VqSwfReader::WithinWalk(uint32_t from, uint32_t n) {
    uint32_t end = walkLimit_ < size_ ? walkLimit_ : size_;
    if (from <= end && end - from >= n) return true;
    if (!feed_ || walkLimit_ <= size_ || from > walkLimit_) return false;
    AwaitBody(uint64_t(from) + n);
    end = walkLimit_ < size_ ? walkLimit_ : size_;
    return from <= end && end - from >= n;
}

bool VqSwfReader::ReadHeader(VqInStream& stream, VqRect& stage, float& frameRate,
                             uint16_t& frameCount) {
    return ReadHeader(stream, stage, frameRate, frameCount, false);
}

bool VqSwfReader::ReadHeader(VqInStream& stream, VqRect& stage, float& frameRate,
                             uint16_t& frameCount, bool streamed) {
    uint8_t header[kHeaderSize];
    int32_t have = 0;
    while (have < int32_t(kHeaderSize)) {
        int32_t got = stream.Read(header + have, int32_t(kHeaderSize) - have);
        if (got <= 0) break;
        have += got;
    }
    if (have != int32_t(kHeaderSize)) {
        error_ = VqLoadError::ShortHeader;
        return false;
    }
    bool fws = header[0] == 'F' && header[1] == 'W' && header[2] == 'S';
    bool cws = header[0] == 'C' && header[1] == 'W' && header[2] == 'S';
    bool zws = header[0] == 'Z' && header[1] == 'W' && header[2] == 'S';
    if (!fws && !cws && !zws) {
        error_ = VqLoadError::NotSwf;
        return false;
    }
    compressed_ = !fws;
    coding_ = cws ? VqBodyCoding::Zlib : zws ? VqBodyCoding::Lzma : VqBodyCoding::Stored;
    version_ = header[3];
    fileLength_ = uint32_t(header[4]) | uint32_t(header[5]) << 8 | uint32_t(header[6]) << 16 |
                  uint32_t(header[7]) << 24;
    // FileLength is unsigned: a claim of 2 GiB or more is a large file like
    // any other, loaded as far as its bytes are delivered.
    if (fileLength_ < kMinFileLength) {
        error_ = VqLoadError::FileLengthTooSmall;
        return false;
    }
    if (!SetBody(header, kHeaderSize) || !(streamed ? StartBody(stream) : ReadBody(stream))) {
        EndFeed();
        error_ = VqLoadError::BodyUnreadable;
        return false;
    }
    SetPosition(kHeaderSize);
    ReadRect(stage);
    uint32_t width = uint32_t(int64_t(stage.xMax) - stage.xMin);
    uint32_t height = uint32_t(int64_t(stage.yMax) - stage.yMin);
    if (width / 20 == 0 || height / 20 == 0) {
        EndFeed();
        error_ = VqLoadError::StageTooSmall;
        return false;
    }
    frameRate = float(ReadU16() * (1.0 / 256));
    frameCount = ReadU16();
    headerFrameCount_ = frameCount;
    return true;
}

bool VqSwfReader::LoadMovie(VqInStream& stream, VqLoadTarget& target) {
    dictionary_ = &target.Dictionary();
    VqRect stage;
    float rate = 0;
    uint16_t count = 0;
    if (!ReadHeader(stream, stage, rate, count, true)) return false;
    target.SetStage(stage, rate);

    VqMovie* movie = new (std::nothrow) VqMovie;
    if (!movie || !movie->SetFrameCount(count)) {
        delete movie;
        EndFeed();
        error_ = VqLoadError::OutOfMemory;
        return false;
    }
    movie->AddRef();
    movie->swfVersion = version_;
    walkLimit_ = feed_ ? fileLength_ : size_;
    ParseTimeline(*movie);  // a walk cut short keeps the frames read so far
    AwaitBody(UINT64_MAX);  // the rest of the body, as a whole read leaves it
    bool attached = target.AttachMovie(movie);
    movie->Release();
    if (!attached) error_ = VqLoadError::NoRootClip;
    return attached;
}

VqSwfReader::HeaderRead VqSwfReader::ReadTagHeader(Tag& tag) {
    tag.headerOffset = position_;
    if (!WithinWalk(position_, 2)) return HeaderRead::NoHeader;
    uint16_t v = ReadU16();
    tag.code = uint16_t(v >> 6);
    tag.length = v & 0x3F;
    if (tag.length == 0x3F) {
        if (!WithinWalk(position_, 4)) return HeaderRead::NoHeader;
        tag.length = ReadU32();
    }
    tag.start = position_;
    return WithinWalk(tag.start, tag.length) ? HeaderRead::Ok : HeaderRead::BodyCut;
}

bool VqSwfReader::ParseTimeline(VqMovie& movie) {
    const int32_t stackDepth = streamStack_.Count();
    Walk walk;
    walk.limit = movie.frameCount;
    // Only the main timeline of a large movie hands its records to workers:
    // a sprite's timeline is read inside its own tag, on the walk's thread.
    VqRecordBatches* batches =
        nesting_ == 0 && fileLength_ >= recordWork.fromBytes ? VqRecordBatches::Make(*this, movie, recordWork) : nullptr;
    for (;;) {
        if (WalkTags(movie, walk, batches) && (!batches || batches->JoinAll())) break;
        // A batch the workers could not read as the walk reads it: the walk
        // goes back to its first tag and reads the batch inline. Nothing
        // after that tag has taken effect, the walk having joined every
        // batch before it read anything but records.
        const VqRecordBatches::Resume at = batches->Failed();
        SetPosition(at.headerOffset);
        walk.frame = at.frame;
        walk.inlineThrough = at.lastHeaderOffset;
        walk.how = VqWalkEnd::EndTag;
        walk.bodyCut = false;
    }
    delete batches;  // the timeline adopts the workers' records
    movie.KeepRedefinitions();
    if (walk.bodyCut) {
        stopTagCode_ = walk.cutTag.code;
        stopTagOffset_ = walk.cutTag.headerOffset;
    }

    // Streams whose heads appeared in this timeline belong to its movie.
    for (int32_t i = stackDepth; i < streamStack_.Count(); ++i) {
        if (!movie.streams.Add(streamStack_[i])) delete streamStack_[i];
    }
    streamStack_.SetCount(stackDepth);
    walkEnd_ = walk.how;
    return walk.result;
}

// Whether a walk that finds no further tag header at `offset` has read its
// timeline whole: the last tag ended exactly at the end of the file (or of
// the sprite's own tag), as writers that leave out the final End tag leave
// it. A file delivered short of its length is still truncated.
bool VqSwfReader::EndsExactly(uint32_t offset) const {
    const uint64_t end = nesting_ ? walkLimit_ : fileLength_;
    return offset == end && end <= size_;
}

// Reads tags from the position until the timeline ends; false when a batch
// of records could not be joined (batches->Failed() says where it began).
bool VqSwfReader::WalkTags(VqMovie& movie, Walk& walk, VqRecordBatches* batches) {
    for (;;) {
        Tag tag{};
        const HeaderRead header = ReadTagHeader(tag);
        if (header == HeaderRead::NoHeader && EndsExactly(tag.headerOffset)) return true;
        if (header != HeaderRead::Ok) {
            walk.how = VqWalkEnd::Truncated;  // no room for a tag header, or its body runs past the bytes delivered
            walk.bodyCut = header == HeaderRead::BodyCut;
            walk.cutTag = tag;
            return true;
        }
        if (tag.code == 0) return true;
        if (tag.code == 1) {
            ++walk.frame;
        } else if (batches && tag.headerOffset > walk.inlineThrough && VqTagOnlyAddsRecords(tag.code) &&
                   GatherBatch(tag, walk, *batches)) {
            continue;
        } else {
            // Records read inline follow those of the batches before them.
            if (batches && VqLookupTag(tag.code).handler && !batches->JoinAll()) return false;
            if (!ParseTag(tag, movie, walk.frame)) {
                walk.how = nestingLimitHit_ ? VqWalkEnd::NestingLimit : VqWalkEnd::FailedTag;
                walk.result = false;
                return true;
            }
            if (overrun_) {
                walk.how = VqWalkEnd::Truncated;
                stopTagCode_ = tag.code;
                stopTagOffset_ = tag.headerOffset;
                return true;
            }
        }
        SetPosition(tag.End());
        if (walk.frame > walk.limit) return true;
    }
}

// From a record tag whose header was just read: the run of tags that only
// add records (and frames, and tags that are skipped) starting with it. A
// run long enough for a batch is handed to the workers and the walk goes on
// after it; a shorter one is read inline, as is everything up to its end.
bool VqSwfReader::GatherBatch(const Tag& first, Walk& walk, VqRecordBatches& batches) {
    VqRecordBatches::Run run;
    run.firstHeader = run.lastHeader = first.headerOffset;
    run.firstFrame = run.lastFrame = walk.frame;
    run.end = first.End();
    const uint32_t wanted = batches.BatchTags();
    uint32_t taken = 1;
    SetPosition(run.end);
    while (taken < wanted) {
        Tag tag{};
        if (ReadTagHeader(tag) != HeaderRead::Ok) break;
        if (tag.code == 1) {
            if (run.lastFrame + 1 > walk.limit) break;  // the walk ends at this frame
            ++run.lastFrame;
        } else if (VqTagOnlyAddsRecords(tag.code)) {
            ++taken;
        } else if (tag.code == 0 || VqLookupTag(tag.code).handler) {
            break;
        }
        run.lastHeader = tag.headerOffset;
        run.end = tag.End();
        SetPosition(run.end);
    }
    if (taken < wanted) {
        walk.inlineThrough = run.lastHeader;
        SetPosition(first.start);
        return false;
    }
    run.delivered = size_;
    batches.HandOver(run);
    walk.frame = run.lastFrame;
    return true;
}

// A definition or free of a character is noted in the timeline at its frame
// (its id leads the tag), for timelines that define an id again or free it.
void VqSwfReader::NoteDefinition(const Tag& tag, VqMovie& movie, uint32_t frame) {
    if (!VqTagDefinesCharacter(tag.code) || tag.length < 2 || !dictionary_) return;
    const uint16_t id = uint16_t(body_[tag.start] | body_[tag.start + 1] << 8);
    VqChar* character = tag.code == 3 ? nullptr : dictionary_->GetChar(id);
    if (tag.code != 3 && !character) return;
    movie.NoteDefinition(frame, id, character);  // without room the last definition stands for every frame
}

bool VqSwfReader::ParseTag(const Tag& tag, VqMovie& movie, uint32_t frame) {
    const VqTagEntry& entry = VqLookupTag(tag.code);
    if (!entry.handler) return true;
    VqTagContext context{*this, tag, movie, frame};
    failReason_ = nullptr;
    if (entry.handler(context)) {
        NoteDefinition(tag, movie, frame);
        return true;
    }
    if (entry.onFailure == VqTagFailure::Ignored) return true;
    // The sprite nesting limit bounds the walk itself: it ends it whatever
    // the tag.
    if (entry.onFailure == VqTagFailure::Dropped && !nestingLimitHit_) {
        // The tag lies inside the delivered bytes (the walk checked its
        // length); a definition that read on past them ran past its own
        // end, which is part of why it failed.
        const char* reason = failReason_ ? failReason_
                             : overrun_  ? "its fields run past the end of its tag"
                                         : "its data could not be read or allocated";
        overrun_ = false;
        if (droppedTags_++ == 0) {
            firstDroppedCode_ = tag.code;
            firstDroppedOffset_ = tag.headerOffset;
        }
        // Without room for the entry the count still tells.
        dropped_.Add(VqDroppedTag{tag.code, tag.headerOffset, reason});
        return true;
    }
    stopTagCode_ = tag.code;
    stopTagOffset_ = tag.headerOffset;
    return false;
}

// ---- control tags ----

bool VqTagFreeCharacter(VqTagContext& c) {
    VqTagHandlers::Dictionary(c).FreeChar(c.reader.ReadU16());
    return true;
}

// The fields before the colour transform are read first: the matrix decides
// how large the record is.
bool VqTagPlaceObject(VqTagContext& c) {
    VqSwfReader& r = c.reader;
    const uint16_t characterId = r.ReadU16();
    const uint16_t depth = r.ReadU16();
    VqMatrix matrix;
    r.ReadMatrix(matrix);
    auto* rec = c.movie.NewPlaceRecord(matrix, true);
    if (!rec) return false;
    rec->flags = kPlaceHasCharacter | kPlaceHasMatrix | kPlaceHasCxform;
    rec->tagVersion = 1;
    rec->swfVersion = r.Version();
    rec->characterId = characterId;
    rec->depth = depth;
    if (r.Position() < c.tag.End()) r.ReadCxform(rec->Extras()->cxform, false);
    return c.movie.AddRecord(c.frame, rec);
}

bool VqTagPlaceObject2(VqTagContext& c) {
    VqSwfReader& r = c.reader;
    const uint8_t flags = r.ReadU8();
    const uint16_t depth = r.ReadU16();
    const uint16_t characterId = (flags & kPlaceHasCharacter) ? r.ReadU16() : 0;
    VqMatrix matrix;
    if (flags & kPlaceHasMatrix) r.ReadMatrix(matrix);
    auto* rec = c.movie.NewPlaceRecord(matrix, flags & (kPlaceHasCxform | kPlaceHasName));
    if (!rec) return false;
    rec->flags = flags;
    rec->tagVersion = 2;
    rec->swfVersion = r.Version();
    rec->depth = depth;
    rec->characterId = characterId;
    if (rec->flags & kPlaceHasCxform) r.ReadCxform(rec->Extras()->cxform, true);
    if (rec->flags & kPlaceHasRatio) rec->ratio = r.ReadU16();
    if ((rec->flags & kPlaceHasName) && !r.ReadString(rec->Extras()->name)) {
        VqDestroyRecord(rec);
        return false;
    }
    if (rec->flags & kPlaceHasClipDepth) rec->clipDepth = r.ReadU16();
    return c.movie.AddRecord(c.frame, rec);
}

bool VqTagRemoveObject(VqTagContext& c) {
    auto* rec = c.movie.NewRecord<VqRemoveRecord>();
    if (!rec) return false;
    rec->characterId = c.reader.ReadU16();
    rec->depth = c.reader.ReadU16();
    return c.movie.AddRecord(c.frame, rec);
}

bool VqTagRemoveObject2(VqTagContext& c) {
    auto* rec = c.movie.NewRecord<VqRemoveDepthRecord>();
    if (!rec) return false;
    rec->depth = c.reader.ReadU16();
    return c.movie.AddRecord(c.frame, rec);
}

// The first SetBackgroundColor of a movie decides the stage colour; movies
// that set it again later still show the first.
bool VqTagSetBackgroundColor(VqTagContext& c) {
    if (VqTagHandlers::BackgroundSet(c.reader)) return true;
    c.reader.ReadColor(VqTagHandlers::Dictionary(c).background, false);
    VqTagHandlers::BackgroundSet(c.reader) = true;
    return true;
}

bool VqTagDoAction(VqTagContext& c) {
    auto* rec = c.movie.NewRecord<VqDoActionRecord>();
    if (!rec) return false;
    rec->block = VqDecodeActionBlock(c.reader, int32_t(c.tag.length));
    return c.movie.AddRecord(c.frame, rec);
}

// Init actions belong to the frame they appear in; the player runs each
// block once, before the frame's other actions.
bool VqTagDoInitAction(VqTagContext& c) {
    const uint16_t sprite = c.reader.ReadU16();
    auto* rec = c.movie.NewRecord<VqDoActionRecord>();
    if (!rec) return false;
    rec->type = kRecordInitAction;
    const int32_t length = c.tag.length >= 2 ? int32_t(c.tag.length - 2) : 0;
    rec->block = VqDecodeActionBlock(c.reader, length);
    if (rec->block) rec->block->initSprite = sprite;
    return c.movie.AddRecord(c.frame, rec);
}

// The movie's own bounds on its scripts; the player keeps them within its own.
bool VqTagScriptLimits(VqTagContext& c) {
    c.movie.scriptMaxRecursion = c.reader.ReadU16();
    c.movie.scriptTimeoutSeconds = c.reader.ReadU16();
    return true;
}

bool VqTagPathsArePostScript(VqTagContext& c) {
    c.movie.pathsArePostScript = true;
    // The movie keeps its own copy because the reader's flag changes as the walk enters and leaves
    // sprites.
    VqTagHandlers::SetPathsArePostScript(c.reader, true);
    return true;
}

bool VqTagFreeAll(VqTagContext& c) {
    VqTagHandlers::Dictionary(c).FreeAll();
    return true;
}

bool VqTagNameCharacter(VqTagContext& c) {
    uint16_t id = c.reader.ReadU16();
    VqString name;
    if (!c.reader.ReadString(name)) return false;
    VqChar* ch = VqTagHandlers::Dictionary(c).GetChar(id);
    // An unknown id is ignored; only a failed copy of the name fails the tag.
    return !ch || ch->name.Assign(name);
}

bool VqTagProductInfo(VqTagContext& c) {
    VqString discarded;
    return c.reader.ReadString(discarded);
}

bool VqTagFrameLabel(VqTagContext& c) {
    VqString label;
    if (!c.reader.ReadString(label)) return false;
    return c.movie.SetLabel(c.frame, label);
}

namespace {

// Skips the 2-byte id and the name of each asset entry.
void SkipAssetEntries(VqTagContext& c, uint16_t count) {
    // The count comes from the file, so the end of the tag also bounds the loop.
    for (uint16_t i = 0; i < count && c.reader.Position() < c.tag.End(); ++i) {
        c.reader.Skip(2);
        VqString name;
        if (!c.reader.ReadString(name)) return;
    }
}

}  // namespace

bool VqTagExportAssets(VqTagContext& c) {
    SkipAssetEntries(c, c.reader.ReadU16());
    return true;
}

bool VqTagImportAssets(VqTagContext& c) {
    VqString url;
    if (!c.reader.ReadString(url)) return false;
    SkipAssetEntries(c, c.reader.ReadU16());
    return true;
}

// Runs a nested timeline walk over the sprite's tag, then stores the result as a character. The
// reader's nesting count, walk limit and path flag are shared with the enclosing walk, so each is
// put back before the outcome is examined.
bool VqTagDefineSprite(VqTagContext& c) {
    VqSwfReader& r = c.reader;
    int& nesting = VqTagHandlers::Nesting(r);
    if (nesting >= VqSwfReader::kMaxSpriteNesting) {
        // The mark lets ParseTimeline report NestingLimit instead of an ordinary failed tag.
        VqTagHandlers::MarkNestingLimit(r);
        return false;
    }
    uint16_t id = r.ReadU16();
    uint16_t frames = r.ReadU16();
    VqMovie* movie = new (std::nothrow) VqMovie;
    if (!movie) return false;
    VqSprite* sprite = new (std::nothrow) VqSprite(id, movie);
    if (!sprite) {
        // No sprite holds a reference yet, so the movie is deleted directly. From here on,
        // deleting the sprite releases the movie as well.
        delete movie;
        return false;
    }
    if (!movie->SetFrameCount(frames)) {
        delete sprite;
        return false;
    }
    bool savedFlag = r.PathsArePostScript();
    // A sprite starts with the flag off, whatever its parent uses.
    VqTagHandlers::SetPathsArePostScript(r, false);
    // The nested walk stays inside the sprite's own tag.
    uint32_t savedLimit = VqTagHandlers::SwapWalkLimit(r, c.tag.End());
    ++nesting;
    bool ok = r.ParseTimeline(*movie);
    --nesting;
    // Without this the enclosing walk would keep the sprite's end as its limit if it were read
    // again.
    VqTagHandlers::SwapWalkLimit(r, savedLimit);
    VqTagHandlers::SetPathsArePostScript(r, savedFlag);
    // AddChar takes a reference only when it succeeds, so after a failure the sprite is still
    // owned here.
    if (!ok || !VqTagHandlers::Dictionary(c).AddChar(sprite)) {
        delete sprite;
        return false;
    }
    return true;
}
