/*
 * Creates a GL context for one drawable, brings it to a known starting state and works out which
 * optional GL features drawing may use; it also computes colour palettes for low-colour drawables.
 * Create goes in a fixed order: library, pixel format, context, then state and probe, as the last
 * two need the context to be current. What the probe finds goes into globals rather than into the
 * view, so it describes the context probed last. The palette functions share no state with the
 * view.
 */
#include "platform/gl_view.h"

#include <initializer_list>

namespace {

constexpr GLenum kClampToEdge = 0x812F;

}  // namespace

// The context is detached before it is deleted, and the library goes last because both of those
// calls run through gGL.
WGLView::~WGLView() {
    if (context_) {
        gGL.MakeCurrent(surface_, nullptr);
        gGL.DeleteContext(context_);
    }
    if (loadedLibrary_) UnloadGL();
}

int32_t WGLView::Create(int32_t depthBits, bool stencil) {
    if (!surface_ || !surface_->layer) return kGLViewNoLibrary;
    // Loaded once per view, so that its destruction balances the count.
    if (!loadedLibrary_) {
        if (LoadGL(*surface_->layer) != 0) return kGLViewNoLibrary;
        // Set as soon as loading succeeds, so if a later step fails, another Create does not load
        // again and the destructor still unloads once.
        loadedLibrary_ = true;
    }
    // With a context already there, the pixel format stays as it is and depthBits and stencil have
    // no effect.
    if (context_) {
        gGL.MakeCurrent(surface_, nullptr);
        gGL.DeleteContext(context_);
        context_ = nullptr;
    } else if (!surface_->layer->SetPixelFormat(surface_, depthBits, stencil, &pixelFormat_)) {
        return kGLViewNoPixelFormat;
    }
    context_ = gGL.CreateContext(surface_);
    if (!context_) return kGLViewNoContext;
    if (!gGL.MakeCurrent(surface_, context_)) return 0;
    SetInitialState();
    ProbeExtensions();
    return 0;
}

// Needs the context current. The eye planes are transformed by the modelview matrix at the time of
// the call, which is still the identity in a new context. Depth writes end up off, which also
// masks depth clears, so code that wants either must turn the mask on first.
void WGLView::SetInitialState() {
    static const GLfloat kLocalViewer[] = {1.0f};
    static const GLfloat kAmbient[] = {0.2f, 0.2f, 0.2f, 1.0f};
    static const GLfloat kPlane[] = {1.0f, 1.0f, 1.0f, 1.0f};
    gGL.DrawBuffer(GL_BACK);
    gGL.Clear(GL_COLOR_BUFFER_BIT);
    gGL.LightModelfv(GL_LIGHT_MODEL_LOCAL_VIEWER, kLocalViewer);
    gGL.LightModelfv(GL_LIGHT_MODEL_AMBIENT, kAmbient);
    for (GLenum coord : {GL_S, GL_T, GL_R, GL_Q}) {
        gGL.TexGenfv(coord, GL_OBJECT_PLANE, kPlane);
        gGL.TexGenfv(coord, GL_EYE_PLANE, kPlane);
    }
    gGL.Clear(GL_COLOR_BUFFER_BIT);
    gGL.DepthMask(GL_FALSE);
    // The back buffer here is a framebuffer object, on which GL_BACK names
    // no buffer; later error checks should not find that error pending.
    for (int i = 0; i < 16 && gGL.GetError() != GL_NO_ERROR; ++i) {
    }
}

void WGLView::ProbeExtensions() {
    const char* driver = reinterpret_cast<const char*>(gGL.GetString(GL_EXTENSIONS));
    const char* layer = surface_->layer->extensions;
    // A feature counts when either the driver or the window layer lists it, as the layer can
    // supply some itself.
    auto offered = [&](const char* name) {
        return GLExtensionListed(driver, name) || GLExtensionListed(layer, name);
    };
    gGLTextureClampMode = offered("GL_EXT_texture_edge_clamp") ? kClampToEdge : GL_CLAMP;
    // Cleared first so that a pointer from an earlier context does not outlive a probe that finds
    // nothing.
    gGLAddSwapHintRect = nullptr;
    if (offered("GL_WIN_swap_hint")) {
        gGLAddSwapHintRect =
            reinterpret_cast<VqGLSwapHintFn>(gGL.GetProcAddress("glAddSwapHintRectWIN"));
    }
    gGLTextureAnySize = offered("GL_ARB_texture_non_power_of_two");
    // Looked up only when listed: some layers answer every name.
    gGLFragmentPrograms = {};
    if (offered("GL_ARB_fragment_program")) {
        // Gathered in a local and published only when all five entry points are found, so users
        // see a full table or an empty one.
        VqGLFragmentPrograms f;
        f.GenProgramsARB = reinterpret_cast<decltype(f.GenProgramsARB)>(gGL.GetProcAddress("glGenProgramsARB"));
        f.DeleteProgramsARB =
            reinterpret_cast<decltype(f.DeleteProgramsARB)>(gGL.GetProcAddress("glDeleteProgramsARB"));
        f.BindProgramARB = reinterpret_cast<decltype(f.BindProgramARB)>(gGL.GetProcAddress("glBindProgramARB"));
        f.ProgramStringARB =
            reinterpret_cast<decltype(f.ProgramStringARB)>(gGL.GetProcAddress("glProgramStringARB"));
        f.ProgramLocalParameter4fvARB = reinterpret_cast<decltype(f.ProgramLocalParameter4fvARB)>(
            gGL.GetProcAddress("glProgramLocalParameter4fvARB"));
        if (f.GenProgramsARB && f.DeleteProgramsARB && f.BindProgramARB && f.ProgramStringARB &&
            f.ProgramLocalParameter4fvARB)
            gGLFragmentPrograms = f;
    }
    gGLTexSubImage2D = reinterpret_cast<VqGLTexSubImage2DFn>(gGL.GetProcAddress("glTexSubImage2D"));
}

bool WGLView::MakeCurrent(VqGLSurface* surface) {
    // A context exists only after the library was loaded, so this test also covers the gGL
    // pointer.
    if (!context_) return false;
    return gGL.MakeCurrent(surface, context_);
}

bool WGLView::ReleaseCurrent() {
    // May be called before Create has loaded the library, when the pointer is still null.
    if (!gGL.MakeCurrent) return false;
    return gGL.MakeCurrent(surface_, nullptr);
}

uint8_t ExpandPaletteComponent(uint32_t value, int32_t bits) {
    static const uint8_t kOneBit[] = {0, 255};
    static const uint8_t kTwoBits[] = {0, 85, 170, 255};
    // Each step is value * 255 / 7, rounded: 2 gives 72.9, stored as 73, and 5 gives 182.1, stored
    // as 182.
    static const uint8_t kThreeBits[] = {0, 36, 73, 109, 146, 182, 219, 255};
    switch (bits) {
        case 1: return kOneBit[value & 1];
        case 2: return kTwoBits[value & 3];
        case 3: return kThreeBits[value & 7];
        default: return 0;
    }
}

namespace {

struct SystemColour {
    int32_t entry;
    uint8_t red, green, blue;
};
// Where the 3-3-2 palette keeps the colours every window needs.
constexpr SystemColour kSystemColours[] = {
    {3, 128, 0, 0},      {24, 0, 128, 0},     {27, 128, 128, 0},   {64, 0, 0, 128},
    {67, 128, 0, 128},   {88, 0, 128, 128},   {173, 192, 192, 192}, {181, 192, 220, 192},
    {236, 166, 202, 240}, {247, 255, 251, 240}, {164, 160, 160, 164}, {91, 128, 128, 128},
};

uint8_t Channel(uint32_t index, int32_t shift, int32_t bits) {
    // Shifting a 32-bit value by a negative amount or by 32 and more is undefined, so such a
    // channel reads as 0.
    if (shift < 0 || shift > 31) return 0;
    return ExpandPaletteComponent(index >> shift, bits);
}

bool IsThreeThreeTwo(const VqGLPixelFormat& f) {
    return f.colorBits == 8 && f.redBits == 3 && f.redShift == 0 && f.greenBits == 3 &&
           f.greenShift == 3 && f.blueBits == 2 && f.blueShift == 6;
}

}  // namespace

int32_t BuildLogicalPalette(const VqGLPixelFormat& format, VqPaletteEntry* entries,
                            int32_t capacity) {
    // Both checks come before the first write, so a return of 0 leaves entries untouched. Zero
    // colour bits pass and give a single entry.
    if (format.colorBits < 0 || format.colorBits > 8) return 0;
    int32_t count = 1 << format.colorBits;
    if (count > capacity) return 0;
    for (int32_t i = 0; i < count; ++i) {
        uint32_t index = uint32_t(i);
        entries[i] = VqPaletteEntry{
            Channel(index, format.redShift, format.redBits),
            Channel(index, format.greenShift, format.greenBits),
            Channel(index, format.blueShift, format.blueBits), 0};
    }
    // Must follow the loop, as it overwrites computed entries: 173 is 5 red, 5 green, 2 blue,
    // which the loop makes 182, 182, 170 and this turns into 192, 192, 192. The test demands 8
    // bits, so the highest place, 247, lies within the 256 entries.
    if (IsThreeThreeTwo(format)) {
        for (const SystemColour& c : kSystemColours)
            entries[c.entry] = VqPaletteEntry{c.red, c.green, c.blue, 0};
    }
    return count;
}
