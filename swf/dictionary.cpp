/*
 * Keeps a movie's characters in an array indexed by id and manages the references its slots hold.
 * AddChar binds a shape's gradients, grows the array for ids beyond it, then swaps the slot's
 * reference. GetChar lends its pointer without adding a reference, so a caller that keeps it past
 * a replacement needs its own.
 */
#include "swf/dictionary.h"

#include "swf/gradient_binding.h"
#include "swf/movie.h"
#include "swf/shape.h"

const char* VqCharKindName(int32_t kind) {
    switch (kind) {
        case kCharShape: return "shape";
        case kCharMorph: return "morph";
        case kCharBitmap: return "bitmap";
        case kCharFont: return "font";
        case kCharText: return "text";
        case kCharButton: return "button";
        case kCharSprite: return "sprite";
        case kCharSound: return "sound";
        case kCharEditText: return "edit text";
        default: return "unknown";
    }
}

VqSprite::VqSprite(uint16_t id, VqMovie* movie) : VqChar(kCharSprite, id), movie(movie) {
    if (movie) movie->AddRef();
}

VqSprite::~VqSprite() { VqReleaseRef(movie); }

VqDictionary::VqDictionary() = default;

VqDictionary::~VqDictionary() { FreeAll(); }

bool VqDictionary::Init(int32_t slots) {
    FreeAll();
    if (!slots_.SetCount(slots)) return false;
    for (VqChar*& c : slots_) c = nullptr;
    return true;
}

VqChar* VqDictionary::GetChar(uint32_t id) const {
    return id < uint32_t(slots_.Count()) ? slots_[int32_t(id)] : nullptr;
}

bool VqDictionary::AddChar(VqChar* character) {
    if (!character) return false;
    // Binding comes before the slots are touched, so a failure leaves the old character in place.
    if (character->kind == kCharShape &&
        !VqBindShapeGradients(gradients_, *static_cast<VqShape*>(character)))
        return false;
    int32_t id = character->id;
    if (id >= slots_.Count()) {
        int32_t old = slots_.Count();
        if (!slots_.SetCount(id + 1)) return false;
        // With 256 slots, id 300 grows the array to 301 and clears slots 256 to 300, because the
        // slot is tested for null below.
        for (int32_t i = old; i <= id; ++i) slots_[i] = nullptr;
    }
    VqChar*& slot = slots_[id];
    if (slot == character) return true;
    character->AddRef();
    if (slot) slot->Release();
    slot = character;
    return true;
}

void VqDictionary::FreeChar(uint32_t id) {
    if (id < uint32_t(slots_.Count())) VqReleaseRef(slots_[int32_t(id)]);
}

void VqDictionary::FreeAll() {
    for (VqChar*& c : slots_) VqReleaseRef(c);
}
