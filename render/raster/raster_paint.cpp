// Fill paints. Gradients take their colours from the ramp the shared
// gradient code builds (the same one the OpenGL backend uploads), through
// the colour transform entry by entry, handed to cairo as the few stops
// that trace it; bitmaps become premultiplied ARGB32 surfaces once and are
// drawn under the inverse of their matrix, repeated or clamped.
#include "render/raster/raster_paint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "graphics/gradient.h"
#include "graphics/image.h"
#include "render/draw_math.h"
#include "render/raster/raster_state.h"
#include "swf/bitmap.h"
#include "swf/dictionary.h"
#include "swf/gradient_binding.h"
#include "swf/shape.h"

namespace {

void SetColor(cairo_t* cr, VqColor c) {
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

VqColor Through(const VqCxform* cxform, VqColor c) { return cxform ? VqTransformColor(*cxform, c) : c; }

// A matrix in double precision, with its inverse.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;  // x' = a x + c y + tx, y' = b x + d y + ty

    static Affine Of(const VqMatrix& m) {
        return {m.scaleX, m.rotateSkew0, m.rotateSkew1, m.scaleY, m.translateX, m.translateY};
    }
    // This after other: other's output is this one's input.
    Affine After(const Affine& o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    // False for a matrix that squeezes the plane onto a line or a point (or
    // is not finite): there is then no inverse to draw with.
    bool Invert(Affine& out) const {
        const double det = a * d - b * c;
        if (!std::isfinite(det) || !std::isfinite(tx) || !std::isfinite(ty) || std::fabs(det) < 1e-14)
            return false;
        out.a = d / det, out.b = -b / det, out.c = -c / det, out.d = a / det;
        out.tx = -(out.a * tx + out.c * ty);
        out.ty = -(out.b * tx + out.d * ty);
        return std::isfinite(out.a) && std::isfinite(out.b) && std::isfinite(out.c) && std::isfinite(out.d) &&
               std::isfinite(out.tx) && std::isfinite(out.ty);
    }
    void Map(double x, double y, double& ox, double& oy) const {
        ox = a * x + c * y + tx;
        oy = b * x + d * y + ty;
    }
    cairo_matrix_t Cairo() const {
        cairo_matrix_t m;
        cairo_matrix_init(&m, a, b, c, d, tx, ty);
        return m;
    }
};

// pixman keeps pattern matrices in 16.16 fixed point: the terms that scale
// stay below this, and the pattern's point in the middle of a fill (whose
// whole part cairo hands over as an offset) within kPatternReach of its
// origin. Fills beyond either are drawn in one colour.
constexpr double kPatternScaleLimit = 16384;
constexpr double kPatternReach = 30000;

// ---------------------------------------------------------------------------
// Gradients

// The gradient's ramp, 256 straight RGBA entries through the transform.
bool MakeRamp(const VqGradTexStops& stops, const VqCxform* cxform, VqRasterRamp& ramp) {
    VqImage* image = VqMakeLinearGradientImage(stops);
    if (!image) return false;
    const int32_t bytes = image->BytesPerPixel();
    const uint8_t* row = image->Row(0);
    for (int k = 0; k < 256; ++k) {
        const uint8_t* p = row + k * bytes;
        VqColor c{p[0], p[1], p[2], bytes == 4 ? p[3] : uint8_t(255)};
        c = Through(cxform, c);
        ramp.rgba[k][0] = c.red, ramp.rgba[k][1] = c.green, ramp.rgba[k][2] = c.blue, ramp.rgba[k][3] = c.alpha;
    }
    delete image;
    return true;
}

// The ramp as stops: from each stop the next is put as far along as a
// straight line to it passes within one unit of every entry between, on
// every channel. The slopes such a line may have narrow entry by entry, so
// one pass finds them.
void FindRampStops(VqRasterRamp& ramp) {
    int from = 0;
    ramp.stopCount = 0;
    ramp.stopAt[ramp.stopCount++] = 0;
    double low[4], high[4];
    auto reset = [&] {
        for (int c = 0; c < 4; ++c) low[c] = -1e9, high[c] = 1e9;
    };
    reset();
    for (int k = from + 1; k < 256; ++k) {
        const double run = k - from;
        bool fits = true;
        for (int c = 0; c < 4 && fits; ++c) {
            const double slope = (ramp.rgba[k][c] - ramp.rgba[from][c]) / run;
            fits = slope >= low[c] && slope <= high[c];
        }
        if (!fits) {
            from = k - 1;
            ramp.stopAt[ramp.stopCount++] = uint8_t(from);
            reset();
        }
        const double span = k - from;
        for (int c = 0; c < 4; ++c) {
            const double rise = ramp.rgba[k][c] - ramp.rgba[from][c];
            low[c] = std::max(low[c], (rise - 1) / span);
            high[c] = std::min(high[c], (rise + 1) / span);
        }
    }
    if (from != 255) ramp.stopAt[ramp.stopCount++] = 255;
}

void AddRampStops(cairo_pattern_t* p, const VqRasterRamp& ramp) {
    for (int32_t i = 0; i < ramp.stopCount; ++i) {
        const int k = ramp.stopAt[i];
        const uint8_t* c = ramp.rgba[k];
        cairo_pattern_add_color_stop_rgba(p, k / 255.0, c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, c[3] / 255.0);
    }
}

// The ramp of the fill's gradient through the transform, from the cache or
// made and kept there; null when it cannot be made. Fills share the texture
// of the first gradient that looked the same, and draw its colours, as the
// OpenGL backend does.
const VqRasterRamp* RampFor(VqRasterState& state, const VqFillStyle& fill, const VqCxform* cxform) {
    const auto* texture = static_cast<const VqGradTex*>(fill.gradient.texture);
    const VqGradTexStops stops = texture ? texture->stops : VqGradientStops(fill.gradient);
    if (stops.count < 1) return nullptr;
    for (int32_t i = 0; i < state.rampCount; ++i) {
        const VqRasterRamp& r = state.ramps[i];
        if (r.transformed == (cxform != nullptr) && (!cxform || r.cxform == *cxform) &&
            std::memcmp(&r.stops, &stops, sizeof stops) == 0)
            return &r;
    }
    int32_t slot = state.rampCount;
    if (slot < VqRasterState::kRampCacheSize) {
        ++state.rampCount;
    } else {
        slot = state.nextRamp;
        state.nextRamp = (state.nextRamp + 1) % VqRasterState::kRampCacheSize;
    }
    VqRasterRamp& r = state.ramps[slot];
    r.stops = stops;
    r.transformed = cxform != nullptr;
    r.cxform = cxform ? *cxform : VqCxform();
    if (!MakeRamp(stops, cxform, r)) {
        // Nothing half-made stays findable.
        r.stops = VqGradTexStops();
        return nullptr;
    }
    FindRampStops(r);
    return &r;
}

VqRasterPaint GradientSource(VqRasterState& state, const VqFillStyle& fill, const VqMatrix& matrix,
                             const VqCxform* cxform, double centreX, double centreY) {
    cairo_t* cr = state.cr;
    const VqRasterRamp* found = RampFor(state, fill, cxform);
    if (!found) return {};
    const VqRasterRamp& ramp = *found;
    // The gradient square runs from -16384 to 16384 in its own space.
    const Affine toWindow = Affine::Of(matrix).After(Affine::Of(fill.matrix));
    Affine toGradient;
    if (!toWindow.Invert(toGradient)) {
        // Squeezed to a line, the square leaves every point of the plane
        // far outside it, where the ramp's end colour lies.
        const uint8_t* c = ramp.rgba[255];
        SetColor(cr, VqColor{c[0], c[1], c[2], c[3]});
        return {true, 1};
    }
    // pixman keeps pattern matrices in 16.16 fixed point: the gradient is
    // laid out with a half side of about its size in window pixels, so that
    // the matrix's terms stay near 1 and its offsets near window distances.
    const double half = std::clamp(16384 * std::sqrt(std::fabs(toWindow.a * toWindow.d - toWindow.b * toWindow.c)),
                                   1e-3, 1e6);
    Affine units;
    units.a = units.d = half / 16384;
    toGradient = units.After(toGradient);
    double cx, cy;
    toGradient.Map(centreX, centreY, cx, cy);
    if (!(std::fabs(cx) < kPatternReach && std::fabs(cy) < kPatternReach)) {
        // The square lies too far away for pixman's offsets: the colour in
        // the middle of the fill is the fill's.
        const double t = fill.type == kFillLinearGradient ? cx / (2 * half) + 0.5 : std::hypot(cx, cy) / half;
        const uint8_t* c = ramp.rgba[int(std::clamp(t, 0.0, 1.0) * 255)];
        SetColor(cr, VqColor{c[0], c[1], c[2], c[3]});
        return {true, 1};
    }
    // A focal radial gradient runs from its focal point, on the x axis,
    // out to the circle.
    const double focal = std::clamp(double(fill.gradient.focal), -0.998, 0.998) * half;
    cairo_pattern_t* p = fill.type == kFillLinearGradient ? cairo_pattern_create_linear(-half, 0, half, 0)
                                                          : cairo_pattern_create_radial(focal, 0, 0, 0, 0, half);
    AddRampStops(p, ramp);
    const cairo_matrix_t m = toGradient.Cairo();
    cairo_pattern_set_matrix(p, &m);
    const uint8_t spread = fill.gradient.spread;
    cairo_pattern_set_extend(p, spread == kSpreadReflect  ? CAIRO_EXTEND_REFLECT
                                : spread == kSpreadRepeat ? CAIRO_EXTEND_REPEAT
                                                          : CAIRO_EXTEND_PAD);
    const bool ok = cairo_pattern_status(p) == CAIRO_STATUS_SUCCESS;
    if (ok) cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
    return {ok, 1};
}

// ---------------------------------------------------------------------------
// Bitmaps

uint32_t Premultiplied(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    return a << 24 | ((r * a + 127) / 255) << 16 | ((g * a + 127) / 255) << 8 | ((b * a + 127) / 255);
}

// A premultiplied pixel; colours already multiplied are kept within alpha.
uint32_t Pixel(uint32_t r, uint32_t g, uint32_t b, uint32_t a, bool premultiplied) {
    if (!premultiplied) return Premultiplied(r, g, b, a);
    return a << 24 | std::min(r, a) << 16 | std::min(g, a) << 8 | std::min(b, a);
}

// The picture as an ARGB32 surface of width by height pixels; null for a
// picture without pixels or one too large, or when memory runs out. A
// stored picture that was enlarged to other sides by repeating pixels
// gives its decoded pixels back exactly: the first copy of each source
// column (and row) is taken. One that was reduced is kept at its sides.
// Pictures stored with alpha hold colours already multiplied by it; those
// without alpha are opaque.
cairo_surface_t* SurfaceOf(const VqImage& image, int32_t width, int32_t height, bool hasAlpha) {
    const int32_t iw = image.width, ih = image.height;
    const int32_t bytes = image.BytesPerPixel();
    if (!image.pixels || iw < 1 || ih < 1 || int64_t(iw) * ih > kMaxImagePixels) return nullptr;
    if (image.format == kImagePalette ? !image.palette : bytes < 1) return nullptr;
    const int32_t step = image.format == kImagePalette ? 1 : bytes;
    if (image.stride < int64_t(iw) * step) return nullptr;
    const bool enlarged = width >= 1 && height >= 1 && width <= iw && height <= ih;
    const int32_t w = enlarged ? width : iw, h = enlarged ? height : ih;
    // Stored column j repeats decoded column j * w / iw: decoded column i
    // first appears at ceil(i * iw / w).
    auto stored = [](int32_t i, int32_t n, int32_t total) {
        return int32_t((int64_t(i) * total + n - 1) / n);
    };
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    cairo_surface_flush(s);
    uint8_t* data = cairo_image_surface_get_data(s);
    const int32_t stride = cairo_image_surface_get_stride(s);
    const int32_t format = image.format;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = image.Row(stored(y, h, ih));
        auto* out = reinterpret_cast<uint32_t*>(data + int64_t(y) * stride);
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* p = row + int64_t(stored(x, w, iw)) * step;
            uint32_t r, g, b, a = 255;
            switch (format) {
                case kImageRgb: r = p[0], g = p[1], b = p[2]; break;
                case kImageRgba: r = p[0], g = p[1], b = p[2], a = p[3]; break;
                case kImageLuminance: r = g = b = p[0]; break;
                case kImageLuminanceAlpha: r = g = b = p[0], a = p[1]; break;
                case kImageAlpha: r = g = b = a = p[0]; break;  // white, by coverage
                default: {
                    const uint8_t* e = image.palette + 4 * (p[0] < image.paletteCount ? p[0] : 0);
                    r = e[0], g = e[1], b = e[2], a = e[3];
                }
            }
            if (!hasAlpha) a = 255;
            out[x] = Pixel(r, g, b, a, hasAlpha);
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

// The copy of a surface under a colour transform, applied to straight
// colours as it is everywhere else.
cairo_surface_t* Transformed(cairo_surface_t* source, const VqCxform& cxform) {
    const int32_t w = cairo_image_surface_get_width(source), h = cairo_image_surface_get_height(source);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    cairo_surface_flush(s);
    const uint8_t* in = cairo_image_surface_get_data(source);
    uint8_t* out = cairo_image_surface_get_data(s);
    const int32_t inStride = cairo_image_surface_get_stride(source), outStride = cairo_image_surface_get_stride(s);
    for (int32_t y = 0; y < h; ++y) {
        const auto* p = reinterpret_cast<const uint32_t*>(in + int64_t(y) * inStride);
        auto* q = reinterpret_cast<uint32_t*>(out + int64_t(y) * outStride);
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t v = p[x], a = v >> 24;
            if (!a) {  // a fully transparent pixel stays so, whatever alpha is added
                q[x] = 0;
                continue;
            }
            VqColor c{0, 0, 0, uint8_t(a)};
            if (a) {
                c.red = uint8_t(std::min<uint32_t>(255, (((v >> 16) & 255) * 255 + a / 2) / a));
                c.green = uint8_t(std::min<uint32_t>(255, (((v >> 8) & 255) * 255 + a / 2) / a));
                c.blue = uint8_t(std::min<uint32_t>(255, ((v & 255) * 255 + a / 2) / a));
            }
            c = VqTransformColor(cxform, c);
            q[x] = Premultiplied(c.red, c.green, c.blue, c.alpha);
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

// The cache entry of a bitmap, made when it is first drawn; null when its
// picture is gone (handed to another drawer) or cannot be converted.
int32_t CacheIndex(VqTArray<VqRasterBitmap>& cache, const void* bitmap) {
    const VqRasterBitmap* at = std::lower_bound(cache.begin(), cache.end(), bitmap,
                                                [](const VqRasterBitmap& e, const void* b) {
                                                    return std::less<const void*>()(e.bitmap, b);
                                                });
    return int32_t(at - cache.begin());
}

VqRasterBitmap* CachedBitmap(VqRasterState& state, const VqBitmap& bitmap) {
    VqTArray<VqRasterBitmap>& cache = state.bitmaps;
    const int32_t index = CacheIndex(cache, &bitmap);
    VqRasterBitmap* at = cache.begin() + index;
    if (index < cache.Count() && at->bitmap == &bitmap) {
        // A picture replaced since is converted again; one handed over is
        // still drawn from the surface.
        if (!bitmap.image || bitmap.image == at->image) return at;
        cairo_surface_destroy(at->surface);
        if (at->transformed) cairo_surface_destroy(at->transformed);
        cache.RemoveAt(index);
    }
    if (!bitmap.image) return nullptr;
    // Never more than the stored picture's pixels.
    const int64_t bytes = int64_t(bitmap.image->width) * bitmap.image->height * 4;
    if (bytes > VqRasterState::kMaxBitmapBytes) return nullptr;
    if (state.bitmapBytes + bytes > VqRasterState::kMaxBitmapBytes) state.ClearBitmaps();
    cairo_surface_t* surface = SurfaceOf(*bitmap.image, bitmap.width, bitmap.height, bitmap.hasAlpha);
    if (!surface) return nullptr;
    VqRasterBitmap entry{&bitmap, bitmap.image, surface, VqCxform(), nullptr};
    // Where the new entry goes now that the cache may have been cleared.
    const int32_t i = CacheIndex(cache, &bitmap);
    const int32_t n = cache.Count();
    if (!cache.SetCount(n + 1)) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    std::memmove(static_cast<void*>(cache.Data() + i + 1), cache.Data() + i, size_t(n - i) * sizeof(VqRasterBitmap));
    cache[i] = entry;
    state.bitmapBytes += bytes;
    return &cache[i];
}

VqRasterPaint BitmapSource(VqRasterState& state, const VqFillStyle& fill, const VqMatrix& matrix,
                           const VqCxform* cxform, const VqDictionary* dictionary) {
    cairo_t* cr = state.cr;
    const VqChar* c = dictionary ? dictionary->GetChar(fill.bitmapId) : nullptr;
    if (!c || c->kind != kCharBitmap) {
        // A fill naming no bitmap is drawn opaque white.
        cairo_set_source_rgb(cr, 1, 1, 1);
        return {true, 1};
    }
    const auto& bitmap = static_cast<const VqBitmap&>(*c);
    if (bitmap.width < 1 || bitmap.height < 1) return {};
    VqRasterBitmap* entry = CachedBitmap(state, bitmap);
    if (!entry) return {};

    // Window pixels to the picture's pixels: the inverse of the shape's and
    // the fill's matrices, then the decoded size onto the surface's (a
    // reduced picture keeps its smaller sides).
    Affine toPicture;
    if (!Affine::Of(matrix).After(Affine::Of(fill.matrix)).Invert(toPicture)) return {};
    Affine stretch;
    stretch.a = double(cairo_image_surface_get_width(entry->surface)) / bitmap.width;
    stretch.d = double(cairo_image_surface_get_height(entry->surface)) / bitmap.height;
    toPicture = stretch.After(toPicture);
    const bool repeat = VqIsRepeatingBitmapFill(fill.type);
    const double pw = cairo_image_surface_get_width(entry->surface), ph = cairo_image_surface_get_height(entry->surface);
    double cx, cy;
    toPicture.Map(state.fillCentreX, state.fillCentreY, cx, cy);
    if (repeat) {
        // Whole pictures of shift change nothing that repeats: the middle
        // of the fill is brought into the first picture.
        const double sx = std::floor(cx / pw) * pw, sy = std::floor(cy / ph) * ph;
        toPicture.tx -= sx, toPicture.ty -= sy;
        cx -= sx, cy -= sy;
    }
    const bool representable = std::fabs(toPicture.a) < kPatternScaleLimit && std::fabs(toPicture.b) < kPatternScaleLimit &&
                               std::fabs(toPicture.c) < kPatternScaleLimit && std::fabs(toPicture.d) < kPatternScaleLimit &&
                               std::fabs(cx) < kPatternReach && std::fabs(cy) < kPatternReach;
    if (!representable) {
        // A picture squeezed far below a pixel, or a clamped one far away:
        // the pixel nearest the middle of the fill stands for it.
        const int32_t x = int32_t(std::clamp(cx, 0.0, pw - 1)), y = int32_t(std::clamp(cy, 0.0, ph - 1));
        const uint32_t v = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(entry->surface) +
                                                             int64_t(y) * cairo_image_surface_get_stride(entry->surface))[x];
        const uint32_t a = v >> 24;
        if (!a) {
            cairo_set_source_rgba(cr, 0, 0, 0, 0);
            return {true, 1};
        }
        auto straight = [a](uint32_t c) { return uint8_t(std::min<uint32_t>(255, (c * 255 + a / 2) / a)); };
        SetColor(cr, Through(cxform, VqColor{straight((v >> 16) & 255), straight((v >> 8) & 255), straight(v & 255),
                                             uint8_t(a)}));
        return {true, 1};
    }

    VqRasterPaint paint{true, 1};
    cairo_surface_t* surface = entry->surface;
    if (cxform) {
        const bool onlyAlpha = cxform->multRed == 256 && cxform->multGreen == 256 && cxform->multBlue == 256 &&
                               !cxform->addRed && !cxform->addGreen && !cxform->addBlue && !cxform->addAlpha;
        if (onlyAlpha) {
            paint.alpha = std::clamp(cxform->multAlpha / 256.0, 0.0, 1.0);
        } else {
            if (!entry->transformed || entry->cxform != *cxform) {
                if (entry->transformed) cairo_surface_destroy(entry->transformed);
                entry->transformed = Transformed(entry->surface, *cxform);
                entry->cxform = *cxform;
            }
            if (!entry->transformed) return {};
            surface = entry->transformed;
        }
    }
    cairo_pattern_t* p = cairo_pattern_create_for_surface(surface);
    const cairo_matrix_t m = toPicture.Cairo();
    cairo_pattern_set_matrix(p, &m);
    cairo_pattern_set_extend(p, repeat ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(p, state.smoothBitmaps && fill.smoothed ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    const bool ok = cairo_pattern_status(p) == CAIRO_STATUS_SUCCESS;
    if (ok) cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
    paint.draws = ok;
    return paint;
}

}  // namespace

VqRasterPaint VqSetFillSource(VqRasterState& state, const VqFillStyle& fill, const VqMatrix& matrix,
                              const VqCxform* cxform, const VqDictionary* dictionary) {
    switch (fill.type) {
        case kFillSolid:
            SetColor(state.cr, Through(cxform, fill.color));
            return {true, 1};
        case kFillLinearGradient:
        case kFillRadialGradient:
            return GradientSource(state, fill, matrix, cxform, state.fillCentreX, state.fillCentreY);
        case kFillRepeatingBitmap:
        case kFillClippedBitmap:
        case kFillRepeatingBitmapNearest:
        case kFillClippedBitmapNearest:
            return BitmapSource(state, fill, matrix, cxform, dictionary);
        default:
            return {};
    }
}
