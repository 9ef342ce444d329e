// The display list of a movie clip: objects indexed by depth, each with its
// character, transforms and last bounds, plus the bounds of what was removed
// since the drawing side last asked what changed.
#pragma once
#include <cstdint>

#include "core/array.h"
#include "core/string.h"
#include "render/draw_list.h"
#include "swf/character.h"
#include "swf/types.h"

class VqMovieClip;
struct VqMorphShape;
class VqTextField;

// Floating-point bounds in twips, with an empty flag.
struct VqBounds {
    float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    bool empty = true;

    static VqBounds FromRect(const VqRect& r);
    // An empty side takes the other's copy; otherwise each side widens.
    void Union(const VqBounds& other);
    // The smallest box around the four mapped corners; empty stays empty.
    VqBounds Transformed(const VqMatrix& m) const;
};

struct VqDListObject {
    explicit VqDListObject(int32_t depth) : depth(depth) {}
    VqDListObject(const VqDListObject&) = delete;
    VqDListObject& operator=(const VqDListObject&) = delete;
    // Releases the character (and the morph shape held from it) and
    // detaches and releases the child clip.
    ~VqDListObject();
    // Lets go of the morph shape before the character changes.
    void DropMorphShape();
    void DropField();

    VqChar* character = nullptr;  // counted reference
    int32_t depth;
    VqMatrix matrix;
    VqCxform cxform;
    uint16_t ratio = 0;
    VqString name;
    uint16_t clipDepth = 0;
    VqMovieClip* clip = nullptr;  // counted reference; sprites and buttons
    // A morph's shape at this object's ratio, held from the morph.
    VqMorphShape* morphShape = nullptr;
    // An edit text's field, owned: each instance has its own text.
    VqTextField* field = nullptr;
    VqBounds bounds;
    bool changed = false;
};

// How many depth slots all display lists of one player may hold together,
// so that clips nesting into each other cannot claim memory without end.
struct VqSlotBudget {
    int64_t used = 0;
    int64_t limit = 0;
};

class VqDisplayList : public VqDrawList {
public:
    explicit VqDisplayList(VqSlotBudget* budget = nullptr) : budget_(budget) {}
    VqDisplayList(const VqDisplayList&) = delete;
    VqDisplayList& operator=(const VqDisplayList&) = delete;
    // Destroys the objects; nothing is united into removedBounds.
    ~VqDisplayList();

    // The object at depth, created with defaults when the slot is empty.
    // Null when the slot array cannot grow (memory or budget).
    VqDListObject* GetOrCreate(int32_t depth);
    void RemoveAt(int32_t depth);
    // Removes the object at depth only when it shows exactly character.
    void RemoveIfCharacter(const VqChar* character, int32_t depth);
    void Clear();
    // total: union of every object's bounds; changed: what must be redrawn.
    void CollectBounds(VqBounds& total, VqBounds& changed);

    int32_t SlotCount() const { return slots_.Count(); }
    VqDListObject* At(int32_t depth) const {
        return depth >= 0 && depth < slots_.Count() ? slots_[depth] : nullptr;
    }
    // The first depth above after that holds an object, SlotCount() when
    // none does. Walks go from NextDepth(-1) through it: one object at
    // depth 65535 makes the slot array that long, and the occupancy map
    // lets a walk skip the empty stretch 64 slots at a time.
    int32_t NextDepth(int32_t after) const;

    // The objects in depth order, for a range-for. Removing the object the
    // walk stands on is allowed: the walk goes on from its depth.
    class ObjectWalk {
    public:
        struct Iterator {
            const VqDisplayList* list;
            int32_t depth;
            VqDListObject* operator*() const { return list->slots_[depth]; }
            Iterator& operator++() {
                depth = list->NextDepth(depth);
                return *this;
            }
            bool operator!=(const Iterator& other) const { return depth != other.depth; }
        };
        explicit ObjectWalk(const VqDisplayList* list) : list_(list) {}
        Iterator begin() const { return {list_, list_->NextDepth(-1)}; }
        Iterator end() const { return {list_, list_->SlotCount()}; }

    private:
        const VqDisplayList* list_;
    };
    ObjectWalk Objects() const { return ObjectWalk(this); }

    // What the drawing walk reads (display_list_draw.cpp).
    int32_t DrawCount() const override { return SlotCount(); }
    int32_t NextDrawIndex(int32_t index) const override { return NextDepth(index); }
    bool DrawEntryAt(int32_t index, VqDrawEntry& entry) const override;

    VqBounds removedBounds;

private:
    void DestroyAll();
    void ReturnSlots();

    void Occupy(int32_t depth) { occupied_[depth >> 6] |= uint64_t(1) << (depth & 63); }
    void Vacate(int32_t depth) { occupied_[depth >> 6] &= ~(uint64_t(1) << (depth & 63)); }

    VqTArray<VqDListObject*> slots_;
    VqTArray<uint64_t> occupied_;  // a bit per slot that holds an object
    VqSlotBudget* budget_;
};

// What changed in one object since the last call, updating its bounds;
// false when it contributes nothing.
bool VqObjectBounds(VqDListObject& object, VqBounds& region);
