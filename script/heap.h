// The script heap: strings, objects and scope links are cells on one list,
// collected by marking from the machine's roots and sweeping the rest, so
// cycles go as soon as nothing reaches them. Property names are atoms:
// strings interned once, compared by pointer. Every cell's bytes count
// against the heap's limit; past it an allocation fails and the script that
// asked is abandoned, so no movie can take more than its share of memory.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/array.h"
#include "script/value.h"

class VqHeap;

enum class VqCellKind : uint8_t { String, Object, Scope };

class VqGcCell {
public:
    VqGcCell(const VqGcCell&) = delete;
    VqGcCell& operator=(const VqGcCell&) = delete;
    virtual ~VqGcCell() = default;
    // Marks every cell this one points at.
    virtual void Trace(VqHeap&) {}

    VqGcCell* nextCell = nullptr;
    uint32_t cellBytes = 0;
    VqCellKind cellKind;
    bool marked = false;

protected:
    explicit VqGcCell(VqCellKind kind) : cellKind(kind) {}
};

// An immutable UTF-8 text. Atoms are the interned ones: one cell per text,
// each knowing the atom of its ASCII lower-case form (itself when it has no
// upper-case letter), which case-insensitive lookups compare instead.
class VqScriptString final : public VqGcCell {
public:
    int32_t length = 0;
    uint32_t hash = 0;
    bool isAtom = false;
    bool hasPathChars = false;  // atoms only: holds '/', ':' or '.', so it may name a path
    VqScriptString* folded = nullptr;  // atoms only
    char* chars = nullptr;             // length bytes and a NUL, right after the cell

    bool Equals(const VqScriptString& other) const;
    bool Equals(const char* text, int32_t n) const;
    void Trace(VqHeap& heap) override;

private:
    friend class VqHeap;
    VqScriptString() : VqGcCell(VqCellKind::String) {}
};

uint32_t VqHashText(const char* text, int32_t n);
// Characters of a text: UTF-8 sequences from SWF 6 (utf8), bytes before.
int32_t VqCharCount(const VqScriptString& s, bool utf8);
// Writes a code point as UTF-8 (1 to 4 bytes) and gives the byte count.
int32_t VqEncodeUtf8(uint32_t c, char* out);

// Roots: whoever holds cells outside the heap's reach lists them here.
class VqRootTracer {
public:
    virtual ~VqRootTracer() = default;
    virtual void TraceRoots(VqHeap& heap) = 0;
};

class VqHeap {
public:
    // Cells a string may hold: longer texts fail like any allocation.
    static constexpr int32_t kMaxStringLength = 1 << 28;

    explicit VqHeap(size_t limitBytes);
    ~VqHeap();
    VqHeap(const VqHeap&) = delete;
    VqHeap& operator=(const VqHeap&) = delete;

    // A new string of n bytes copied from text (n bytes allocated, to be
    // filled, when text is null). Null when the heap is full.
    VqScriptString* NewString(const char* text, int32_t n);
    VqScriptString* Concat(const VqScriptString& a, const VqScriptString& b);
    // The atom for a text; null when the heap is full.
    VqScriptString* Intern(const char* text, int32_t n);
    VqScriptString* Intern(VqScriptString* s) { return s->isAtom ? s : Intern(s->chars, s->length); }
    VqScriptString* Intern(const char* text);

    // Constructs a cell of type T (derived from VqGcCell) in the heap.
    template <typename T, typename... Args>
    T* New(Args&&... args) {
        void* p = Allocate(sizeof(T));
        if (!p) return nullptr;
        T* cell = new (p) T(static_cast<Args&&>(args)...);
        Adopt(cell, sizeof(T));
        return cell;
    }

    void Mark(VqGcCell* cell);
    void Mark(const VqValue& v);
    // Bytes a cell holds beyond its own size (property tables, arrays):
    // its owner reports growth and shrinkage so the limit covers them.
    bool Charge(size_t bytes);
    void Refund(size_t bytes);

    // A full collection: marks from the tracer's roots, frees the rest.
    void Collect(VqRootTracer& roots);
    // Whether enough was allocated since the last collection to run one.
    bool WantsCollection() const { return sinceCollection_ > collectAfter_; }

    size_t LiveBytes() const { return liveBytes_; }
    size_t Limit() const { return limit_; }
    void SetLimit(size_t bytes) { limit_ = bytes; }
    int32_t Collections() const { return collections_; }
    // Set when an allocation failed; the interpreter abandons the script.
    bool exhausted = false;

private:
    void* Allocate(size_t bytes);
    void Adopt(VqGcCell* cell, size_t bytes);
    void Free(VqGcCell* cell);
    bool GrowAtoms();
    void SweepAtoms();

    VqGcCell* cells_ = nullptr;
    VqTArray<VqGcCell*> markStack_;
    VqScriptString** atoms_ = nullptr;  // open addressing, power-of-two size
    uint32_t atomCapacity_ = 0;
    uint32_t atomCount_ = 0;
    size_t limit_;
    size_t liveBytes_ = 0;
    size_t sinceCollection_ = 0;
    size_t collectAfter_ = size_t(8) << 20;
    int32_t collections_ = 0;
};
