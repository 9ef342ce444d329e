// How the drawing walk sees a display list: entries by depth index, each
// with the little the walk reads. The player's display list implements it,
// so the drawing side needs nothing of the player's own types.
#pragma once
#include <cstdint>

#include "swf/types.h"

class VqChar;
class VqShape;
class VqDrawList;
class VqTextField;

struct VqDrawEntry {
    const VqChar* character = nullptr;
    VqMatrix matrix;
    VqCxform cxform;
    uint16_t clipDepth = 0;                // 0: not a mask
    const VqDrawList* children = nullptr;  // a sprite's list, or a button's current state
    const VqDrawList* hitArea = nullptr;   // a button's hit-test state
    const VqShape* morphShape = nullptr;   // a morph's current interpolated shape
    const void* instance = nullptr;        // the button instance a hit reports
    const VqTextField* textField = nullptr;  // an edit text's field
};

class VqDrawList {
public:
    virtual ~VqDrawList() = default;
    // Depth indices run from 0 to DrawCount() - 1.
    virtual int32_t DrawCount() const = 0;
    // The first index above index that may hold an entry (DrawCount() when
    // none does); walks start at NextDrawIndex(-1). Lists with long empty
    // stretches skip them here.
    virtual int32_t NextDrawIndex(int32_t index) const { return index + 1; }
    // False for an empty depth.
    virtual bool DrawEntryAt(int32_t index, VqDrawEntry& entry) const = 0;
};
