#include "graphics/gradient.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "graphics/image.h"

VqGradTex::~VqGradTex() {
    if (owner) owner->Forget(this);
    if (textureName && onDelete) onDelete(textureName, deleteUser);
}

VqImage* VqGradTex::MakeImage(int32_t name, VqTextureDeleteFn deleteFn, void* user) {
    textureName = name;
    onDelete = deleteFn;
    deleteUser = user;
    return linear ? VqMakeLinearGradientImage(stops) : VqMakeRadialGradientImage(stops, RadialSize());
}

VqGradTexList::~VqGradTexList() {
    // Textures may outlive the list (fills still hold them): they forget it
    // first, so a release below never reaches back into the list.
    for (VqGradTex* t : textures_) t->owner = nullptr;
    if (hold_)
        for (VqGradTex* t : textures_) t->Release();
}

namespace {

bool SameStops(const VqGradTexStops& a, const VqGradTexStops& b) {
    if (a.count != b.count) return false;
    for (int i = 0; i < a.count; ++i) {
        for (int c = 0; c < 4; ++c)
            if ((a.rgba[i][c] & 0xF8) != (b.rgba[i][c] & 0xF8)) return false;
        if (a.ratios[i] != b.ratios[i]) return false;
    }
    return true;
}

}  // namespace

VqGradTex* VqGradTexList::Find(const VqGradTexStops& stops, bool linear) {
    for (VqGradTex* t : textures_) {
        if (t->linear == linear && SameStops(t->stops, stops)) {
            t->AddRef();
            return t;
        }
    }
    auto* t = new (std::nothrow) VqGradTex(this, stops, linear);
    if (!t) return nullptr;
    if (!textures_.Add(t)) {
        t->owner = nullptr;
        delete t;
        return nullptr;
    }
    t->AddRef();
    if (hold_) t->AddRef();
    return t;
}

void VqGradTexList::Forget(VqGradTex* texture) {
    for (int32_t i = 0; i < textures_.Count(); ++i) {
        if (textures_[i] == texture) {
            textures_.RemoveAt(i);
            return;
        }
    }
}

namespace {

// One colour between two stops, truncating as the ramp rules ask.
void Mix(const uint8_t a[4], const uint8_t b[4], int32_t wa, int32_t wb, int32_t span, uint8_t* out,
         int channels) {
    for (int c = 0; c < channels; ++c) out[c] = uint8_t((a[c] * wa + b[c] * wb) / span);
}

void Put(const uint8_t rgba[4], uint8_t* out, int channels) { std::memcpy(out, rgba, size_t(channels)); }

// Fills a ramp of n entries; ratios are scaled by `scale` and a pair of
// stops spans [scale*r0, scale*r1 + extra]. A ratio that does not rise
// above the one before it is moved just past it (at most to 255), so that
// stops out of order or on one ratio still make a sharp step into the
// later colour, as movies authored for the reference player expect.
void FillRamp(const VqGradTexStops& stops, uint8_t* ramp, int32_t n, int channels, int32_t scale,
              int32_t extra) {
    VqGradTexStops s = stops;
    for (int i = 1; i < s.count; ++i)
        if (s.ratios[i] <= s.ratios[i - 1]) s.ratios[i] = uint8_t(std::min(s.ratios[i - 1] + 1, 255));
    const int last = s.count - 1;
    for (int32_t k = 0; k < scale * s.ratios[0] && k < n; ++k) Put(s.rgba[0], ramp + k * channels, channels);
    if (s.ratios[last] != 255)
        for (int32_t k = scale * s.ratios[last]; k < n; ++k) Put(s.rgba[last], ramp + k * channels, channels);
    for (int i = 0; i < last; ++i) {
        int32_t a = scale * s.ratios[i];
        int32_t b = scale * s.ratios[i + 1] + extra;
        if (b <= a) continue;
        for (int32_t k = a; k <= b && k < n; ++k)
            Mix(s.rgba[i], s.rgba[i + 1], b - k, k - a, b - a, ramp + k * channels, channels);
    }
}

VqImage* NewGradientImage(const VqGradTexStops& s, int32_t width, int32_t height) {
    auto* image = new (std::nothrow) VqImage;
    if (!image) return nullptr;
    if (!image->Allocate(width, height, s.opaque ? kImageRgb : kImageRgba)) {
        delete image;
        return nullptr;
    }
    // Entries that no rule writes (only with decreasing ratios) read as zero.
    for (int32_t y = 0; y < height; ++y) std::memset(image->Row(y), 0, size_t(image->stride));
    return image;
}

}  // namespace

VqImage* VqMakeLinearGradientImage(const VqGradTexStops& s) {
    if (s.count < 1) return nullptr;
    VqImage* image = NewGradientImage(s, 256, 1);
    if (image) FillRamp(s, image->Row(0), 256, s.opaque ? 3 : 4, 1, 0);
    return image;
}

VqImage* VqMakeRadialGradientImage(const VqGradTexStops& s, int32_t size) {
    if (s.count < 1 || size < 2) return nullptr;
    const int channels = s.opaque ? 3 : 4;
    uint8_t ramp[512 * 4] = {};
    FillRamp(s, ramp, 512, channels, 2, 1);
    VqImage* image = NewGradientImage(s, size, size);
    if (!image) return nullptr;
    const int32_t h = size / 2;
    const float scale = 512.0f / float(h);
    for (int32_t f = 0; f < h; ++f) {
        uint8_t* row = image->Row(f);
        for (int32_t j = 0; j < h; ++j) {
            float dx = float(h - j), dy = float(h - f);
            int32_t index = int32_t(std::sqrt(dx * dx + dy * dy) * scale);
            if (index > 511) index = 511;
            Put(ramp + index * channels, row + j * channels, channels);
            Put(ramp + index * channels, row + (size - 1 - j) * channels, channels);
        }
        std::memcpy(image->Row(size - 1 - f), row, size_t(size) * size_t(channels));
    }
    return image;
}
