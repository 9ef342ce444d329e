// The textured-fill drawer of the OpenGL backend: gradient and bitmap fills
// drawn as textured geometry. A colour transform is applied to every texel
// by a small fragment program, as solid colours are transformed; where the
// context has none, its multipliers modulate and its add terms are drawn
// in a second, additive pass.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/gl.h"

#include <GL/glext.h>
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
    // The gradient gives up its texture name or atlas cell, which goes
    // through the queue as when the gradient dies; it has none after.
    static void Forget(VqGradTex& gradient) {
        const uint32_t name = uint32_t(gradient.textureName);
        gradient.textureName = 0;
        gradient.onDelete = nullptr;
        Deleted(gradient.deleteUser, name);
    }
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

namespace {

constexpr GLint kMirroredRepeat = 0x8370;  // GL_MIRRORED_REPEAT, OpenGL 1.4

}  // namespace

// A linear ramp's wrap across it follows the fill's spread: clamped (pad),
// repeated or mirrored. The texture is shared by fills of the same stops,
// so the wrap is set at each bind.
void VqGLDraw::SetGradientSpread(const VqFillStyle& fill) {
    if (fill.type != kFillLinearGradient) return;
    const uint8_t spread = fill.gradient.spread;
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S,
                      spread == kSpreadRepeat    ? GLint(GL_REPEAT)
                      : spread == kSpreadReflect ? kMirroredRepeat
                                                 : ClampMode());
}

bool VqGLDraw::BindGradientTexture(const VqFillStyle& fill, bool& opaque) {
    auto* gradient = static_cast<VqGradTex*>(fill.gradient.texture);
    if (!gradient) return false;
    opaque = gradient->stops.opaque;  // what the shared texture was made from
    if (VqGradientAtlas::IsCell(uint32_t(gradient->textureName))) {
        // Drawn through the batch before, on its own now: the cell is let
        // go (once the frame is drawn) for a texture of its own.
        VqTextureQueue::Forget(*gradient);
    }
    if (gradient->textureName) {
        BindTexture(uint32_t(gradient->textureName));
        SetGradientSpread(fill);
        return true;
    }
    VqTextureQueue* queue = TextureQueue();
    const uint32_t name = queue ? NewTexture() : 0;
    if (!name) return false;
    boundTexture_ = name;
    ++queue->references;
    VqImage* image = gradient->MakeImage(int32_t(name), VqTextureQueue::GradientDeleted, queue);
    // A radial gradient's outer colour goes on past its square both ways.
    const GLint wrapT = gradient->linear ? GLint(GL_REPEAT) : ClampMode();
    const bool uploaded = image && Upload(*image, GL_NEAREST, GL_LINEAR, ClampMode(), wrapT);
    delete image;
    if (!uploaded) {
        // The name goes at once; the next draw tries again.
        VqTextureQueue::Forget(*gradient);
        return false;
    }
    ++stats.textureUploads;
    SetGradientSpread(fill);
    return true;
}

// Smoothed bitmap fills filter linearly, the others take the nearest
// texel; repeating fills wrap, clipped ones clamp to their edge texels.
uint8_t VqGLDraw::BitmapSampling(const VqFillStyle& fill) {
    const bool repeat = VqIsRepeatingBitmapFill(fill.type);
    return uint8_t((fill.smoothed ? kSampleSmooth : 0) | (repeat ? kSampleRepeat : 0));
}

void VqGLDraw::SetBitmapSampling(VqBitmap& bitmap, uint8_t sampling) {
    if (bitmap.textureSampling == sampling) return;
    const GLint filter = sampling & kSampleSmooth ? GL_LINEAR : GL_NEAREST;
    const GLint wrap = sampling & kSampleRepeat ? GLint(GL_REPEAT) : ClampMode();
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    bitmap.textureSampling = sampling;
}

void VqGLDraw::BindTexture(uint32_t name) {
    if (boundTexture_ == name) return;
    gGL.BindTexture(GL_TEXTURE_2D, name);
    boundTexture_ = name;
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
    // One bitmap may serve smoothed and non-smoothed, repeating and
    // clipped fills: its filter and wrap are the fill's, set when they
    // differ from what the texture has.
    const uint8_t sampling = BitmapSampling(fill);
    if (bitmap->textureName) {
        BindTexture(bitmap->textureName);
        SetBitmapSampling(*bitmap, sampling);
        return true;
    }
    if (!bitmap->image) {
        drawn = false;  // handed over before, and no name came back
        return true;
    }
    GLint maxSide = 0;
    gGL.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    // Pictures keep their own size where the context takes any size, so
    // that enlarged pixels stay even; others go to powers of two.
    if (!bitmap->PrepareTexture(maxSide > 0 ? maxSide : 64, gGLTextureAnySize)) return false;
    VqTextureQueue* queue = TextureQueue();
    const uint32_t name = queue ? NewTexture() : 0;
    if (!name) return false;
    boundTexture_ = name;
    VqImage* image = bitmap->TakeImage(name, VqTextureQueue::Deleted, queue);
    if (!image) {
        QueueTextureDelete(this, name);
        drawn = false;
        return true;
    }
    ++queue->references;
    const bool uploaded = Upload(*image, GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT);
    delete image;
    if (!uploaded) return false;
    bitmap->textureSampling = kSampleSmooth | kSampleRepeat;
    SetBitmapSampling(*bitmap, sampling);
    ++stats.textureUploads;
    return true;
}

namespace {

// The colour transform per texel: the texel's colour un-premultiplied
// when the texture holds premultiplied colours (a transparent texel is
// black), then colour * multiplier + add and alpha * multiplier + add,
// each clamped to 0..1. Blending takes the result as straight alpha. A
// bitmap's fully transparent texels stay transparent whatever alpha the
// transform adds.
constexpr char kColourTransformProgram[] =
    "!!ARBfp1.0\n"
    "PARAM mult = program.local[0];\n"
    "PARAM add = program.local[1];\n"
    "PARAM premultiplied = program.local[2];\n"
    "PARAM one = {1, 1, 1, 1};\n"
    "TEMP texel, colour, alpha, keep;\n"
    "TEX texel, fragment.texcoord[0], texture[0], 2D;\n"
    "MAX alpha.x, texel.w, 0.001953125;\n"
    "RCP alpha.x, alpha.x;\n"
    "MUL colour, texel, alpha.x;\n"
    "MIN colour, colour, one;\n"
    "LRP colour, premultiplied.x, colour, texel;\n"
    "MOV colour.w, texel.w;\n"
    "MAD_SAT colour, colour, mult, add;\n"
    "SGE keep.x, texel.w, 0.001953125;\n"
    "LRP keep.x, premultiplied.x, keep.x, one.x;\n"
    "MUL colour.w, colour.w, keep.x;\n"
    "MOV result.color, colour;\n"
    "END\n";

// The batch's program. Solid pieces (texture r 0) take their colour as it
// comes. Gradient pieces (r 1) carry their texel within their cell in s
// and t, and the cell in the colour: column of 64, row (low and high byte)
// and size code (1 a ramp, 256 by 1; 2 and 3 squares of 64 and 128). The
// texel is clamped half a texel inside the cell, as a texture of its own
// clamps to its edge (a ramp, as wide as the atlas, is left to the atlas's
// own clamp across), moved to where the cell lies, then sampled and
// transformed as above (gradient textures hold straight colours). The
// selections are made by CMP, which picks exactly.
constexpr char kBatchProgram[] =
    "!!ARBfp1.0\n"
    "PARAM mult = program.local[0];\n"
    "PARAM add = program.local[1];\n"
    "PARAM perTexel = {0.00390625, 0.000244140625, 0, 0};\n"
    "PARAM half = {0.5, 0.5, 0.5, 0.5};\n"
    "ATTRIB own = fragment.texcoord[0];\n"
    "TEMP cell, ramp, side, high, st, origin, texel;\n"
    "MAD cell, fragment.color, 255, 0.5;\n"
    "FLR cell, cell;\n"
    "SUB ramp, cell.w, 1.5;\n"
    "MAD side, cell.w, 64, -64;\n"
    "CMP side.xy, ramp.x, {256, 1, 0, 0}, side;\n"
    "SUB high, side, half;\n"
    "MAX st, own, half;\n"
    "MIN st, st, high;\n"
    "CMP st.x, ramp.x, own.x, st.x;\n"
    "MUL origin.x, cell.x, 64;\n"
    "MAD origin.y, cell.z, 256, cell.y;\n"
    "ADD st.xy, st, origin;\n"
    "MUL st, st, perTexel;\n"
    "TEX texel, st, texture[0], 2D;\n"
    "MAD_SAT texel, texel, mult, add;\n"
    "SUB cell.x, half.x, own.z;\n"
    "CMP result.color, cell.x, texel, fragment.color;\n"
    "END\n";

}  // namespace

VqMatrix VqGLDraw::GradientTexMatrix(const VqMatrix& matrix, const VqFillStyle& fill) {
    VqMatrix t = VqInvertMatrix(VqConcatMatrix(matrix, fill.matrix));
    constexpr float k = 1.0f / 32768.0f;
    t.scaleX *= k, t.rotateSkew1 *= k, t.translateX = t.translateX * k + 0.5f;
    t.rotateSkew0 *= k, t.scaleY *= k, t.translateY = t.translateY * k + 0.5f;
    return t;
}

bool VqGLDraw::CompileProgram(const char* text, int32_t length, uint32_t& name) {
    const VqGLFragmentPrograms& f = gGLFragmentPrograms;
    if (programRefused_ || !f.GenProgramsARB) return false;
    while (gGL.GetError() != GL_NO_ERROR) {
    }
    f.GenProgramsARB(1, &name);
    f.BindProgramARB(GL_FRAGMENT_PROGRAM_ARB, name);
    f.ProgramStringARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(length), text);
    if (gGL.GetError() == GL_NO_ERROR) return true;
    f.DeleteProgramsARB(1, &name);
    name = 0;
    programRefused_ = true;
    return false;
}

bool VqGLDraw::CompileBatchProgram() {
    return CompileProgram(kBatchProgram, int32_t(sizeof kBatchProgram - 1), batchProgram_);
}

bool VqGLDraw::AtlasCellFor(const VqFillStyle& fill) {
    auto* gradient = static_cast<VqGradTex*>(fill.gradient.texture);
    const uint32_t held = uint32_t(gradient->textureName);
    if (held && !VqGradientAtlas::IsCell(held)) return false;  // it has a texture of its own
    if (!held) {
        VqTextureQueue* queue = TextureQueue();
        const int32_t side = gradient->linear ? 256 : gradient->RadialSize();
        uint32_t id = 0;
        if (!queue || !MakeAtlas() || !atlas_.Reserve(side, gradient->linear ? 1 : side, id)) return false;
        ++queue->references;
        VqImage* image = gradient->MakeImage(int32_t(id), VqTextureQueue::GradientDeleted, queue);
        int32_t x = 0, y = 0, w = 0, h = 0;
        atlas_.Rect(id, x, y, w, h);
        const GLenum format = image ? UploadFormat(image->format) : 0;
        const bool fits = image && image->pixels && image->width == w && image->height == h &&
                          (format == GL_RGB || format == GL_RGBA) &&
                          int64_t(image->stride) == (int64_t(w) * image->BytesPerPixel() + 3) / 4 * 4;
        if (fits) {
            BindTexture(atlasTexture_);
            gGL.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
            gGLTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, format, GL_UNSIGNED_BYTE, image->pixels);
            ++stats.textureUploads;
        }
        delete image;
        if (!fits) {
            // The cell goes once the frame is drawn; the fill is drawn alone.
            VqTextureQueue::Forget(*gradient);
            return false;
        }
    }
    batchCell_ = atlas_.Cell(uint32_t(gradient->textureName));
    batchOpaque_ = gradient->stops.opaque;
    batchLinear_ = gradient->linear;
    return true;
}

// The bound program's transform terms: multipliers in local 0, adds in 1.
void VqGLDraw::LoadTransform(const VqCxform& cx) {
    const GLfloat mult[4] = {float(cx.multRed) / 256, float(cx.multGreen) / 256, float(cx.multBlue) / 256,
                             float(cx.multAlpha) / 256};
    const GLfloat add[4] = {float(cx.addRed) / 255, float(cx.addGreen) / 255, float(cx.addBlue) / 255,
                            float(cx.addAlpha) / 255};
    gGLFragmentPrograms.ProgramLocalParameter4fvARB(GL_FRAGMENT_PROGRAM_ARB, 0, mult);
    gGLFragmentPrograms.ProgramLocalParameter4fvARB(GL_FRAGMENT_PROGRAM_ARB, 1, add);
}

void VqGLDraw::DrawGradientBatch(int32_t vertices) {
    const VqGLFragmentPrograms& f = gGLFragmentPrograms;
    SetTexturing(true);
    BindTexture(atlasTexture_);
    f.BindProgramARB(GL_FRAGMENT_PROGRAM_ARB, batchProgram_);
    LoadTransform(batchCxform_);
    gGL.Enable(GL_FRAGMENT_PROGRAM_ARB);
    constexpr GLsizei kStride = kBatchWords * 4;
    const uint32_t* w = batch_.words;
    gGL.InterleavedArrays(GL_C4UB_V2F, kStride, w);
    gGL.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    gGL.TexCoordPointer(3, GL_FLOAT, kStride, w + 3);
    DrawArrays(GL_TRIANGLES, 0, vertices);
    gGL.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    gGL.Disable(GL_FRAGMENT_PROGRAM_ARB);
    SetTexturing(false);  // as a solid batch leaves it, for what draws next
}

bool VqGLDraw::BindColourProgram(const VqCxform& cx, bool premultiplied) {
    const VqGLFragmentPrograms& f = gGLFragmentPrograms;
    if (!colourProgramEnabled || programRefused_ || !f.GenProgramsARB) return false;
    if (!colourProgram_ && !CompileProgram(kColourTransformProgram, int32_t(sizeof kColourTransformProgram - 1),
                                           colourProgram_))
        return false;
    f.BindProgramARB(GL_FRAGMENT_PROGRAM_ARB, colourProgram_);
    LoadTransform(cx);
    const GLfloat flags[4] = {premultiplied ? 1.0f : 0.0f, 0, 0, 0};
    f.ProgramLocalParameter4fvARB(GL_FRAGMENT_PROGRAM_ARB, 2, flags);
    gGL.Enable(GL_FRAGMENT_PROGRAM_ARB);
    return true;
}

bool VqGLDraw::DrawTexturedFill(uint32_t* vertices, uint32_t mode, int32_t count, const VqMatrix& matrix,
                                const VqCxform* cxform, const VqFillStyle& fill) {
    DrawBatch();  // what was gathered before is drawn first
    const bool gradient = VqIsGradientFill(fill.type);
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
            SetTexturing(false);
            gGL.Color4ubv(kWhite);
            gGL.InterleavedArrays(GL_V2F, 20, vertices + 2);
            DrawArrays(mode, 0, count);
            ++stats.texturedFills;
            return true;
        }
        if (!(width > 0) || !(height > 0)) return true;
    }

    // Window pixels back to the fill's own space: the gradient square
    // -16384..16384 onto 0..1, or the bitmap's pixels onto 0..1.
    VqMatrix t = gradient ? GradientTexMatrix(matrix, fill) : VqInvertMatrix(VqConcatMatrix(matrix, fill.matrix));
    if (!gradient) {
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
    // Bitmaps with alpha hold colours already multiplied by it, as the file
    // stores them.
    const bool premultiplied = !gradient && !opaque;
    SetTexturing(true);
    if (cxform && BindColourProgram(*cxform, premultiplied)) {
        gGL.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gGL.Enable(GL_BLEND);
        gGL.InterleavedArrays(GL_T2F_V3F, 20, vertices);
        DrawArrays(mode, 0, count);
        gGL.Disable(GL_BLEND);
        gGL.Disable(GL_FRAGMENT_PROGRAM_ARB);
        ++stats.texturedFills;
        ++stats.blendedFills;
        ++stats.programFills;
        return true;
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
    // Premultiplied pictures are blended as such, and the modulating colour
    // is premultiplied to match, so translucent pictures are not darkened
    // twice.
    if (premultiplied)
        for (int c = 0; c < 3; ++c) color[c] = GLubyte(color[c] * color[3] / 255);
    if (blend) {
        gGL.BlendFunc(premultiplied ? GL_ONE : GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gGL.Enable(GL_BLEND);
    }
    gGL.Color4ubv(color);
    gGL.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, decal ? GL_DECAL : GL_MODULATE);
    gGL.InterleavedArrays(GL_T2F_V3F, 20, vertices);
    DrawArrays(mode, 0, count);
    ++stats.texturedFills;
    stats.decalFills += decal;
    stats.blendedFills += blend;

    if (premultiplied) gGL.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // The add terms, alpha's included, as a second pass that adds colour.
    bool enabled = blend;
    if (cxform && (cxform->addRed || cxform->addGreen || cxform->addBlue || cxform->addAlpha)) {
        const GLubyte add[3] = {Channel(cxform->addRed), Channel(cxform->addGreen), Channel(cxform->addBlue)};
        SetTexturing(false);
        if (!enabled) gGL.Enable(GL_BLEND);
        enabled = true;
        gGL.BlendFunc(GL_ONE, GL_ONE);
        gGL.Color3ubv(add);
        gGL.InterleavedArrays(GL_V2F, 20, vertices + 2);
        DrawArrays(mode, 0, count);
        // Later translucent pieces of the group blend as usual again.
        gGL.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        ++stats.additivePasses;
    }
    if (enabled) gGL.Disable(GL_BLEND);
    return true;
}
