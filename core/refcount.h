// Shared engine objects carry a count that starts at 0: each holder adds one,
// and the release that brings it to 0 or below deletes the object.
#pragma once
#include <cstdint>

class VqRefCounted {
public:
    VqRefCounted() = default;
    VqRefCounted(const VqRefCounted&) = delete;
    VqRefCounted& operator=(const VqRefCounted&) = delete;
    virtual ~VqRefCounted() = default;

    void AddRef() { ++refCount; }
    // Deletes the object when the count drops to 0 or below.
    void Release() {
        if (--refCount <= 0) delete this;
    }

    int32_t refCount = 0;
};

template <typename T>
inline void VqReleaseRef(T*& object) {
    if (object) object->Release();
    object = nullptr;
}
