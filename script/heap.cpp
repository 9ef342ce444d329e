/*
 * Owns the garbage-collected cells of the script machine, counts their bytes against a limit, and
 * keeps a table of atoms in which equal texts share one string. A new string takes memory from
 * Allocate, is built in place and goes to Adopt, which links it into the cell list and counts it.
 * Collect marks from the roots, empties the mark stack, drops unmarked atoms from the table and
 * only then frees unmarked cells. A request past the limit sets exhausted and fails; it does not
 * start a collection.
 */
#include "script/heap.h"

#include <cstring>
#include <new>

#include "core/memory.h"
#include "script/object.h"

// The cast keeps a byte above 0x7F from being sign-extended, which would flip the upper bits of h.
// The empty text hashes to the starting value.
uint32_t VqHashText(const char* text, int32_t n) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (int32_t i = 0; i < n; ++i) h = (h ^ uint8_t(text[i])) * 16777619u;
    return h;
}

bool VqScriptString::Equals(const VqScriptString& other) const {
    return this == &other || (length == other.length && std::memcmp(chars, other.chars, size_t(length)) == 0);
}

bool VqScriptString::Equals(const char* text, int32_t n) const {
    return length == n && std::memcmp(chars, text, size_t(n)) == 0;
}

// In UTF-8 the bytes of the form 10xxxxxx continue a character and are not counted: C3 A9 is one
// character.
int32_t VqCharCount(const VqScriptString& s, bool utf8) {
    if (!utf8) return s.length;
    int32_t count = 0;
    for (int32_t i = 0; i < s.length; ++i)
        if ((uint8_t(s.chars[i]) & 0xC0) != 0x80) ++count;
    return count;
}

// Returns the number of bytes written and adds no terminator; out needs room for four. 0x20AC
// gives E2 82 AC.
int32_t VqEncodeUtf8(uint32_t c, char* out) {
    if (c < 0x80) {
        out[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = char(0xC0 | (c >> 6));
        out[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = char(0xE0 | (c >> 12));
        out[1] = char(0x80 | ((c >> 6) & 0x3F));
        out[2] = char(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (c >> 18));
    out[1] = char(0x80 | ((c >> 12) & 0x3F));
    out[2] = char(0x80 | ((c >> 6) & 0x3F));
    out[3] = char(0x80 | (c & 0x3F));
    return 4;
}

void VqScriptString::Trace(VqHeap& heap) {
    // The pointer to the lower-case twin would dangle if the twin were freed while this atom lives
    // on.
    if (folded && folded != this) heap.Mark(folded);
}

VqHeap::VqHeap(size_t limitBytes) : limit_(limitBytes) {}

VqHeap::~VqHeap() {
    for (VqGcCell* c = cells_; c;) {
        VqGcCell* next = c->nextCell;
        Free(c);
        c = next;
    }
    VqFree(atoms_);
}

void* VqHeap::Allocate(size_t bytes) {
    if (liveBytes_ + bytes > limit_) {
        exhausted = true;
        return nullptr;
    }
    void* p = VqMalloc(bytes);
    if (!p) exhausted = true;
    return p;
}

void VqHeap::Adopt(VqGcCell* cell, size_t bytes) {
    cell->cellBytes = uint32_t(bytes);
    cell->nextCell = cells_;
    cells_ = cell;
    liveBytes_ += bytes;
    sinceCollection_ += bytes;
}

void VqHeap::Free(VqGcCell* cell) {
    // cellBytes is part of the cell, so it is read before the destructor runs. The caller has
    // unlinked the cell or is dropping the whole list.
    liveBytes_ -= cell->cellBytes;
    cell->~VqGcCell();
    VqFree(cell);
}

// Counts memory that a cell holds outside itself. It is not part of cellBytes, so the cell must
// Refund it, as VqTimerList does in its destructor.
bool VqHeap::Charge(size_t bytes) {
    if (liveBytes_ + bytes > limit_) {
        exhausted = true;
        return false;
    }
    liveBytes_ += bytes;
    sinceCollection_ += bytes;
    return true;
}

// Stops at 0, since an unsigned count would wrap to a huge one and later allocations would fail.
void VqHeap::Refund(size_t bytes) { liveBytes_ -= bytes < liveBytes_ ? bytes : liveBytes_; }

VqScriptString* VqHeap::NewString(const char* text, int32_t n) {
    if (n < 0 || n > kMaxStringLength) {
        exhausted = true;
        return nullptr;
    }
    const size_t bytes = sizeof(VqScriptString) + size_t(n) + 1;
    void* p = Allocate(bytes);
    if (!p) return nullptr;
    auto* s = new (p) VqScriptString;
    // The characters follow the header in the same block, so one VqFree releases both. A null text
    // leaves them for the caller to fill, as Concat does.
    s->chars = reinterpret_cast<char*>(s + 1);
    s->length = n;
    if (text) std::memcpy(s->chars, text, size_t(n));
    s->chars[n] = 0;
    Adopt(s, bytes);
    return s;
}

VqScriptString* VqHeap::Concat(const VqScriptString& a, const VqScriptString& b) {
    if (int64_t(a.length) + b.length > kMaxStringLength) {
        exhausted = true;
        return nullptr;
    }
    VqScriptString* s = NewString(nullptr, a.length + b.length);
    if (!s) return nullptr;
    std::memcpy(s->chars, a.chars, size_t(a.length));
    std::memcpy(s->chars + a.length, b.chars, size_t(b.length));
    return s;
}

namespace {

// Puts an atom in the first free slot of its probe sequence.
void InsertAtom(VqScriptString** table, uint32_t capacity, VqScriptString* s) {
    // capacity is a power of two, so the mask wraps the index: with 256 slots, slot 255 leads on
    // to 0. The loop needs a free slot to end, and Intern provides it by growing the table before
    // it is more than half full.
    uint32_t j = s->hash & (capacity - 1);
    while (table[j]) j = (j + 1) & (capacity - 1);
    table[j] = s;
}

}  // namespace

bool VqHeap::GrowAtoms() {
    const uint32_t capacity = atomCapacity_ ? atomCapacity_ * 2 : 256;
    auto** table = static_cast<VqScriptString**>(VqMalloc(sizeof(VqScriptString*) * capacity));
    if (!table) return false;
    std::memset(table, 0, sizeof(VqScriptString*) * capacity);
    for (uint32_t i = 0; i < atomCapacity_; ++i)
        if (atoms_[i]) InsertAtom(table, capacity, atoms_[i]);
    VqFree(atoms_);
    atoms_ = table;
    atomCapacity_ = capacity;
    return true;
}

VqScriptString* VqHeap::Intern(const char* text) { return Intern(text, int32_t(std::strlen(text))); }

VqScriptString* VqHeap::Intern(const char* text, int32_t n) {
    const uint32_t hash = VqHashText(text, n);
    if (atomCapacity_) {
        for (uint32_t j = hash & (atomCapacity_ - 1);; j = (j + 1) & (atomCapacity_ - 1)) {
            VqScriptString* s = atoms_[j];
            if (!s) break;
            if (s->hash == hash && s->Equals(text, n)) return s;
        }
    }
    // With 256 slots and 128 atoms, 129 * 2 = 258 passes 256 and the table doubles; with no table
    // yet, 2 passes 0 and the first one is made.
    if ((atomCount_ + 1) * 2 > atomCapacity_ && !GrowAtoms()) {
        exhausted = true;
        return nullptr;
    }
    VqScriptString* s = NewString(text, n);
    if (!s) return nullptr;
    s->hash = hash;
    s->isAtom = true;
    for (int32_t i = 0; i < n && !s->hasPathChars; ++i) s->hasPathChars = text[i] == '/' || text[i] == ':' || text[i] == '.';
    InsertAtom(atoms_, atomCapacity_, s);
    ++atomCount_;
    // The lower-case twin, made after this atom is in the table so that a
    // text without upper-case letters finds itself.
    bool upper = false;
    for (int32_t i = 0; i < n && !upper; ++i) upper = text[i] >= 'A' && text[i] <= 'Z';
    if (!upper) {
        s->folded = s;
        return s;
    }
    char small[64];
    char* lower = n < int32_t(sizeof small) ? small : static_cast<char*>(VqMalloc(size_t(n)));
    if (!lower) {
        s->folded = s;
        exhausted = true;
        return s;
    }
    for (int32_t i = 0; i < n; ++i) lower[i] = text[i] >= 'A' && text[i] <= 'Z' ? char(text[i] + 32) : text[i];
    // The lowered text has no A to Z left, so the recursion goes one level deep. If it fails, s
    // stands as its own twin and folded is still set.
    VqScriptString* f = Intern(lower, n);
    if (lower != small) VqFree(lower);
    s->folded = f ? f : s;
    return s;
}

void VqHeap::Mark(VqGcCell* cell) {
    if (!cell || cell->marked) return;
    // Set before the cell is pushed or traced, so that cycles end and a cell is traced once per
    // collection.
    cell->marked = true;
    if (!markStack_.Add(cell)) {
        // No room to remember it: trace it here; deep chains of this are
        // rare and end where the stack finds room again.
        cell->Trace(*this);
    }
}

void VqHeap::Mark(const VqValue& v) {
    if (v.type == VqType::String)
        Mark(v.string);
    else if (v.type == VqType::Object)
        Mark(v.object);
}

void VqHeap::SweepAtoms() {
    // Unmarked atoms leave the table. Each removal takes out the probe
    // chain behind it too and puts its marked atoms back, dropping the
    // unmarked ones, so that no lookup is cut short and none is missed.
    const uint32_t mask = atomCapacity_ - 1;
    for (uint32_t i = 0; i < atomCapacity_; ++i) {
        if (!atoms_[i] || atoms_[i]->marked) continue;
        atoms_[i] = nullptr;
        --atomCount_;
        for (uint32_t k = (i + 1) & mask; atoms_[k]; k = (k + 1) & mask) {
            VqScriptString* s = atoms_[k];
            atoms_[k] = nullptr;
            if (s->marked)
                InsertAtom(atoms_, atomCapacity_, s);
            else
                --atomCount_;
        }
    }
}

void VqHeap::Collect(VqRootTracer& roots) {
    roots.TraceRoots(*this);
    while (markStack_.Count() > 0) {
        VqGcCell* c = markStack_[markStack_.Count() - 1];
        // Popped before it is traced, since Trace pushes onto the same stack.
        markStack_.SetCount(markStack_.Count() - 1);
        c->Trace(*this);
    }
    // A cell traced while the stack was full may have marked cells that
    // could not be pushed and were traced in place: nothing is left over.
    SweepAtoms();
    // This loop clears the marks SweepAtoms reads and frees the atoms it has dropped, so it must
    // come second.
    VqGcCell** link = &cells_;
    while (VqGcCell* c = *link) {
        if (c->marked) {
            c->marked = false;
            link = &c->nextCell;
        } else {
            *link = c->nextCell;
            // A cell's destructor must not look at other cells, as they may be freed already.
            Free(c);
        }
    }
    markStack_.Shrink(0);
    sinceCollection_ = 0;
    // The next collection comes after as much again as is live now, at
    // least 8 MB, so that the cost per byte allocated stays constant.
    collectAfter_ = liveBytes_ > (size_t(8) << 20) ? liveBytes_ : (size_t(8) << 20);
    ++collections_;
}
