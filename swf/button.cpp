/*
 * Turns a button's records into a small movie with one frame per button state, so that showing a
 * state means showing a frame. The button holds one reference to that movie and one to each
 * condition's action block, and its destructor gives them up. A colour change is written into the
 * movie's place records, so it needs the movie built first and is lost when the movie is rebuilt.
 */
#include "swf/button.h"

#include <new>

#include "swf/actions.h"
#include "swf/movie.h"

VqButton::~VqButton() {
    for (ActionCondition* c : conditions) {
        VqReleaseRef(c->block);
        delete c;
    }
    VqReleaseRef(stateMovie);
}

bool VqButton::BuildStateMovie(const VqButtonRecord* records, int32_t count) {
    auto* movie = new (std::nothrow) VqMovie;
    if (!movie) return false;
    movie->AddRef();
    // The new movie is owned before it is filled, so a failure below leaves a partial one for the
    // destructor to release.
    VqReleaseRef(stateMovie);
    stateMovie = movie;
    if (!movie->SetFrameCount(kButtonStateCount)) return false;
    uint8_t previous = 0;
    for (int frame = 0; frame < kButtonStateCount; ++frame) {
        const uint8_t mask = uint8_t(1u << frame);
        for (int32_t i = 0; i < count; ++i) {
            const VqButtonRecord& r = records[i];
            // Frames hold only differences: stateFlags 3 places in frame 0, adds nothing in frame
            // 1 and removes in frame 2. Removals precede placements so they cannot take away a
            // newcomer at the same depth.
            if ((r.stateFlags & mask) || !(r.stateFlags & previous)) continue;
            auto* remove = movie->NewRecord<VqRemoveDepthRecord>();
            if (!remove) return false;
            remove->depth = r.depth;
            if (!movie->AddRecord(uint32_t(frame), remove)) return false;
        }
        for (int32_t i = 0; i < count; ++i) {
            const VqButtonRecord& r = records[i];
            if (!(r.stateFlags & mask) || (r.stateFlags & previous)) continue;
            auto* place = movie->NewPlaceRecord(r.matrix, true);
            if (!place) return false;
            // Button records place as PlaceObject does: a later record at
            // the same depth replaces what an earlier one showed.
            place->flags = kPlaceHasCharacter | kPlaceHasMatrix | kPlaceHasCxform;
            place->tagVersion = 1;
            place->characterId = r.characterId;
            place->depth = r.depth;
            place->Extras()->cxform = r.cxform;
            if (!movie->AddRecord(uint32_t(frame), place)) return false;
        }
        previous = mask;
    }
    return true;
}

// Takes over the caller's reference to the block, even on failure.
bool VqButton::AddCondition(uint16_t mask, VqActionBlock* block) {
    auto* c = new (std::nothrow) ActionCondition;
    if (!c || !conditions.Add(c)) {
        delete c;
        VqReleaseRef(block);
        return false;
    }
    c->conditions = mask;
    c->block = block;
    return true;
}

void VqButton::SetCxform(const VqCxform& cxform) {
    if (!stateMovie) return;
    for (VqMovieFrame* frame : stateMovie->frames) {
        if (!frame) continue;
        for (VqFrameRecord* r = frame->firstRecord; r; r = r->next) {
            if (r->type != kRecordPlace) continue;
            VqPlaceExtras* extras = static_cast<VqPlaceRecord*>(r)->Extras();
            if (extras) extras->cxform = cxform;
        }
    }
}
