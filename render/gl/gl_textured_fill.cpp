// The textured-fill drawer of the OpenGL backend: gradient and bitmap fills
// drawn as textured geometry, with the colour transform's multipliers as a
// modulating colour and its add terms as a second, additive pass.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/gl.h"
#include "render/gl/gl_words.h"
#include "render/gl/gl_draw.h"
#include "graphics/gradient.h"
#include "graphics/image.h"
#include "swf/bitmap.h"
#include "swf/dictionary.h"
#include "swf/shape.h"

// Bitmaps and gradient textures keep the function that deletes their name
// and this queue as its owner. Each name handed out holds one reference; the
// backend holds another and lets go when it is destroyed, so a texture that
// dies after the backend finds the queue still there, with no one to tell.
struct VqTextureQueue {
    int32_t references = 1;
    VqGLDraw* draw = nullptr;

    void Release() {
        if (--references == 0) delete this;
    }
    static void Deleted(void* owner, uint32_t name) {
        auto* queue = static_cast<VqTextureQueue*>(owner);
        if (!queue) return;
        if (queue->draw) VqGLDraw::QueueTextureDelete(queue->draw, name);
        queue->Release();
    }
    static void GradientDeleted(int32_t name, void* user) { Deleted(user, uint32_t(name)); }
};

VqTextureQueue* VqGLDraw::TextureQueue() {
    if (!textureQueue_) {
        textureQueue_ = new (std::nothrow) VqTextureQueue;
        if (textureQueue_) textureQueue_->draw = this;
    }
    return textureQueue_;
}

void VqGLDraw::DetachTextureQueue() {
    if (!textureQueue_) return;
    textureQueue_->draw = nullptr;
    textureQueue_->Release();
    textureQueue_ = nullptr;
}

namespace {

GLenum UploadFormat(int32_t format) {
    switch (format) {
        case kImageRgb: return GL_RGB;
        case kImageRgba: return GL_RGBA;
        case kImageAlpha: return GL_ALPHA;
        case kImageLuminance: return GL_LUMINANCE;
        case kImageLuminanceAlpha: return GL_LUMINANCE_ALPHA;
        default: return 0;
    }
}

// Uploads the image to the bound texture and sets its sampling. Rows whose
// length is not a multiple of 4 bytes are read with an alignment of 1.
bool Upload(const VqImage& image, GLint minFilter, GLint magFilter, GLint wrapS, GLint wrapT) {
    const GLenum format = UploadFormat(image.format);
    if (!format || !image.pixels || image.width < 1 || image.height < 1) return false;
    const int64_t row = int64_t(image.width) * image.BytesPerPixel();
    const GLint alignment = image.stride % 4 == 0 ? 4 : 1;
    // The rows must lie where that alignment puts them.
    if (int64_t(image.stride) != (row + alignment - 1) / alignment * alignment) return false;
    gGL.PixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    gGL.TexImage2D(GL_TEXTURE_2D, 0, GLint(format), image.width, image.height, 0, format,
                   GL_UNSIGNED_BYTE, image.pixels);
    gGL.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapS);
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapT);
    return true;
}

GLint ClampMode() { return gGLTextureClampMode ? GLint(gGLTextureClampMode) : GLint(GL_CLAMP); }

uint8_t Channel(int32_t v) { return uint8_t(std::clamp(v, 0, 255)); }

}  // namespace

bool VqGLDraw::BindGradientTexture(const VqFillStyle& fill, bool& opaque) {
    auto* gradient = static_cast<VqGradTex*>(fill.gradient.texture);
    if (!gradient) return false;
    opaque = gradient->stops.opaque;  // what the shared texture was made from
    if (gradient->textureName) {
        gGL.BindTexture(GL_TEXTURE_2D, uint32_t(gradient->textureName));
        return true;
    }
    VqTextureQueue* queue = TextureQueue();
    const uint32_t name = queue ? NewTexture() : 0;
    if (!name) return false;
    ++queue->references;
    VqImage* image = gradient->MakeImage(int32_t(name), VqTextureQueue::GradientDeleted, queue);
    // A radial gradient's outer colour goes on past its square both ways.
    const GLint wrapT = gradient->linear ? GLint(GL_REPEAT) : ClampMode();
    const bool uploaded = image && Upload(*image, GL_NEAREST, GL_LINEAR, ClampMode(), wrapT);
    delete image;
    if (!uploaded) {
        // The name goes at once; the next draw tries again.
        gradient->textureName = 0;
        gradient->onDelete = nullptr;
        VqTextureQueue::Deleted(queue, name);
        return false;
    }
    ++stats.textureUploads;
    return true;
}

bool VqGLDraw::BindBitmapTexture(const VqFillStyle& fill, bool& found, bool& drawn, bool& opaque,
                                 bool& decalAllowed, float& width, float& height) {
    VqChar* c = dictionary ? dictionary->GetChar(fill.bitmapId) : nullptr;
    found = c && c->kind == kCharBitmap;
    drawn = true;
    if (!found) return true;
    auto* bitmap = static_cast<VqBitmap*>(c);
    opaque = !bitmap->hasAlpha;
    width = float(bitmap->width);
    height = float(bitmap->height);
    // GL_DECAL is defined for RGB and RGBA textures only, and a decoded
    // picture may have been compacted to luminance: bitmaps are modulated,
    // by opaque white when there is no transform, which shows the same.
    decalAllowed = false;
    // One bitmap may serve repeating and clipped fills: the wrap mode is
    // the fill's, set at every bind.
    const GLint wrap = fill.type == kFillRepeatingBitmap ? GLint(GL_REPEAT) : ClampMode();
    if (bitmap->textureName) {
        gGL.BindTexture(GL_TEXTURE_2D, bitmap->textureName);
        gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        return true;
    }
    if (!bitmap->image) {
        drawn = false;  // handed over before, and no name came back
        return true;
    }
    GLint maxSide = 0;
    gGL.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    if (!bitmap->PrepareTexture(maxSide > 0 ? maxSide : 64)) return false;
    VqTextureQueue* queue = TextureQueue();
    const uint32_t name = queue ? NewTexture() : 0;
    if (!name) return false;
    VqImage* image = bitmap->TakeImage(name, VqTextureQueue::Deleted, queue);
    if (!image) {
        QueueTextureDelete(this, name);
        drawn = false;
        return true;
    }
    ++queue->references;
    const bool uploaded = Upload(*image, GL_LINEAR, GL_LINEAR, wrap, wrap);
    delete image;
    if (!uploaded) return false;
    ++stats.textureUploads;
    return true;
}

bool VqGLDraw::DrawTexturedFill(uint32_t* vertices, uint32_t mode, int32_t count, const VqMatrix& matrix,
                                const VqCxform* cxform, const VqFillStyle& fill) {
    const bool gradient = fill.type == kFillLinearGradient || fill.type == kFillRadialGradient;
    bool opaque = true, decalAllowed = true;
    float width = 1, height = 1;
    if (gradient) {
        if (!BindGradientTexture(fill, opaque)) return fill.gradient.texture == nullptr;
    } else {
        bool found = false, drawn = true;
        if (!BindBitmapTexture(fill, found, drawn, opaque, decalAllowed, width, height)) return false;
        if (!drawn) return true;
        if (!found) {
            // A fill naming no bitmap is drawn opaque white.
            static const GLubyte kWhite[4] = {255, 255, 255, 255};
            gGL.Color4ubv(kWhite);
            gGL.InterleavedArrays(GL_V2F, 20, vertices + 2);
            gGL.DrawArrays(mode, 0, count);
            ++stats.texturedFills;
            return true;
        }
        if (!(width > 0) || !(height > 0)) return true;
    }

    // The modulating colour: the transform's multipliers, else opaque white.
    GLubyte color[4] = {255, 255, 255, 255};
    if (cxform) {
        color[0] = Channel(cxform->multRed);
        color[1] = Channel(cxform->multGreen);
        color[2] = Channel(cxform->multBlue);
        color[3] = Channel(cxform->multAlpha);
    }
    const bool blend = !opaque || color[3] < 255;
    const bool white = color[0] == 255 && color[1] == 255 && color[2] == 255 && color[3] == 255;
    const bool decal = white && opaque && decalAllowed;
    // Bitmaps with alpha hold colours already multiplied by it, as the file
    // stores them: they are blended as such, and the modulating colour is
    // premultiplied to match, so translucent pictures are not darkened twice.
    const bool premultiplied = !gradient && !opaque;
    if (premultiplied)
        for (int c = 0; c < 3; ++c) color[c] = GLubyte(color[c] * color[3] / 255);
    if (blend) {
        gGL.BlendFunc(premultiplied ? GL_ONE : GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gGL.Enable(GL_BLEND);
    }
    gGL.Color4ubv(color);
    gGL.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, decal ? GL_DECAL : GL_MODULATE);

    // Window pixels back to the fill's own space: the gradient square
    // -16384..16384 onto 0..1, or the bitmap's pixels onto 0..1.
    VqMatrix t = VqInvertMatrix(VqConcatMatrix(matrix, fill.matrix));
    if (gradient) {
        constexpr float k = 1.0f / 32768.0f;
        t.scaleX *= k, t.rotateSkew1 *= k, t.translateX = t.translateX * k + 0.5f;
        t.rotateSkew0 *= k, t.scaleY *= k, t.translateY = t.translateY * k + 0.5f;
    } else {
        t.scaleX /= width, t.rotateSkew1 /= width, t.translateX /= width;
        t.rotateSkew0 /= height, t.scaleY /= height, t.translateY /= height;
    }
    for (int32_t i = 0; i < count; ++i) {
        uint32_t* v = vertices + 5 * i;
        float s, u;
        VqTransformPoint(t, VqFloatOf(v[2]), VqFloatOf(v[3]), s, u);
        v[0] = VqWordOf(s);
        v[1] = VqWordOf(u);
        v[4] = VqWordOf(0.0f);
    }
    gGL.Enable(GL_TEXTURE_2D);
    gGL.InterleavedArrays(GL_T2F_V3F, 20, vertices);
    gGL.DrawArrays(mode, 0, count);
    gGL.Disable(GL_TEXTURE_2D);
    ++stats.texturedFills;
    stats.decalFills += decal;
    stats.blendedFills += blend;

    if (premultiplied) gGL.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // The add terms, alpha's included, as a second pass that adds colour.
    bool enabled = blend;
    if (cxform && (cxform->addRed || cxform->addGreen || cxform->addBlue || cxform->addAlpha)) {
        const GLubyte add[3] = {Channel(cxform->addRed), Channel(cxform->addGreen), Channel(cxform->addBlue)};
        if (!enabled) gGL.Enable(GL_BLEND);
        enabled = true;
        gGL.BlendFunc(GL_ONE, GL_ONE);
        gGL.Color3ubv(add);
        gGL.InterleavedArrays(GL_V2F, 20, vertices + 2);
        gGL.DrawArrays(mode, 0, count);
        // Later translucent pieces of the group blend as usual again.
        gGL.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        ++stats.additivePasses;
    }
    if (enabled) gGL.Disable(GL_BLEND);
    return true;
}

bool VqGLDraw::FinishVertices(uint32_t mode, int32_t count, VqColor color, const VqMatrix& matrix,
                              const VqCxform* cxform, const VqFillStyle* fill) {
    if (fill && fill->type != kFillSolid)
        return DrawTexturedFill(batch_ + batchUsed_, mode, count, matrix, cxform, *fill);
    DrawVertices(mode, count, color);
    return true;
}

bool VqGLDraw::AddTexturedQuad(const VqTrapezoid& t, const VqMatrix& matrix, const VqCxform* cxform) {
    if (!ReserveBatch(20)) return false;
    const float corners[4][2] = {{t.left.xTop, t.top},
                                 {t.left.xBottom, t.bottom},
                                 {t.right.xBottom, t.bottom},
                                 {t.right.xTop, t.top}};
    uint32_t* out = batch_ + batchUsed_;
    for (const auto& p : corners) {
        *out++ = 0;
        *out++ = 0;
        *out++ = VqWordOf(p[0]);
        *out++ = VqWordOf(p[1]);
        *out++ = 0;
    }
    ++stats.quads;
    return DrawTexturedFill(batch_ + batchUsed_, GL_QUADS, 4, matrix, cxform, *t.fill);
}
