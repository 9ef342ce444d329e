// Button definitions: the records of DefineButton and DefineButton2 turned
// into a four-frame state movie (up, over, down, hit test) that the run-time
// button plays like any timeline, and the condition records that pair a
// transition mask with a decoded action chain.
#pragma once
#include <cstdint>

#include "core/array.h"
#include "swf/audio.h"
#include "swf/character.h"
#include "swf/types.h"

class VqActionBlock;
class VqMovie;

// The transitions a button reports, as the bits of a condition mask. The
// upper seven bits of a mask hold a key code, which no transition matches.
enum VqButtonEvent : uint16_t {
    kButtonIdleToOverUp = 0x0001,
    kButtonOverUpToIdle = 0x0002,
    kButtonOverUpToOverDown = 0x0004,
    kButtonOverDownToOverUp = 0x0008,
    kButtonOverDownToOutDown = 0x0010,
    kButtonOutDownToOverDown = 0x0020,
    kButtonOutDownToIdle = 0x0040,
    kButtonIdleToOverDown = 0x0080,
    kButtonOverDownToIdle = 0x0100,
};

// The state frames of the state movie and the flag bit of each.
enum VqButtonState : uint16_t {
    kButtonStateUp = 0,
    kButtonStateOver = 1,
    kButtonStateDown = 2,
    kButtonStateHit = 3,
};
constexpr int kButtonStateCount = 4;

// One record of a button definition, kept only while the tag is read.
struct VqButtonRecord {
    uint8_t stateFlags = 0;  // 0x01 up, 0x02 over, 0x04 down, 0x08 hit test
    uint16_t characterId = 0;
    uint16_t depth = 0;
    VqMatrix matrix;
    VqCxform cxform;
};

class VqButton : public VqChar {
public:
    struct ActionCondition {
        uint16_t conditions = 0;
        VqActionBlock* block = nullptr;  // one reference held
    };

    explicit VqButton(uint16_t id) : VqChar(kCharButton, id) {}
    ~VqButton() override;

    // Makes the state movie: frame i removes the previous state's records
    // that state i lacks and places the records new in state i, so applying
    // frames 0 to i in order leaves exactly state i on the display list.
    bool BuildStateMovie(const VqButtonRecord* records, int32_t count);
    // Appends a condition; takes over the block's reference, releasing it
    // when the record cannot be stored.
    bool AddCondition(uint16_t conditions, VqActionBlock* block);
    // Writes the colour transform into every placement of every state.
    void SetCxform(const VqCxform& cxform);

    // DefineButtonSound's sounds, by transition: over-up to idle, idle to
    // over-up, over-up to over-down, over-down to over-up. Id 0: none.
    struct Sound {
        uint16_t id = 0;
        VqSoundInfo info;
    };
    Sound sounds[4];

    uint8_t trackAsMenu = 0;
    VqMovie* stateMovie = nullptr;  // one reference held
    VqTArray<ActionCondition*> conditions;  // in file order, owned
};
