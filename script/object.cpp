/*
 * Keeps an object's properties in one array in the order they were made, and adds a hash index of
 * slot numbers once more than eight slots are used. Keys are compared by address, so callers must
 * pass the interned atom. Deleting empties a slot in place; growing may later close the gaps,
 * which moves properties and ends the life of pointers to them. Table memory is charged to the
 * heap before it is allocated, and the Trace methods report what each cell keeps alive.
 */
#include "script/object.h"

#include <cstring>
#include <new>

#include "core/memory.h"
#include "swf/actions.h"

namespace {

// Tables this small are searched in order; a hash index pays from here.
constexpr int32_t kLinearLimit = 8;

}  // namespace

VqObject::~VqObject() {
    VqFree(props_);
    VqFree(index_);
    delete watchers_;
    // One sum covers the table, the index and the watchers. An object that never charged anything
    // has no heap_, and one that did needs its heap to be still there.
    if (heap_) heap_->Refund(charged_);
}

void VqObject::Trace(VqHeap& heap) {
    for (int32_t i = 0; i < count_; ++i) {
        const VqProperty& p = props_[i];
        // Deleted slots hold no key and nothing to mark. The index needs no marking either, since
        // it stores slot numbers.
        if (!p.key) continue;
        heap.Mark(p.key);
        heap.Mark(p.name);
        heap.Mark(p.value);
        heap.Mark(p.setter);
    }
    heap.Mark(proto);
    heap.Mark(primitive);
    heap.Mark(constructorLink);
    heap.Mark(superThis);
    if (watchers_) {
        for (const VqWatcher& w : *watchers_) {
            heap.Mark(w.key);
            heap.Mark(w.callback);
            heap.Mark(w.data);
        }
    }
}

VqProperty* VqObject::FindOwn(const VqScriptString* key) const {
    if (!index_) {
        for (int32_t i = 0; i < count_; ++i)
            if (props_[i].key == key) return &props_[i];
        return nullptr;
    }
    // The mask works only because capacities are powers of two. The probe ends because PutOwn
    // keeps at least half the index empty, so a missing key meets a -1.
    const uint32_t mask = indexCapacity_ - 1;
    for (uint32_t j = key->hash & mask;; j = (j + 1) & mask) {
        const int32_t slot = index_[j];
        if (slot < 0) return nullptr;
        if (props_[slot].key == key) return &props_[slot];
    }
}

bool VqObject::Reindex(VqHeap& heap, uint32_t capacity) {
    auto* index = static_cast<int32_t*>(VqMalloc(sizeof(int32_t) * capacity));
    if (!index) {
        heap.exhausted = true;
        return false;
    }
    // Bytes of 0xFF make each entry -1, the mark for empty.
    std::memset(index, 0xFF, sizeof(int32_t) * capacity);
    for (int32_t i = 0; i < count_; ++i) {
        if (!props_[i].key) continue;
        uint32_t j = props_[i].key->hash & (capacity - 1);
        while (index[j] >= 0) j = (j + 1) & (capacity - 1);
        index[j] = i;
    }
    VqFree(index_);
    index_ = index;
    indexCapacity_ = capacity;
    return true;
}

bool VqObject::Grow(VqHeap& heap) {
    // Deleted slots are squeezed out first when they are many.
    if (count_ > live_ * 2 && count_ >= kLinearLimit) {
        int32_t kept = 0;
        for (int32_t i = 0; i < count_; ++i)
            if (props_[i].key) props_[kept++] = props_[i];
        count_ = kept;
        if (index_ && !Reindex(heap, indexCapacity_)) return false;
        if (count_ < capacity_) return true;
    }
    const int32_t capacity = capacity_ ? capacity_ * 2 : 4;
    const size_t bytes = sizeof(VqProperty) * size_t(capacity);
    const size_t more = bytes - sizeof(VqProperty) * size_t(capacity_);
    if (!heap.Charge(more)) return false;
    // Properties are moved as raw bytes, so VqProperty must stay a type that can be copied that
    // way.
    void* p = VqRealloc(props_, bytes);
    if (!p) {
        heap.Refund(more);
        heap.exhausted = true;
        return false;
    }
    heap_ = &heap;
    charged_ += more;
    props_ = static_cast<VqProperty*>(p);
    capacity_ = capacity;
    return true;
}

// An existing property keeps its slot and the name it was first written with, so its place in
// enumeration does not change.
bool VqObject::PutOwn(VqHeap& heap, VqScriptString* key, VqScriptString* name, const VqValue& value,
                      uint16_t flags, bool replaceFlags) {
    if (VqProperty* p = FindOwn(key)) {
        p->value = value;
        if (replaceFlags) {
            p->flags = flags;
            p->setter = nullptr;
        }
        return true;
    }
    if (count_ == capacity_ && !Grow(heap)) return false;
    VqProperty& p = props_[count_];
    p.key = key;
    p.name = name ? name : key;
    p.value = value;
    p.setter = nullptr;
    p.flags = flags;
    ++count_;
    ++live_;
    if (count_ > kLinearLimit) {
        if (uint32_t(count_) * 2 > indexCapacity_) {
            // The ninth slot makes the first index, with 32 entries. The seventeenth needs 34, so
            // it doubles to 64; the load thus stays at one half or less.
            uint32_t capacity = indexCapacity_ ? indexCapacity_ * 2 : 32;
            while (uint32_t(count_) * 2 > capacity) capacity *= 2;
            const size_t more = sizeof(int32_t) * (capacity - indexCapacity_);
            if (!heap.Charge(more)) return false;
            heap_ = &heap;
            charged_ += more;
            if (!Reindex(heap, capacity)) return false;
        } else {
            uint32_t j = key->hash & (indexCapacity_ - 1);
            while (index_[j] >= 0) j = (j + 1) & (indexCapacity_ - 1);
            index_[j] = count_ - 1;
        }
    }
    return true;
}

bool VqObject::DeleteOwn(VqScriptString* key) {
    VqProperty* p = FindOwn(key);
    if (!p) return false;
    // The slot stays, empty, so that the index and the order keep; Grow
    // squeezes such slots out.
    const uint32_t hash = p->key->hash;
    p->key = nullptr;
    p->name = nullptr;
    p->value = VqValue();
    p->setter = nullptr;
    --live_;
    if (index_) {
        // An emptied slot is dropped from the index, and the probe chain
        // behind it is re-inserted so that no chain is cut.
        const uint32_t mask = indexCapacity_ - 1;
        const int32_t slot = int32_t(p - props_);
        uint32_t j = hash & mask;
        while (index_[j] != slot) j = (j + 1) & mask;  // it is there: it was found
        index_[j] = -1;
        // Say keys hashing to 5, 5 and 6 sit at 5, 6 and 7. Deleting the first empties 5; the
        // second then moves to 5 and the third to 6. Left alone, the second would be lost behind
        // the gap.
        for (uint32_t k = (j + 1) & mask; index_[k] >= 0; k = (k + 1) & mask) {
            const int32_t moved = index_[k];
            index_[k] = -1;
            uint32_t m = props_[moved].key->hash & mask;
            while (index_[m] >= 0) m = (m + 1) & mask;
            index_[m] = moved;
        }
    }
    return true;
}

// There is one watcher for each key: adding again overwrites the whole entry, its running flag
// included, and charges nothing more.
bool VqObject::AddWatcher(VqHeap& heap, const VqWatcher& w) {
    if (VqWatcher* old = FindWatcher(w.key)) {
        *old = w;
        return true;
    }
    if (!watchers_) watchers_ = new (std::nothrow) VqTArray<VqWatcher>;
    if (!watchers_ || !heap.Charge(sizeof(VqWatcher))) return false;
    heap_ = &heap;
    charged_ += sizeof(VqWatcher);
    return watchers_->Add(w);
}

// Later entries shift down, so pointers from FindWatcher go stale. The charge stays until the
// object is destroyed.
bool VqObject::RemoveWatcher(VqScriptString* key) {
    if (!watchers_) return false;
    for (int32_t i = 0; i < watchers_->Count(); ++i) {
        if ((*watchers_)[i].key != key) continue;
        for (int32_t j = i + 1; j < watchers_->Count(); ++j) (*watchers_)[j - 1] = (*watchers_)[j];
        watchers_->SetCount(watchers_->Count() - 1);
        return true;
    }
    return false;
}

VqWatcher* VqObject::FindWatcher(const VqScriptString* key) {
    if (!watchers_) return nullptr;
    for (VqWatcher& w : *watchers_)
        if (w.key == key) return &w;
    return nullptr;
}

// Marking next keeps the outer scopes alive for as long as an inner one is held.
void VqScope::Trace(VqHeap& heap) {
    heap.Mark(object);
    heap.Mark(next);
}

// Only the array belongs to the pool; the atoms in it are the heap's and are kept alive by Trace.
VqConstantPool::~VqConstantPool() { VqFree(atoms); }

void VqConstantPool::Trace(VqHeap& heap) {
    VqObject::Trace(heap);
    for (int32_t i = 0; i < count; ++i) heap.Mark(atoms[i]);
}

// The block is counted, not traced, so it is released here and is absent from Trace.
VqFunction::~VqFunction() { VqReleaseRef(block); }

void VqFunction::Trace(VqHeap& heap) {
    VqObject::Trace(heap);
    heap.Mark(scope);
    heap.Mark(pool);
    heap.Mark(target);
}
