// The character dictionary: characters indexed directly by id. Each slot
// holds one reference.
#pragma once
#include <cstdint>

#include "core/array.h"
#include "swf/character.h"
#include "swf/types.h"

class VqDictionary;

// Called when a character enters the dictionary, before it is stored; a
// false result refuses it. The renderer uses it to prepare what a shape
// needs at load time.
class VqCharPreparer {
public:
    virtual ~VqCharPreparer() = default;
    virtual bool Prepare(VqDictionary& dictionary, VqChar& character) = 0;
};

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

    void SetPreparer(VqCharPreparer* preparer) { preparer_ = preparer; }

    VqColor background{255, 255, 255, 255};

private:
    VqTArray<VqChar*> slots_;
    VqCharPreparer* preparer_ = nullptr;
};
