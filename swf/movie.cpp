/*
 * Keeps a movie's timeline: an array of frames, each with a linked list of records and a label,
 * beside the sound streams and the definitions noted by frame. GetFrame makes frames on demand
 * while records are added, and AdoptFrames splices in frames gathered in another movie object. A
 * slot is null where a frame got nothing, so code that walks the array tests each pointer.
 * Definitions hold a reference each; KeepRedefinitions thins them out, and DefinitionsAt finds a
 * frame's entries by binary search, which needs them in frame order.
 */
#include "swf/movie.h"

#include <algorithm>
#include <new>
#include <utility>

#include "swf/actions.h"
#include "swf/audio.h"
#include "swf/character.h"

VqDoActionRecord::~VqDoActionRecord() { VqReleaseRef(block); }

// Runs the destructor that the type tag calls for, without freeing the record's memory. A new
// record type that owns something needs a case here, or what it owns leaks.
void VqDestroyRecord(VqFrameRecord* record) {
    switch (record->type) {
        case kRecordPlace: static_cast<VqPlaceRecord*>(record)->~VqPlaceRecord(); break;
        case kRecordDoAction:
        case kRecordInitAction: static_cast<VqDoActionRecord*>(record)->~VqDoActionRecord(); break;
        case kRecordStartSound: static_cast<VqStartSoundRecord*>(record)->~VqStartSoundRecord(); break;
        default: break;  // the others own nothing
    }
}

VqMovieFrame::~VqMovieFrame() {
    for (VqFrameRecord* r = firstRecord; r;) {
        // Read before the record is destroyed, since the link is part of it.
        VqFrameRecord* next = r->next;
        VqDestroyRecord(r);
        r = next;
    }
}

VqMovie::~VqMovie() {
    for (VqMovieFrame* f : frames) delete f;
    for (VqAudio* a : streams) delete a;
    for (VqTimedDefinition& d : definitions) VqReleaseRef(d.character);
}

// The reference is taken only once the entry is stored, so a failure leaves the character's count
// as it was. A null character marks the id as freed.
bool VqMovie::NoteDefinition(uint32_t frame, uint16_t id, VqChar* character) {
    if (!definitions.Add(VqTimedDefinition{frame, id, character})) return false;
    if (character) character->AddRef();
    return true;
}

// Most timelines define each id once and free none: their dictionary at the
// end of the load is right for every frame, and they keep nothing here. An
// id defined again or freed keeps all of its entries, the first included,
// so that going back shows the first definition.
void VqMovie::KeepRedefinitions() {
    const int32_t n = definitions.Count();
    if (n == 0) return;
    uint16_t highest = 0;
    for (const VqTimedDefinition& d : definitions) highest = d.id > highest ? d.id : highest;
    VqTArray<uint8_t> seen;  // per id: 1 defined once, 2 kept
    // If this runs out of memory, all entries are kept, which costs space but loses no definition.
    bool ok = seen.SetCount(int32_t(highest) + 1);
    if (ok) {
        for (uint8_t& s : seen) s = 0;
        // An id defined at frames 0 and 9 goes to 1 and then 2, so both its entries stay. An id
        // defined once stays at 1 and its entry goes; a null character gives 2 at once.
        for (const VqTimedDefinition& d : definitions)
            seen[d.id] = !d.character || seen[d.id] ? 2 : 1;
    }
    int32_t kept = 0;
    for (int32_t i = 0; i < n; ++i) {
        VqTimedDefinition d = definitions[i];
        if (ok && seen[d.id] != 2) {
            VqReleaseRef(d.character);
            continue;
        }
        // Entries move down within the same array; kept is never above i, so nothing unread is
        // overwritten and the order DefinitionsAt relies on survives.
        definitions[kept++] = d;
    }
    definitions.SetCount(kept);
    definitions.Shrink(kept);
}

// Gives a half-open range, empty when the frame has no entries. With entries at frames 2, 5, 5 and
// 9, frame 5 gives 1 to 3 and frame 6 gives 3 to 3.
void VqMovie::DefinitionsAt(uint32_t frame, int32_t& begin, int32_t& end) const {
    const VqTimedDefinition* first = definitions.begin();
    const VqTimedDefinition* last = definitions.end();
    const VqTimedDefinition* from =
        std::lower_bound(first, last, frame, [](const VqTimedDefinition& d, uint32_t f) { return d.frame < f; });
    const VqTimedDefinition* to = from;
    while (to != last && to->frame == frame) ++to;
    begin = int32_t(from - first);
    end = int32_t(to - first);
}

bool VqMovie::SetFrameCount(uint16_t n) {
    for (VqMovieFrame* f : frames) delete f;
    if (!frames.Allocate(n)) {
        frameCount = 0;
        return false;
    }
    for (VqMovieFrame*& f : frames) f = nullptr;
    frameCount = n;
    return true;
}

// Room for frame `index` in the frame array, new slots empty.
bool VqMovie::GrowFrames(uint32_t index) {
    if (index > 0xFFFF) return false;
    const int32_t i = int32_t(index);
    if (i < frames.Count()) return true;
    const int32_t old = frames.Count();
    if (!frames.SetCount(i + 1)) return false;
    for (int32_t k = old; k <= i; ++k) frames[k] = nullptr;
    return true;
}

VqMovieFrame* VqMovie::GetFrame(uint32_t index) {
    if (!GrowFrames(index)) return nullptr;
    const int32_t i = int32_t(index);
    if (index >= frameCount) frameCount = uint16_t(index + 1);
    if (!frames[i]) frames[i] = new (std::nothrow) VqMovieFrame;
    return frames[i];
}

bool VqMovie::AdoptFrames(VqMovie& piece, uint32_t first, const uint8_t* labelled) {
    // Only frames the piece got reach the timeline, as reading them here
    // would have added them: an empty frame at the piece's end adds none.
    int32_t count = piece.frames.Count();
    while (count > 0 && !piece.frames[count - 1]) --count;
    if (count == 0) return true;
    // Growing to the last index at once means a failure comes before any frame has moved, and that
    // the references into frames taken in the loop stay valid.
    if (!GrowFrames(first + uint32_t(count) - 1)) return false;
    for (int32_t k = 0; k < count; ++k) {
        VqMovieFrame*& from = piece.frames[k];
        if (!from) continue;
        const uint32_t index = first + uint32_t(k);
        if (index >= frameCount) frameCount = uint16_t(index + 1);
        VqMovieFrame*& to = frames[int32_t(index)];
        if (!to) {
            to = from;
            from = nullptr;
            continue;
        }
        if (from->firstRecord) {
            if (to->lastRecord)
                to->lastRecord->next = from->firstRecord;
            else
                to->firstRecord = from->firstRecord;
            to->lastRecord = from->lastRecord;
            // The records now belong to the other frame's list; left linked here as well, they
            // would be destroyed twice.
            from->firstRecord = from->lastRecord = nullptr;
        }
        if (labelled[k]) to->label = std::move(from->label);
    }
    return true;
}

// Unlike GetFrame this creates nothing; null means either an index past the array or a frame that
// got nothing.
const VqMovieFrame* VqMovie::PeekFrame(uint32_t index) const {
    return index < uint32_t(frames.Count()) ? frames[int32_t(index)] : nullptr;
}

// Takes over the record whatever happens: if no frame can be had, it is destroyed here and the
// caller must not touch it again.
bool VqMovie::AddRecordToNewFrame(uint32_t index, VqFrameRecord* record) {
    VqMovieFrame* frame = GetFrame(index);
    if (!frame) {
        VqDestroyRecord(record);
        return false;
    }
    Append(*frame, record);
    return true;
}

bool VqMovie::SetLabel(uint32_t index, const VqString& label) {
    VqMovieFrame* frame = GetFrame(index);
    return frame && frame->label.Assign(label);
}

int32_t VqMovie::FindLabel(const char* label, int32_t length) const {
    if (length <= 0) return -1;
    for (int32_t i = 0; i < frames.Count(); ++i) {
        const VqMovieFrame* f = frames[i];
        if (f && f->label.length > 0 && f->label.Equals(label, length)) return i;
    }
    return -1;
}

// Walks from the first frame up to index, so the latest start wins. With starts in frames 3 and
// 10, index 14 gives the second stream and offset 4. An index past the end counts as the last
// frame.
VqAudio* VqMovie::FindStreamStart(uint32_t index, uint32_t& offset) const {
    offset = 0;
    if (streams.Count() == 0 || frames.Count() == 0) return nullptr;
    if (index >= uint32_t(frames.Count())) index = uint32_t(frames.Count() - 1);
    VqAudio* found = nullptr;
    for (uint32_t i = 0; i <= index; ++i) {
        const VqMovieFrame* f = frames[int32_t(i)];
        if (!f) continue;
        for (const VqFrameRecord* r = f->firstRecord; r; r = r->next) {
            if (r->type != kRecordStreamStart) continue;
            found = static_cast<const VqStreamStartRecord*>(r)->stream;
            offset = index - i;
        }
    }
    if (!found) offset = 0;
    return found;
}

VqMatrix VqPlaceRecord::Matrix() const {
    VqMatrix m;
    if (hasLinear) {
        const Linear& l = *LinearPart();
        m.scaleX = l.scaleX;
        m.scaleY = l.scaleY;
        m.rotateSkew0 = l.rotateSkew0;
        m.rotateSkew1 = l.rotateSkew1;
    }
    m.translateX = translateX;
    m.translateY = translateY;
    return m;
}

// Records without extras share one static object, so a reference can be returned in both cases.
const VqCxform& VqPlaceRecord::Cxform() const {
    static const VqCxform identity;
    return hasExtras ? Extras()->cxform : identity;
}

const VqString& VqPlaceRecord::Name() const {
    static const VqString none;
    return hasExtras ? Extras()->name : none;
}
