#include "player/movie_clip.h"

#include <new>

#include "player/action_vm.h"
#include "player/button_clip.h"
#include "player/player.h"
#include "swf/actions.h"
#include "swf/audio.h"
#include "swf/button.h"
#include "swf/morph.h"
#include "swf/movie.h"
#include "swf/text.h"
#include "text/text_field.h"

VqMovieClip::VqMovieClip(VqPlayer* player)
    : player(player), displayList(player ? &player->slotBudget : nullptr) {
    // Counted from construction, before Init, and given back by the destructor, so a clip deleted
    // after a failed Init leaves the count right. MayCreateClip checks this number.
    if (player) ++player->liveClips;
}

VqMovieClip::~VqMovieClip() {
    if (scriptObject && player) player->scripts.ForgetClip(this);
    VqReleaseRef(movie);
    if (player) --player->liveClips;
}

bool VqMovieClip::Init(const VqString* clipName, VqMovieClip* parentClip, VqMovie* timeline,
                       bool loops) {
    if (clipName && !clipName->Empty() && !name.Assign(*clipName)) return false;
    parent = parentClip;
    nesting = parentClip ? parentClip->nesting + 1 : 0;
    // The new timeline is referenced before the old one is released, so passing the movie the clip
    // already has cannot drop its last reference.
    if (timeline) timeline->AddRef();
    VqReleaseRef(movie);
    movie = timeline;
    loop = loops;
    return true;
}

uint16_t VqMovieClip::FrameCount() const { return movie ? movie->frameCount : 0; }

// ---- frame records ----

bool VqMovieClip::ApplyFrame(uint32_t frame, bool runActions, bool startSound, bool stopAtFailure,
                             uint32_t& work) {
    appliedFrame_ = int32_t(frame);
    ApplyDefinitions(frame, work);
    const VqMovieFrame* f = movie ? movie->PeekFrame(frame) : nullptr;
    if (!f) return true;
    // Each record counts one, and so does each depth slot the list grows
    // by: one placement at depth 65535 makes 65,536 of them, and buttons
    // that place copies of themselves grow and drop such lists over and over.
    const int32_t slotsBefore = displayList.SlotCount();
    bool applied = true;
    // A frame's init actions run before its other actions, wherever their
    // tags stand in the frame.
    for (const VqFrameRecord* r = f->firstRecord; r && runActions; r = r->next) {
        if (r->type != kRecordInitAction) continue;
        VqActionBlock* block = static_cast<const VqDoActionRecord*>(r)->block;
        if (block && player->FirstInitRun(block)) QueueActions(player->actionVM, block);
    }
    for (const VqFrameRecord* r = f->firstRecord; r && applied; r = r->next) {
        ++work;
        applied = ApplyRecord(*r, runActions, startSound) || !stopAtFailure;
    }
    if (displayList.SlotCount() > slotsBefore) work += uint32_t(displayList.SlotCount() - slotsBefore);
    return applied;
}

// The definitions in force from this frame on, before its records place
// them: a character defined again or freed in a later frame of the file
// shows as it was defined here.
void VqMovieClip::ApplyDefinitions(uint32_t frame, uint32_t& work) {
    if (!movie || movie->definitions.Count() == 0 || !player) return;
    int32_t begin = 0, end = 0;
    movie->DefinitionsAt(frame, begin, end);
    for (int32_t i = begin; i < end; ++i, ++work) {
        const VqTimedDefinition& d = movie->definitions[i];
        if (d.character) {
            player->dictionary.AddChar(d.character);  // its gradients were bound at load
        } else {
            player->dictionary.FreeChar(d.id);
        }
    }
}

bool VqMovieClip::ApplyRecord(const VqFrameRecord& record, bool runActions, bool startSound) {
    switch (record.type) {
        case kRecordPlace:
            return ApplyPlace(static_cast<const VqPlaceRecord&>(record));
        case kRecordRemove: {
            const auto& r = static_cast<const VqRemoveRecord&>(record);
            if (VqChar* c = player->dictionary.GetChar(r.characterId))
                displayList.RemoveIfCharacter(c, r.depth);
            return true;
        }
        case kRecordRemoveDepth:
            displayList.RemoveAt(static_cast<const VqRemoveDepthRecord&>(record).depth);
            return true;
        case kRecordDoAction:
            if (runActions) QueueActions(player->actionVM, static_cast<const VqDoActionRecord&>(record).block);
            return true;
        case kRecordInitAction:
            // Queued before the frame's records are applied (ApplyFrame):
            // each block runs once, the first time its frame is reached.
            return true;
        case kRecordStartSound: {
            // Only a frame that is played starts its sounds, not one passed
            // on the way to a seek's target.
            const auto& r = static_cast<const VqStartSoundRecord&>(record);
            if (startSound) player->StartEventSound(r.soundId, &r.info);
            return true;
        }
        case kRecordStreamStart: {
            VqAudio* sound = static_cast<const VqStreamStartRecord&>(record).stream;
            if (startSound && playing && sound &&
                (streamSound != sound || streamStartFrame != currentFrame)) {
                player->PlayStreamSound(sound, sound->mp3StartOffsetMs);
                streamSound = sound;
                streamStartFrame = currentFrame;
                streamStartTick = player->TickCount();
            }
            return true;
        }
        default:
            return true;
    }
}

namespace {

// Placements keep a child clip only between characters of one group.
enum class KindGroup { Sprite, Button, Other };

KindGroup GroupOf(const VqChar& c) {
    if (c.kind == kCharSprite) return KindGroup::Sprite;
    if (c.kind == kCharButton) return KindGroup::Button;
    return KindGroup::Other;
}

// What a placement naming a character does to an object that already shows
// another one. Movies were checked against the reference player's rules:
// PlaceObject replaces it; PlaceObject2 without the move flag leaves the
// depth alone (the reference shows both objects in SWF 5 and earlier; one
// object per depth here, so those are treated like later ones); with the
// move flag the character changes only within its kind group, and
// otherwise the rest of the record applies to the object as it is.
enum class OnOccupied { Replace, KeepCharacter, Ignore };

OnOccupied RuleFor(const VqPlaceRecord& record, const VqChar* shown, const VqChar* placed) {
    if (!shown || placed == shown || record.tagVersion < 2) return OnOccupied::Replace;
    if (!(record.flags & kPlaceMove)) return OnOccupied::Ignore;
    if (placed && GroupOf(*placed) != GroupOf(*shown)) return OnOccupied::KeepCharacter;
    return OnOccupied::Replace;
}

}  // namespace

bool VqMovieClip::ApplyPlace(const VqPlaceRecord& record) {
    VqDListObject* object = displayList.GetOrCreate(record.depth);
    if (!object) return false;
    bool morphChanged = false;  // the object must hold the morph shape of its ratio
    if (record.flags & kPlaceHasCharacter) {
        VqChar* placed = player->dictionary.GetChar(record.characterId);
        switch (RuleFor(record, object->character, placed)) {
            case OnOccupied::Ignore:
                return true;
            case OnOccupied::KeepCharacter:
                break;
            case OnOccupied::Replace:
                if (!ReplaceCharacter(*object, placed, record, morphChanged)) return false;
                break;
        }
    }
    if (record.flags & kPlaceHasMatrix) object->matrix = record.Matrix();
    if (record.flags & kPlaceHasCxform) object->cxform = record.Cxform();
    const bool morph = object->character && object->character->kind == kCharMorph;
    if ((record.flags & kPlaceHasRatio) && record.ratio != object->ratio) {
        object->ratio = record.ratio;
        morphChanged |= morph;
    }
    morphChanged |= morph && !object->morphShape;  // a shape that could not be had before
    // Each instance of a morph draws at its own ratio.
    if (morphChanged &&
        !static_cast<VqMorph*>(object->character)
             ->HoldShape(object->morphShape, object->ratio, player->dictionary.GradientTextures(),
                         player->morphBudget))
        return false;
    if ((record.flags & kPlaceHasName) && !object->name.Assign(record.Name())) return false;
    if (record.flags & kPlaceHasClipDepth) object->clipDepth = record.clipDepth;
    object->changed = true;
    return true;
}

// Shows placed at the object, giving containers their child clip.
bool VqMovieClip::ReplaceCharacter(VqDListObject& object, VqChar* placed, const VqPlaceRecord& record,
                                   bool& morphChanged) {
    if (placed != object.character) {
        object.DropMorphShape();
        object.DropField();
        if (placed) placed->AddRef();
        VqReleaseRef(object.character);
        object.character = placed;
        morphChanged = placed && placed->kind == kCharMorph;
    }
    if (!placed) return true;
    if (placed->kind == kCharSprite) return PlaceSprite(object, record);
    if (placed->kind == kCharButton) return PlaceButton(object, record);
    if (object.clip) {
        // Only containers keep a child clip.
        object.clip->parent = nullptr;
        VqReleaseRef(object.clip);
    }
    if (placed->kind == kCharEditText && !object.field) return PlaceField(object);
    return true;
}

// Gives an edit text object its own field, laid out with its initial text.
bool VqMovieClip::PlaceField(VqDListObject& object) {
    auto* field = new (std::nothrow) VqTextField(*static_cast<VqEditText*>(object.character),
                                                 &player->dictionary, player->DeviceFaces(),
                                                 &player->textBudget);
    if (!field) return false;
    object.field = field;
    return field->Init();
}

// Gives a sprite object its child clip unless it has one already; the
// clip's first frame runs in the nested pass of the same ExecuteFrame.
bool VqMovieClip::PlaceSprite(VqDListObject& object, const VqPlaceRecord& record) {
    if (object.clip && object.clip->isButton) {
        object.clip->parent = nullptr;
        VqReleaseRef(object.clip);
    }
    if (object.clip || !player->MayCreateClip(nesting + 1)) return true;
    auto* sprite = static_cast<VqSprite*>(object.character);
    auto* child = new (std::nothrow) VqMovieClip(player);
    if (!child) return false;
    const VqString& childName = (record.flags & kPlaceHasName) ? record.Name() : object.name;
    if (!child->Init(&childName, this, sprite->movie, true)) {
        delete child;
        return false;
    }
    child->AddRef();
    object.clip = child;
    return true;
}

// Gives a button object its button clip unless it has one already; the
// clip shows its up state at once.
bool VqMovieClip::PlaceButton(VqDListObject& object, const VqPlaceRecord& record) {
    if (object.clip && !object.clip->isButton) {
        object.clip->parent = nullptr;
        VqReleaseRef(object.clip);
    }
    // A button is two clips: the one shown and its hit clip.
    if (object.clip || !player->MayCreateClip(nesting + 1) ||
        player->liveClips + 2 > VqPlayer::kMaxLiveClips)
        return true;
    auto* child = new (std::nothrow) VqButtonClip(player, static_cast<VqButton*>(object.character));
    if (!child) return false;
    const VqString& childName = (record.flags & kPlaceHasName) ? record.Name() : object.name;
    if (!child->Init(&childName, this)) {
        delete child;
        return false;
    }
    child->AddRef();
    object.clip = child;
    child->ExecuteFrame();
    return true;
}

bool VqMovieClip::QueueActions(VqActionVM& vm, VqActionBlock* actions) {
    return !actions || vm.Enqueue(actions, this);
}

// ---- the frame counter ----

bool VqMovieClip::ExecuteFrame() {
    if (player && !player->SpendStepWork(VqPlayer::kClipStepWork)) return true;
    const uint16_t count = FrameCount();
    if (currentFrame == count && loop && playing) {
        if (count > 1) {
            // What the first frame places is compared with the definitions
            // in force there, not with those of the frame left.
            uint32_t defined = 0;
            ApplyDefinitions(0, defined);
            KeepFirstFramePlacements();
        }
        currentFrame = 0;
        appliedFrame_ = -1;
        // The timeline starts again, and so does its sound: its start
        // record must not take the sound for the one already started.
        streamSound = nullptr;
    }
    uint32_t work = 0;
    if (!ApplyFrame(currentFrame, true, true, true, work)) return false;
    if (player) player->SpendStepWork(work);
    RunNestedClips();
    return true;
}

bool VqMovieClip::Step() {
    // A timeline of one frame does not loop: it stays on its frame, whose
    // actions ran once, as a stopped one does.
    const bool single = FrameCount() == 1 && appliedFrame_ == 0 && currentFrame == 1;
    if (single || (!playing && appliedFrame_ >= 0 && appliedFrame_ + 1 == int32_t(currentFrame))) {
        RunNestedClips();
        return true;
    }
    return ExecuteFrame();
}

void VqMovieClip::RunNestedClips() {
    // The walk reads the occupancy map a word per 64 slots.
    if (player && !player->SpendStepWork(displayList.SlotCount() / 64 + 1)) return;
    for (VqDListObject* object : displayList.Objects()) {
        // An object that lost its character to an unknown id keeps its old
        // clip but is not drawn; it is skipped, and the clips above it run.
        if (!object->clip || !object->character) continue;
        VqMovieClip* child = object->clip;
        child->Step();
        if (child->playing) child->NextFrame();
    }
}

// A looping timeline wraps to its first frame keeping the objects that the
// frame places again at their depth with the same character (a sprite among
// them goes on playing); the others are removed. A kept object starts from
// the defaults, identity matrix and colour transform, as the reference
// shows it: the placement applied next sets what it carries, and one
// without a matrix leaves the object where the first frame put it, not
// where a later frame moved it.
void VqMovieClip::KeepFirstFramePlacements() {
    const VqMovieFrame* first = movie ? movie->PeekFrame(0) : nullptr;
    const int32_t slots = displayList.SlotCount();
    // Per depth: 1 once the frame's first placement there was seen, 2 when
    // that placement names what the object shows.
    VqTArray<uint8_t> seen;
    if (!first || !seen.SetCount(slots)) {
        displayList.Clear();
        return;
    }
    for (int32_t d = 0; d < slots; ++d) seen[d] = 0;
    for (const VqFrameRecord* r = first->firstRecord; r; r = r->next) {
        if (r->type != kRecordPlace) continue;
        const auto& place = static_cast<const VqPlaceRecord&>(*r);
        if (!(place.flags & kPlaceHasCharacter) || place.depth >= slots || seen[place.depth]) continue;
        const VqDListObject* object = displayList.At(place.depth);
        const VqChar* placed = player->dictionary.GetChar(place.characterId);
        seen[place.depth] = object && placed && object->character == placed ? 2 : 1;
    }
    for (VqDListObject* object : displayList.Objects()) {
        if (seen[object->depth] != 2) {
            displayList.RemoveAt(object->depth);
            continue;
        }
        object->matrix = VqMatrix();
        object->cxform = VqCxform();
        object->changed = true;
    }
}

void VqMovieClip::NextFrame() {
    // The counter may reach FrameCount, one past the last frame, which is where ExecuteFrame looks
    // for the wrap.
    if (currentFrame < FrameCount()) ++currentFrame;
}

void VqMovieClip::PrevFrame() {
    if (currentFrame > 0) --currentFrame;
}

void VqMovieClip::StartStream(VqAudio* sound) {
    streamSound = sound;
    streamStartFrame = currentFrame;
    streamStartTick = player->TickCount();
}

void VqMovieClip::StopStream() {
    // The stream sound belongs to the whole player, so a clip that started none must not silence
    // another's.
    if (!streamSound) return;
    streamSound = nullptr;
    player->PlayStreamSound(nullptr, 0);
}

void VqMovieClip::SetPlaying(bool on) {
    if (on == playing) return;
    playing = on;
    if (!on) {
        StopStream();
        return;
    }
    StartStreamInEffect();
}

// Starts the stream sound in effect at currentFrame at the time of that
// frame in it: the frames since its start record at the frame rate, after
// the samples its data skips at the start, as a start record plays it.
void VqMovieClip::StartStreamInEffect() {
    uint32_t framesInto = 0;
    VqAudio* sound = movie ? movie->FindStreamStart(currentFrame, framesInto) : nullptr;
    if (!sound) return;
    StartStream(sound);
    // A zero or broken frame rate starts the sound at its beginning.
    const float rate = player->frameRate;
    int32_t offsetMs = 0;
    if (rate > 0) offsetMs = int32_t(double(framesInto) / rate * 1000.0 + 0.5);
    offsetMs += sound->mp3StartOffsetMs;
    player->PlayStreamSound(sound, offsetMs);
}

uint32_t VqMovieClip::GotoFrame(uint32_t frame, bool queueTargetActions) {
    // The loop counter is wider than the frame counter so that a timeline
    // of 65,535 frames cannot make it wrap.
    const uint32_t count = FrameCount();
    const uint32_t target = frame < count ? frame : count;
    // Emptying the list visits its slots, and applying the frames again
    // grows it (which ApplyFrame counts): a goto back over one object at
    // depth 65535 costs 131,072 visits, which the caller's budget must see,
    // or a list of such gotos runs for minutes.
    uint32_t work = 0;
    if (target < currentFrame) {
        work += uint32_t(displayList.SlotCount());
        currentFrame = 0;
        appliedFrame_ = -1;
        displayList.Clear();
    }
    if (playing) {
        playing = false;
        StopStream();
    }
    uint32_t f = currentFrame;
    for (; f <= target; ++f, ++work) {
        currentFrame = uint16_t(f);
        ApplyFrame(f, queueTargetActions && f == target, false, false, work);
    }
    currentFrame = uint16_t(f < count ? f : count);
    SetPlaying(true);
    return work;
}

void VqMovieClip::Seek(uint32_t frame) {
    if (frame == currentFrame) return;
    const uint32_t count = FrameCount();
    const uint32_t target = frame < count ? frame : count;
    if (target <= currentFrame) {
        currentFrame = 0;
        appliedFrame_ = -1;
        displayList.Clear();
    }
    uint32_t work = 0;
    for (uint32_t f = currentFrame; f < target; ++f) {
        currentFrame = uint16_t(f);
        ApplyFrame(f, false, false, false, work);
        currentFrame = uint16_t(f + 1);
    }
    streamSound = nullptr;
    player->PlayStreamSound(nullptr, 0);
    // A playing clip goes on with the sound of the frame it now stands on.
    if (playing) StartStreamInEffect();
}

void VqMovieClip::Rewind() {
    currentFrame = 0;
    // With -1 here even a stopped clip applies frame 0 on its next Step.
    appliedFrame_ = -1;
    displayList.Clear();
}

VqMovieClip* VqMovieClip::FindChild(const char* childName, int32_t length) const {
    for (const VqDListObject* object : displayList.Objects()) {
        if (object->clip && !object->clip->name.Empty() &&
            object->clip->name.Equals(childName, length))
            return object->clip;
    }
    return nullptr;
}
