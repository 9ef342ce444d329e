// The character dictionary: characters indexed directly by id. Each slot
// holds one reference.
#pragma once
#include <cstdint>

#include "core/array.h"
#include "graphics/gradient.h"
#include "swf/character.h"
#include "swf/types.h"

class VqDictionary {
public:
    VqDictionary();
    ~VqDictionary();
    VqDictionary(const VqDictionary&) = delete;
    VqDictionary& operator=(const VqDictionary&) = delete;

    // The player's dictionary starts with 256 empty slots.
    bool Init(int32_t slots = 256);

    VqChar* GetChar(uint32_t id) const;
    // Stores the character under its id, replacing (and releasing) another.
    bool AddChar(VqChar* character);
    void FreeChar(uint32_t id);
    void FreeAll();
    int32_t SlotCount() const { return slots_.Count(); }

    // Gradient textures shared by the gradient fills of the movie's shapes.
    VqGradTexList& GradientTextures() { return gradients_; }

    VqColor background{255, 255, 255, 255};

private:
    VqGradTexList gradients_;
    VqTArray<VqChar*> slots_;
};
