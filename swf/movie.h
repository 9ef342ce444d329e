// A timeline: frames holding records in file order, labels, and the stream
// sounds whose heads appeared in it.
#pragma once
#include <cstdint>

#include "core/arena.h"
#include "core/array.h"
#include "core/refcount.h"
#include "core/string.h"
#include "swf/audio.h"
#include "swf/types.h"

class VqActionBlock;
class VqAudio;
class VqChar;

// A definition in time: from `frame` on, the dictionary slot `id` holds
// `character` (one reference held), or nothing when it is null (freed).
struct VqTimedDefinition {
    uint32_t frame;
    uint16_t id;
    VqChar* character;
};

enum VqRecordType : uint16_t {
    kRecordRemove = 5,
    kRecordDoAction = 12,
    kRecordInitAction = 59,
    kRecordStartSound = 15,
    kRecordStreamStart = 18,
    kRecordPlace = 26,
    kRecordRemoveDepth = 28,
};

// Records hold no virtual table: a long movie holds millions of them, and
// the type says what each one is (VqDestroyRecord ends it by its type).
struct VqFrameRecord {
    explicit VqFrameRecord(uint16_t type) : type(type) {}
    VqFrameRecord(const VqFrameRecord&) = delete;
    VqFrameRecord& operator=(const VqFrameRecord&) = delete;

    // next before type: the records' own fields then fill the bytes after
    // type, which a movie of a million placements feels at load.
    VqFrameRecord* next = nullptr;
    uint16_t type;
};

// PlaceObject flags as read from PlaceObject2.
enum VqPlaceFlags : uint8_t {
    kPlaceMove = 0x01,
    kPlaceHasCharacter = 0x02,
    kPlaceHasMatrix = 0x04,
    kPlaceHasCxform = 0x08,
    kPlaceHasRatio = 0x10,
    kPlaceHasName = 0x20,
    kPlaceHasClipDepth = 0x40,
    kPlaceHasClipActions = 0x80,  // kept in the byte, never read
};

// A placement's colour transform and name. Most placements move an object
// and carry neither, and a long movie holds millions of them: these live
// beside the record only when its flags name either.
struct VqPlaceExtras {
    VqCxform cxform;
    VqString name;
};

// 32 bytes: the small fields fill the 16 after next, then the translation.
// Most placements only move an object: the rest of a matrix follows the
// record only when it is not the identity's, and the extras after it.
struct VqPlaceRecord : VqFrameRecord {
    VqPlaceRecord() : VqFrameRecord(kRecordPlace) {}
    ~VqPlaceRecord() {
        if (hasExtras) Extras()->~VqPlaceExtras();
    }
    // The matrix as read, the identity's when the record has none.
    VqMatrix Matrix() const;
    // The identity and the empty name when the record has no extras.
    const VqCxform& Cxform() const;
    const VqString& Name() const;
    // The extras follow the record in the same block (NewPlaceRecord); null
    // when it was made without them.
    VqPlaceExtras* Extras() {
        return hasExtras ? reinterpret_cast<VqPlaceExtras*>(Followers() + (hasLinear ? sizeof(Linear) : 0))
                         : nullptr;
    }
    const VqPlaceExtras* Extras() const { return const_cast<VqPlaceRecord*>(this)->Extras(); }

    // The scale and rotate-skew terms of a matrix.
    struct Linear {
        float scaleX, scaleY, rotateSkew0, rotateSkew1;
    };

    uint8_t flags = 0;
    // What an occupied depth does with the record depends on both: 1 for
    // PlaceObject (and button records, which place as it does), 2 for
    // PlaceObject2; and the movie's SWF version.
    uint8_t tagVersion = 2;
    uint8_t swfVersion = 0;
    // Set by NewPlaceRecord when it made room for a colour transform and a
    // name: whenever the flags say the record has either.
    bool hasExtras = false;
    // Set by NewPlaceRecord when the matrix scales, rotates or skews.
    bool hasLinear = false;
    uint16_t characterId = 0;
    uint16_t depth = 0;
    uint16_t ratio = 0;
    uint16_t clipDepth = 0;
    float translateX = 0;
    float translateY = 0;

private:
    friend class VqMovie;
    uint8_t* Followers() { return reinterpret_cast<uint8_t*>(this + 1); }
    Linear* LinearPart() { return hasLinear ? reinterpret_cast<Linear*>(Followers()) : nullptr; }
    const Linear* LinearPart() const { return const_cast<VqPlaceRecord*>(this)->LinearPart(); }
};
static_assert(sizeof(VqPlaceRecord) == 32 && sizeof(VqPlaceRecord) % alignof(VqPlaceExtras) == 0 &&
                  sizeof(VqPlaceRecord::Linear) % alignof(VqPlaceExtras) == 0,
              "placements stay small, and what follows them stays aligned");

struct VqRemoveRecord : VqFrameRecord {
    VqRemoveRecord() : VqFrameRecord(kRecordRemove) {}
    uint16_t characterId = 0;
    uint16_t depth = 0;
};

struct VqRemoveDepthRecord : VqFrameRecord {
    VqRemoveDepthRecord() : VqFrameRecord(kRecordRemoveDepth) {}
    uint16_t depth = 0;
};

// Holds one reference on its block. Init actions (DoInitAction) carry the
// sprite they belong to in the block and run once, before the frame's
// other actions.
struct VqDoActionRecord : VqFrameRecord {
    VqDoActionRecord() : VqFrameRecord(kRecordDoAction) {}
    ~VqDoActionRecord();
    VqActionBlock* block = nullptr;
};

// The stream sound is owned by the movie's stream list.
struct VqStreamStartRecord : VqFrameRecord {
    VqStreamStartRecord() : VqFrameRecord(kRecordStreamStart) {}
    VqAudio* stream = nullptr;
};

// An event sound started (or stopped) by the frame: the sound is looked up
// by id when the frame runs, as the dictionary then holds it.
struct VqStartSoundRecord : VqFrameRecord {
    VqStartSoundRecord() : VqFrameRecord(kRecordStartSound) {}
    uint16_t soundId = 0;
    VqSoundInfo info;
};

// Ends a record made by VqMovie::NewRecord (its memory belongs to the arena):
// only placements with extras and action lists own anything.
void VqDestroyRecord(VqFrameRecord* record);

struct VqMovieFrame {
    ~VqMovieFrame();
    VqString label;
    VqFrameRecord* firstRecord = nullptr;
    VqFrameRecord* lastRecord = nullptr;
};

class VqMovie : public VqRefCounted {
public:
    VqMovie() = default;
    ~VqMovie() override;

    bool SetFrameCount(uint16_t n);
    // Records live in the movie's arena: make them here, then AddRecord.
    template <typename T>
    T* NewRecord() {
        return arena_->New<T>();
    }
    // A placement record holding `matrix`, with room for a colour transform
    // and a name when withExtras; null when memory runs out.
    VqPlaceRecord* NewPlaceRecord(const VqMatrix& matrix, bool withExtras);
    // The frame at index, created when missing; the timeline grows to reach
    // it. Null when it cannot be allocated or lies beyond the 16-bit range.
    VqMovieFrame* GetFrame(uint32_t index);
    // Takes a record made by NewRecord; released when no frame can be had.
    // Inline, with the frame's own growth out of line: a long movie adds
    // millions of records.
    bool AddRecord(uint32_t index, VqFrameRecord* record);
    bool SetLabel(uint32_t index, const VqString& label);
    int32_t FindLabel(const char* label, int32_t length) const;
    // The stream started last in frames 0..index and how many frames ago.
    VqAudio* FindStreamStart(uint32_t index, uint32_t& offset) const;
    // Frame at index if it exists, without creating it.
    const VqMovieFrame* PeekFrame(uint32_t index) const;

    // Records of a timeline read in pieces on other threads (the loader's
    // workers): a piece is a movie of its own whose records come from the
    // worker's arena, which the whole timeline adopts once the workers
    // stop.
    void UseArena(VqArena& arena) { arena_ = &arena; }
    void AdoptArena(VqArena& arena) { records_.Adopt(arena); }
    // Moves the records and labels of `piece`, whose frame 0 is this
    // timeline's frame `first`, after this timeline's own, as if they had
    // been added here; a label replaces the frame's where labelled[i] says
    // piece frame i was given one. False, changing nothing, when the frames
    // cannot be had.
    bool AdoptFrames(VqMovie& piece, uint32_t first, const uint8_t* labelled);

    // Definitions in time. The loader notes each definition and free in
    // file order, and keeps only those of ids that a timeline defines more
    // than once or frees (KeepRedefinitions); a clip applies a frame's
    // before its records, so each frame shows the definition in force when
    // it is reached, whichever came last in the file.
    bool NoteDefinition(uint32_t frame, uint16_t id, VqChar* character);
    void KeepRedefinitions();
    // The definitions of `frame`: [begin, end) of `definitions`.
    void DefinitionsAt(uint32_t frame, int32_t& begin, int32_t& end) const;

    uint16_t frameCount = 0;
    VqTArray<VqMovieFrame*> frames;
    bool pathsArePostScript = false;
    uint8_t swfVersion = 0;  // the file's version: its scripts run by its rules
    // ScriptLimits: 0 where the movie sets none.
    uint16_t scriptMaxRecursion = 0;
    uint16_t scriptTimeoutSeconds = 0;
    VqTArray<VqAudio*> streams;  // owned
    VqTArray<VqTimedDefinition> definitions;  // by frame, in file order

private:
    bool AddRecordToNewFrame(uint32_t index, VqFrameRecord* record);
    bool GrowFrames(uint32_t index);
    static void Append(VqMovieFrame& frame, VqFrameRecord* record);

    VqArena records_;  // declared last: frames release their records first
    VqArena* arena_ = &records_;  // where new records come from
};

inline void VqMovie::Append(VqMovieFrame& frame, VqFrameRecord* record) {
    record->next = nullptr;
    if (frame.lastRecord)
        frame.lastRecord->next = record;
    else
        frame.firstRecord = record;
    frame.lastRecord = record;
}

inline bool VqMovie::AddRecord(uint32_t index, VqFrameRecord* record) {
    VqMovieFrame* frame = index < frameCount && index < uint32_t(frames.Count()) ? frames[int32_t(index)] : nullptr;
    if (!frame) return AddRecordToNewFrame(index, record);
    Append(*frame, record);
    return true;
}

inline VqPlaceRecord* VqMovie::NewPlaceRecord(const VqMatrix& matrix, bool withExtras) {
    const bool linear = matrix.scaleX != 1 || matrix.scaleY != 1 || matrix.rotateSkew0 != 0 || matrix.rotateSkew1 != 0;
    size_t bytes = sizeof(VqPlaceRecord) + (linear ? sizeof(VqPlaceRecord::Linear) : 0) +
                   (withExtras ? sizeof(VqPlaceExtras) : 0);
    void* block = arena_->Allocate(bytes, alignof(VqPlaceExtras));
    if (!block) return nullptr;
    auto* record = new (block) VqPlaceRecord;
    record->translateX = matrix.translateX;
    record->translateY = matrix.translateY;
    if (linear) {
        record->hasLinear = true;
        *record->LinearPart() = {matrix.scaleX, matrix.scaleY, matrix.rotateSkew0, matrix.rotateSkew1};
    }
    if (withExtras) {
        record->hasExtras = true;
        new (record->Extras()) VqPlaceExtras;
    }
    return record;
}
