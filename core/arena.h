// VqArena: a bump allocator for many small objects that live and die
// together (the records of a timeline). Blocks are never moved, so
// pointers stay valid until the arena is freed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>

#include "core/memory.h"

class VqArena {
public:
    VqArena() = default;
    VqArena(const VqArena&) = delete;
    VqArena& operator=(const VqArena&) = delete;
    ~VqArena() { FreeAll(); }

    // Null when memory runs out.
    void* Allocate(size_t bytes, size_t align = alignof(std::max_align_t)) {
        size_t at = (used_ + align - 1) & ~(align - 1);
        if (!chunk_ || at + bytes > capacity_) {
            if (!NewChunk(bytes + align)) return nullptr;
            at = (used_ + align - 1) & ~(align - 1);
        }
        used_ = at + bytes;
        return reinterpret_cast<uint8_t*>(chunk_ + 1) + at;
    }

    // Constructs a T in the arena; the caller runs its destructor.
    template <typename T>
    T* New() {
        void* p = Allocate(sizeof(T), alignof(T));
        return p ? new (p) T() : nullptr;
    }

    // For an arena likely to grow to megabytes: chunks of a large page once
    // it holds `bytes`, sooner than an arena of unknown use goes on to them.
    void UseLargeChunksFrom(size_t bytes) { largeChunksFrom_ = bytes; }

    // Bytes the arena's chunks hold, used or not.
    size_t ReservedBytes() const { return reserved_; }

    // Takes the other arena's chunks, which are then freed with this one's;
    // the other is left empty. Allocation goes on in this arena's chunk.
    void Adopt(VqArena& other) {
        if (!other.chunk_) return;
        if (!chunk_) {
            chunk_ = other.chunk_;
            used_ = other.used_;
            capacity_ = other.capacity_;
        } else {
            Chunk* oldest = other.chunk_;
            while (oldest->prev) oldest = oldest->prev;
            oldest->prev = chunk_->prev;
            chunk_->prev = other.chunk_;
        }
        reserved_ += other.reserved_;
        other.chunk_ = nullptr;
        other.used_ = other.capacity_ = other.reserved_ = 0;
    }

    void FreeAll() {
        while (chunk_) {
            Chunk* prev = chunk_->prev;
            VqFree(chunk_);
            chunk_ = prev;
        }
        used_ = capacity_ = reserved_ = 0;
    }

private:
    struct alignas(std::max_align_t) Chunk {
        Chunk* prev;
    };
    // Chunks start small and double up to a size that wastes little, so an
    // arena that holds a record or two (a sprite's timeline) costs what it
    // holds, and a large one still makes few allocations. An arena past
    // some megabytes goes on in chunks of a large page (VqMallocLarge),
    // whose slack is then an eighth of what it holds at most.
    static constexpr size_t kFirstChunkBytes = 256;
    static constexpr size_t kLargestSmallChunkBytes = 64 * 1024;
    static constexpr size_t kLargeChunkBytes = kVqLargePageBytes - sizeof(Chunk);
    static constexpr size_t kLargeChunksFromBytes = 8 * kVqLargePageBytes;

    bool NewChunk(size_t atLeast) {
        size_t size = chunk_ ? capacity_ * 2 : kFirstChunkBytes;
        if (size > kLargestSmallChunkBytes) size = kLargestSmallChunkBytes;
        if (reserved_ >= largeChunksFrom_) size = kLargeChunkBytes;
        if (size < atLeast) size = atLeast;
        auto* c = static_cast<Chunk*>(size == kLargeChunkBytes ? VqMallocLarge(kVqLargePageBytes)
                                                               : VqMalloc(sizeof(Chunk) + size));
        if (!c) return false;
        c->prev = chunk_;
        chunk_ = c;
        used_ = 0;
        capacity_ = size;
        reserved_ += size;
        return true;
    }

    Chunk* chunk_ = nullptr;
    size_t used_ = 0;
    size_t capacity_ = 0;
    size_t reserved_ = 0;
    size_t largeChunksFrom_ = kLargeChunksFromBytes;
};
