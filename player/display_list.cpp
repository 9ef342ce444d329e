/*
 * Keeps a clip's placed objects in an array indexed by depth, beside a bitmap of the occupied
 * slots, and works out which area must be redrawn. Slots grow when a depth is first asked for and
 * are charged to a budget that lists can share; the two arrays and that charge have to change
 * together. Removal unites an object's last bounds into a pending region. CollectBounds takes that
 * region, then measures each object, descending through sprites and buttons into their clips' own
 * lists and mapping the results back up through each matrix. Measuring uses up the changed flags,
 * so a second pass with nothing altered reports no change.
 */
#include "player/display_list.h"

#include <algorithm>
#include <bit>
#include <new>

#include "player/movie_clip.h"
#include "swf/morph.h"
#include "swf/shape.h"
#include "swf/text.h"
#include "text/text_field.h"

VqBounds VqBounds::FromRect(const VqRect& r) {
    VqBounds b;
    b.xMin = float(r.xMin);
    b.xMax = float(r.xMax);
    b.yMin = float(r.yMin);
    b.yMax = float(r.yMax);
    b.empty = false;
    return b;
}

void VqBounds::Union(const VqBounds& other) {
    if (empty) {
        *this = other;
        return;
    }
    // The zeros of an empty box are no real point; uniting them would stretch the result to the
    // origin.
    if (other.empty) return;
    xMin = std::min(xMin, other.xMin);
    xMax = std::max(xMax, other.xMax);
    yMin = std::min(yMin, other.yMin);
    yMax = std::max(yMax, other.yMax);
}

// All four corners are needed because rotation swaps the extremes: with scales 0, rotateSkew0 1
// and rotateSkew1 -1, a box of x 0..10, y 0..20 becomes x -20..0, y 0..10.
VqBounds VqBounds::Transformed(const VqMatrix& m) const {
    if (empty) return *this;
    const float xs[4] = {xMin, xMax, xMin, xMax};
    const float ys[4] = {yMin, yMin, yMax, yMax};
    VqBounds out;
    for (int i = 0; i < 4; ++i) {
        float x = xs[i] * m.scaleX + ys[i] * m.rotateSkew1 + m.translateX;
        float y = xs[i] * m.rotateSkew0 + ys[i] * m.scaleY + m.translateY;
        VqBounds corner;
        corner.xMin = corner.xMax = x;
        corner.yMin = corner.yMax = y;
        corner.empty = false;
        out.Union(corner);
    }
    return out;
}

VqDListObject::~VqDListObject() {
    // This has to come before the character is released, since the shape is handed back to the
    // morph it came from.
    DropMorphShape();
    DropField();
    VqReleaseRef(character);
    if (clip) {
        // A queued SetTarget may keep the clip alive after its parent is
        // gone; it must not walk up to a parent that no longer exists.
        clip->parent = nullptr;
        VqReleaseRef(clip);
    }
}

void VqDListObject::DropMorphShape() {
    if (morphShape && character && character->kind == kCharMorph)
        static_cast<VqMorph*>(character)->DropShape(morphShape);
    morphShape = nullptr;
}

void VqDListObject::DropField() {
    delete field;
    field = nullptr;
}

VqDisplayList::~VqDisplayList() {
    DestroyAll();
    ReturnSlots();
}

void VqDisplayList::DestroyAll() {
    for (VqDListObject* object : Objects()) {
        // Read before the delete, because the slot and its bit are cleared after the object is
        // gone.
        const int32_t depth = object->depth;
        delete object;
        slots_[depth] = nullptr;
        Vacate(depth);
    }
}

void VqDisplayList::ReturnSlots() {
    // The charge is the slot count, so it must be given back before the array shrinks to nothing.
    if (budget_) budget_->used -= slots_.Count();
    slots_.Shrink(0);
    occupied_.Shrink(0);
}

int32_t VqDisplayList::NextDepth(int32_t after) const {
    const int32_t count = slots_.Count();
    int32_t depth = after < 0 ? 0 : after + 1;
    if (depth >= count) return count;
    int32_t word = depth >> 6;
    // Masks off the depths below the start within its word. With after 5 and the next object at
    // depth 70, bits 0 to 5 are dropped, word 0 yields nothing, and bit 6 of word 1 gives 64 + 6.
    uint64_t bits = occupied_[word] & (~uint64_t(0) << (depth & 63));
    const int32_t words = occupied_.Count();
    while (!bits) {
        if (++word >= words) return count;
        bits = occupied_[word];
    }
    const int32_t found = (word << 6) + std::countr_zero(bits);
    return found < count ? found : count;
}

VqDListObject* VqDisplayList::GetOrCreate(int32_t depth) {
    if (depth < 0) return nullptr;
    const int32_t old = slots_.Count();
    if (depth >= old) {
        const int32_t grow = depth + 1 - old;
        const int32_t oldWords = occupied_.Count();
        const int32_t words = (depth >> 6) + 1;
        // Checked before anything grows, so a refusal leaves the list as it was. Depth 65 in an
        // empty list asks for 66 slots and two bitmap words.
        if (budget_ && budget_->used + grow > budget_->limit) return nullptr;
        if (!slots_.SetCount(depth + 1)) return nullptr;
        if (words > oldWords && !occupied_.SetCount(words)) {
            // Undoes the slot growth so that the bitmap still covers every slot; the budget has
            // not been charged yet.
            slots_.SetCount(old);
            return nullptr;
        }
        if (budget_) budget_->used += grow;
        std::fill(slots_.begin() + old, slots_.end(), nullptr);
        std::fill(occupied_.begin() + oldWords, occupied_.end(), uint64_t(0));
    }
    if (!slots_[depth]) {
        slots_[depth] = new (std::nothrow) VqDListObject(depth);
        // Marked only once the object exists, because walks dereference whatever slot a set bit
        // names.
        if (slots_[depth]) Occupy(depth);
    }
    return slots_[depth];
}

void VqDisplayList::RemoveAt(int32_t depth) {
    VqDListObject* object = At(depth);
    if (!object) return;
    // The area it last covered must be repainted, and after the delete nothing else remembers it.
    removedBounds.Union(object->bounds);
    slots_[depth] = nullptr;
    Vacate(depth);
    delete object;
}

void VqDisplayList::RemoveIfCharacter(const VqChar* character, int32_t depth) {
    VqDListObject* object = At(depth);
    if (object && object->character == character) RemoveAt(depth);
}

void VqDisplayList::Clear() {
    for (VqDListObject* object : Objects()) RemoveAt(object->depth);
    // Waits until the walk is over, as the walk reads both arrays. Unlike destruction, clearing
    // leaves the removed areas pending for the next CollectBounds.
    ReturnSlots();
}

void VqDisplayList::CollectBounds(VqBounds& total, VqBounds& changed) {
    total = VqBounds();
    changed = removedBounds;
    removedBounds = VqBounds();
    for (VqDListObject* object : Objects()) {
        VqBounds region;
        // Runs before the total is extended, because it brings the object's bounds up to date.
        if (VqObjectBounds(*object, region)) changed.Union(region);
        total.Union(object->bounds);
    }
}

namespace {

// Half the widest outline of a shape, in twips. A tag's bounds need not
// hold its outlines (many writers give the edges' bounds), and a stroke
// reaches half its width beyond the edge it follows on every side.
float HalfWidestLine(const VqShape& shape) {
    int32_t widest = 0;
    for (const VqLineStyleArray* array : shape.lineStyles) {
        if (!array) continue;
        for (int32_t i = 0; i < array->count; ++i) widest = std::max(widest, array->styles[i].width);
    }
    return float(widest) * 0.5f;
}

// A shape's bounds with its outlines.
VqBounds ShapeBounds(const VqShape& shape) {
    VqBounds out = VqBounds::FromRect(shape.bounds);
    const float pad = HalfWidestLine(shape);
    if (out.empty || pad <= 0) return out;
    out.xMin -= pad;
    out.xMax += pad;
    out.yMin -= pad;
    out.yMax += pad;
    return out;
}

// The untransformed bounds of a leaf object's character, false for kinds
// that are not drawn. A morph has the bounds of the shape it holds.
bool CharacterBounds(const VqDListObject& object, VqBounds& out) {
    const VqChar& character = *object.character;
    switch (character.kind) {
        case kCharShape:
            out = ShapeBounds(static_cast<const VqShape&>(character));
            return true;
        case kCharMorph: {
            const VqMorphShape* shape = object.morphShape;
            // Failing here leaves the object's changed flag set, so it is measured again on the
            // next pass.
            if (!shape) return false;
            // An empty morph still succeeds with empty bounds, so the area it covered before gets
            // redrawn.
            out = shape->empty ? VqBounds() : ShapeBounds(shape->shape);
            return true;
        }
        case kCharText:
            out = VqBounds::FromRect(static_cast<const VqText&>(character).bounds);
            return true;
        case kCharEditText:
            out = object.field ? VqBounds::FromRect(object.field->Bounds()) : VqBounds();
            return true;
        default:
            return false;
    }
}

bool LeafBounds(VqDListObject& object, VqBounds& region) {
    // A field whose text changed is drawn again, over its old box and new.
    if (object.field && object.field->changed) {
        object.field->changed = false;
        object.changed = true;
    }
    if (!object.changed) return false;
    VqBounds local;
    if (!CharacterBounds(object, local)) return false;
    region = object.bounds;
    object.bounds = local.Transformed(object.matrix);
    // Covers both places: a box moved from x 0..100 to 50..150 reports 0..150, which erases the
    // old image and draws the new.
    region.Union(object.bounds);
    object.changed = false;
    return true;
}

bool ContainerBounds(VqDListObject& object, VqBounds& region) {
    VqBounds childTotal, childChanged;
    // Collected even when the container itself is unchanged, since its children can change on
    // their own.
    if (object.clip) object.clip->displayList.CollectBounds(childTotal, childChanged);
    VqBounds old = object.bounds;
    object.bounds = childTotal.Transformed(object.matrix);
    if (object.changed) {
        object.changed = false;
        region = old;
        // The container's whole old and new boxes are reported, so the children's separate changes
        // are not added.
        region.Union(object.bounds);
        return !region.empty;
    }
    if (childChanged.empty) return false;
    // The current matrix serves for the children's old places too, because an unset flag means the
    // container has not moved; whoever alters the matrix must set changed.
    region = childChanged.Transformed(object.matrix);
    return true;
}

}  // namespace

bool VqObjectBounds(VqDListObject& object, VqBounds& region) {
    if (!object.character) return false;
    switch (object.character->kind) {
        case kCharSprite:
        case kCharButton:
            return ContainerBounds(object, region);
        default:
            return LeafBounds(object, region);
    }
}
