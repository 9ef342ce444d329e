// VqTArray: a growable array of trivially relocatable elements. It never
// constructs or destroys elements; it moves them bytewise with its buffer.
#pragma once
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/memory.h"

template <typename T>
class VqTArray {
    static_assert(std::is_trivially_copyable_v<T> || std::is_pointer_v<T>,
                  "VqTArray elements are moved bytewise");

public:
    VqTArray() = default;
    VqTArray(const VqTArray&) = delete;
    VqTArray& operator=(const VqTArray&) = delete;
    virtual ~VqTArray() { VqFree(data_); }

    int32_t Count() const { return count_; }
    int32_t Capacity() const { return capacity_; }
    T* Data() { return data_; }
    const T* Data() const { return data_; }
    T& operator[](int32_t i) { return data_[i]; }
    const T& operator[](int32_t i) const { return data_[i]; }
    T* begin() { return data_; }
    T* end() { return data_ + count_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + count_; }

    // Grows to 8, then by half the capacity, or straight to n when that is
    // not enough. New elements are left uninitialised.
    bool SetCount(int32_t n) {
        if (n < 0) return false;
        if (n > capacity_) {
            int64_t grown = capacity_ == 0 ? 8 : int64_t(capacity_) + capacity_ / 2;
            if (grown < n) grown = n;
            if (grown > INT32_MAX / int64_t(sizeof(T))) return false;
            void* p = VqRealloc(data_, size_t(grown) * sizeof(T));
            if (!p) return false;
            data_ = static_cast<T*>(p);
            capacity_ = int32_t(grown);
        }
        count_ = n;
        return true;
    }

    bool Add(const T& element) {
        T copy = element;  // the element may live in this array's buffer
        if (!SetCount(count_ + 1)) return false;
        data_[count_ - 1] = copy;
        return true;
    }

    void Shrink(int32_t n) {
        if (n <= 0 || count_ == 0) {
            VqFree(data_);
            data_ = nullptr;
            count_ = capacity_ = 0;
            return;
        }
        if (n < count_) count_ = n;
        if (count_ < capacity_) {
            void* p = VqRealloc(data_, size_t(count_) * sizeof(T));
            if (p) {
                data_ = static_cast<T*>(p);
                capacity_ = count_;
            }
        }
    }

    bool Allocate(int32_t n) {
        VqFree(data_);
        data_ = nullptr;
        count_ = capacity_ = 0;
        if (n < 0) n = 0;
        if (n == 0) return true;
        if (n > INT32_MAX / int32_t(sizeof(T))) return false;
        void* p = VqMalloc(size_t(n) * sizeof(T));
        if (!p) return false;
        data_ = static_cast<T*>(p);
        count_ = capacity_ = n;
        return true;
    }

    // Pointer arrays only: the index is cut to 16 bits, null when out of range.
    T GetAt(int32_t index) const
        requires std::is_pointer_v<T>
    {
        uint16_t i = uint16_t(index);
        return i < count_ ? data_[i] : nullptr;
    }

    // Removes the element at index, keeping the order of the rest.
    void RemoveAt(int32_t index) {
        if (index < 0 || index >= count_) return;
        std::memmove(static_cast<void*>(data_ + index), data_ + index + 1,
                     size_t(count_ - index - 1) * sizeof(T));
        --count_;
    }

private:
    T* data_ = nullptr;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
};
