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
    return a.linearRgb == b.linearRgb && a.focal == b.focal;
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

// sRGB levels to linear light and back (the sRGB curve), by table.
struct LinearLight {
    float toLinear[256];
    LinearLight() {
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            toLinear[i] = float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
    }
    static uint8_t ToSrgb(double v) {
        v = std::clamp(v, 0.0, 1.0);
        const double c = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
        return uint8_t(std::lround(c * 255));
    }
};

// One colour between two stops, truncating as the ramp rules ask; in
// linear light the colour channels mix after the sRGB curve is undone
// (alpha mixes as it is).
void Mix(const uint8_t a[4], const uint8_t b[4], int32_t wa, int32_t wb, int32_t span, uint8_t* out,
         int channels, bool linearRgb) {
    static const LinearLight light;
    for (int c = 0; c < channels; ++c) {
        if (linearRgb && c < 3) {
            out[c] = LinearLight::ToSrgb((light.toLinear[a[c]] * double(wa) + light.toLinear[b[c]] * double(wb)) / span);
        } else {
            out[c] = uint8_t((a[c] * wa + b[c] * wb) / span);
        }
    }
}

void Put(const uint8_t rgba[4], uint8_t* out, int channels) { std::memcpy(out, rgba, size_t(channels)); }

// Fills a ramp of n entries; ratios are scaled by `scale` and a pair of
// stops spans [scale*r0, scale*r1 + extra]. Stops are laid out as the
// reference lays them: a segment ends at the first later stop whose ratio
// is higher, so a stop whose ratio falls below the one before it is left
// out, and a stop on the ratio before it sits one step past it (at most at
// 255), a sharp step into its colour. Past the last segment lies the last
// stop's colour, from one step past it when that stop was left out (so a
// gradient of 127 red then 0 green is red to the middle, then green).
void FillRamp(const VqGradTexStops& stops, uint8_t* ramp, int32_t n, int channels, int32_t scale,
              int32_t extra) {
    VqGradTexStops s = stops;
    s.count = 1;
    for (int i = 1; i < stops.count; ++i) {
        const uint8_t before = s.ratios[s.count - 1];
        if (stops.ratios[i] < before) continue;
        std::memcpy(s.rgba[s.count], stops.rgba[i], 4);
        s.ratios[s.count++] = stops.ratios[i] > before ? stops.ratios[i] : uint8_t(std::min(before + 1, 255));
    }
    const int final = stops.count - 1;
    if (final > 0 && stops.ratios[final] < s.ratios[s.count - 1]) {
        std::memcpy(s.rgba[s.count], stops.rgba[final], 4);
        s.ratios[s.count] = uint8_t(std::min(s.ratios[s.count - 1] + 1, 255));
        ++s.count;
    }
    const int last = s.count - 1;
    for (int32_t k = 0; k < scale * s.ratios[0] && k < n; ++k) Put(s.rgba[0], ramp + k * channels, channels);
    if (s.ratios[last] != 255)
        for (int32_t k = scale * s.ratios[last]; k < n; ++k) Put(s.rgba[last], ramp + k * channels, channels);
    for (int i = 0; i < last; ++i) {
        int32_t a = scale * s.ratios[i];
        int32_t b = scale * s.ratios[i + 1] + extra;
        if (b <= a) continue;
        for (int32_t k = a; k <= b && k < n; ++k)
            Mix(s.rgba[i], s.rgba[i + 1], b - k, k - a, b - a, ramp + k * channels, channels, s.linearRgb);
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
    if (s.focal) {
        // With a focal point F on the x axis, a point p takes the ratio of
        // its distance from F to the distance from F, through p, to the
        // circle. The picture is symmetric about the x axis only.
        const double fx = s.focal / 256.0;
        for (int32_t f = 0; f < size; ++f) {
            uint8_t* row = image->Row(f);
            for (int32_t j = 0; j < size; ++j) {
                const double px = (j + 0.5 - h) / h - fx, py = (f + 0.5 - h) / h;
                const double d = std::sqrt(px * px + py * py);
                double t = 1;
                if (d > 1e-9) {
                    const double along = fx * px / d;  // F along the direction from F to p
                    const double reach = -along + std::sqrt(std::max(0.0, along * along - fx * fx + 1));
                    t = reach > 1e-9 ? d / reach : 1;
                } else {
                    t = 0;
                }
                const int32_t index = std::clamp(int32_t(t * 511), 0, 511);
                Put(ramp + index * channels, row + j * channels, channels);
            }
        }
        return image;
    }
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
