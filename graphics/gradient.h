// Gradient textures: each gradient fill is drawn as a small image, a 256 by
// 1 ramp (linear) or a square of the whole circle (radial). Gradients that
// look the same share one texture through the movie's cache.
#pragma once
#include <cstdint>

#include "core/array.h"
#include "core/refcount.h"

class VqImage;
class VqGradTexList;

constexpr int kGradTexMaxStops = 15;

// The stops of a gradient as the cache compares them.
struct VqGradTexStops {
    uint8_t count = 0;                    // 1 .. kGradTexMaxStops
    uint8_t rgba[kGradTexMaxStops][4] = {};
    uint8_t ratios[kGradTexMaxStops] = {};
    bool opaque = true;                   // every used colour has alpha 255
    // SWF 8: colours mixed in linear light, and a radial gradient's focal
    // point in 1/256 of the radius along its x axis (-256 to 256).
    bool linearRgb = false;
    int16_t focal = 0;
};

// Called with a texture name once no fill uses the texture any more.
using VqTextureDeleteFn = void (*)(int32_t name, void* user);

class VqGradTex : public VqRefCounted {
public:
    VqGradTex(VqGradTexList* owner, const VqGradTexStops& stops, bool linear)
        : owner(owner), stops(stops), linear(linear) {}
    ~VqGradTex() override;

    // Records the texture name and how to delete it, and makes the image to
    // upload (the caller frees it); null when memory runs out.
    VqImage* MakeImage(int32_t textureName, VqTextureDeleteFn onDelete, void* user);
    // The square size of a radial image: 64 for up to three stops, else 128.
    int32_t RadialSize() const { return stops.count < 4 ? 64 : 128; }

    VqGradTexList* owner;  // not owned; cleared when the list goes first
    int32_t textureName = 0;
    VqGradTexStops stops;
    bool linear;
    VqTextureDeleteFn onDelete = nullptr;
    void* deleteUser = nullptr;
};

class VqGradTexList {
public:
    explicit VqGradTexList(bool hold = false) : hold_(hold) {}
    VqGradTexList(const VqGradTexList&) = delete;
    VqGradTexList& operator=(const VqGradTexList&) = delete;
    virtual ~VqGradTexList();

    // A texture for these stops with one more reference for the caller:
    // the first cached one whose colours agree in their top five bits and
    // whose ratios are equal, else a new one. Null when memory runs out.
    VqGradTex* Find(const VqGradTexStops& stops, bool linear);
    void Forget(VqGradTex* texture);  // a dying texture leaves the list
    int32_t Count() const { return textures_.Count(); }

private:
    VqTArray<VqGradTex*> textures_;
    bool hold_;
};

// The image makers, exposed for tests: rows of 3 (opaque) or 4 bytes.
VqImage* VqMakeLinearGradientImage(const VqGradTexStops& stops);
VqImage* VqMakeRadialGradientImage(const VqGradTexStops& stops, int32_t size);
