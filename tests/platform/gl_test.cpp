/*
 * Checks the GL loader, the view that owns a context, and the palette arithmetic, drawing without
 * a window on an EGL surface. A view's Create loads the global function table gGL and makes the
 * context current, after which the helpers draw and read pixels through that table. The table and
 * its load count are shared by the whole process, so each fixture test has to end with no load
 * left. A fake library and altered context layers stand in for the real ones to reach the failure
 * codes.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gl_context_egl.h"
#include "platform/gl_view.h"
#include "tests/support/gl_masked_scene.h"

namespace {

// Compares the bytes of the whole table with a zeroed one, so a single entry left behind is enough
// to fail.
bool TableEmpty() {
    static const VqGLFunctions empty{};
    return std::memcmp(&gGL, &empty, sizeof gGL) == 0;
}

// A library that forwards to the real one, records the names asked for and
// can pretend that the library or one name is missing.
struct FakeLibrary {
    bool openFails = false;
    std::string missing;
    std::vector<std::string> asked;
};
// Global because the library hooks are plain functions with no argument to carry state; SetUp
// resets it for each fixture test.
FakeLibrary fake;

void* FakeOpen(const char* name) {
    return fake.openFails ? nullptr : dlopen(name, RTLD_NOW | RTLD_LOCAL);
}
void* FakeSymbol(void* library, const char* name) {
    // Recorded before the check for a missing name, so the name that fails is the last one in the
    // list.
    fake.asked.push_back(name);
    return name == fake.missing ? nullptr : dlsym(library, name);
}
const VqGLLibrary fakeLibrary = {FakeOpen, FakeSymbol};

// Gives each test a fresh 64 by 48 surface and checks afterwards that nothing stays loaded. Views
// are locals of the test body, so they are gone before TearDown destroys the surface they point
// to.
class GLTest : public testing::Test {
public:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

protected:
    void SetUp() override {
        fake = FakeLibrary{};
        surface = EglCreateSurface(kWidth, kHeight);
        ASSERT_NE(surface, nullptr);
    }
    void TearDown() override {
        // Puts the default library back, so a fake one set by this test does not reach the next.
        SetGLLibrary(nullptr);
        EglDestroySurface(surface);
        EXPECT_EQ(GLLoadCount(), 0);
        EXPECT_TRUE(TableEmpty());
    }
    VqGLSurface* surface = nullptr;
};

using Pixels = std::vector<uint8_t>;

// Needs a current context and a loaded table. Rows are 64 * 4 = 256 bytes, a multiple of GL's
// default pack alignment of 4, so they arrive without padding.
Pixels ReadBack() {
    Pixels pixels(size_t(GLTest::kWidth) * GLTest::kHeight * 4);
    gGL.ReadPixels(0, 0, GLTest::kWidth, GLTest::kHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                   pixels.data());
    return pixels;
}

void DrawTestScene() {
    DrawMaskedScene(GLTest::kWidth, GLTest::kHeight);
    gGL.Finish();
}

// Rows bottom first, as ReadPixels returns them.
Pixels Expected(int x0, int y0, int x1, int y1, const uint8_t inside[4], const uint8_t outside[4]) {
    Pixels pixels;
    for (int y = 0; y < GLTest::kHeight; ++y)
        for (int x = 0; x < GLTest::kWidth; ++x) {
            // x1 and y1 are exclusive, so the rectangle 0, 0, 0, 0 is empty and the whole picture
            // takes the outside colour.
            const uint8_t* c = x >= x0 && x < x1 && y >= y0 && y < y1 ? inside : outside;
            pixels.insert(pixels.end(), c, c + 4);
        }
    return pixels;
}

const uint8_t kBlue[] = {0, 0, 255, 255};
const uint8_t kRedPixel[] = {255, 0, 0, 255};
const uint8_t kGreen[] = {0, 255, 0, 255};

}  // namespace

TEST_F(GLTest, HeadlessContextDrawsAStencilMaskedRectangleExactly) {
    WGLView view(surface);
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(view.Create(16, true), 0);
    // The time is only recorded as a test property; no limit is set on it.
    auto created = std::chrono::steady_clock::now() - start;
    EXPECT_GE(view.PixelFormat().depthBits, 16);
    EXPECT_EQ(view.PixelFormat().stencilBits, 8);
    EXPECT_EQ(view.PixelFormat().colorBits, 32);
    const char* renderer = reinterpret_cast<const char*>(gGL.GetString(GL_RENDERER));
    const char* version = reinterpret_cast<const char*>(gGL.GetString(GL_VERSION));
    ASSERT_NE(renderer, nullptr);
    ASSERT_NE(version, nullptr);
    RecordProperty("renderer", renderer);
    RecordProperty("version", version);
    RecordProperty("createMicroseconds",
                   int(std::chrono::duration_cast<std::chrono::microseconds>(created).count()));
    GLint stencilBits = 0;
    gGL.GetIntegerv(GL_STENCIL_BITS, &stencilBits);
    EXPECT_EQ(stencilBits, 8);

    DrawTestScene();
    Pixels first = ReadBack();
    // The red part is 24 by 16 pixels, columns 8 to 31 and rows 8 to 23, counted from the bottom.
    EXPECT_EQ(first, Expected(8, 8, 32, 24, kRedPixel, kBlue));
    // The second pass starts from the state the first one left, stencil contents included, and
    // must still give the same pixels.
    DrawTestScene();
    EXPECT_EQ(ReadBack(), first);
    EXPECT_EQ(gGL.GetError(), GLenum(GL_NO_ERROR));

    // Presenting shows the same bytes.
    ASSERT_TRUE(SwapGLBuffers(surface));
    Pixels presented(first.size());
    ASSERT_TRUE(EglReadPresented(surface, presented.data()));
    EXPECT_EQ(presented, first);
}

TEST_F(GLTest, ProbesEdgeClampAndOffersTheSwapHint) {
    WGLView view(surface);
    ASSERT_EQ(view.Create(16, true), 0);
    EXPECT_EQ(gGLTextureClampMode, GLenum(GL_CLAMP_TO_EDGE));
    ASSERT_NE(gGLAddSwapHintRect, nullptr);

    // Everything blue is presented; then the whole back buffer turns green,
    // but only the hinted rectangle reaches the front.
    gGL.ClearColor(0, 0, 1, 1);
    gGL.Clear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(SwapGLBuffers(surface));
    gGL.ClearColor(0, 1, 0, 1);
    gGL.Clear(GL_COLOR_BUFFER_BIT);
    gGL.Enable(GL_SCISSOR_TEST);  // left on by the drawing: presenting ignores it
    // A single pixel: if presenting obeyed the scissor, the hinted rectangle could not arrive
    // whole.
    gGL.Scissor(0, 0, 1, 1);
    // The arguments are x, y, width and height, so this covers columns 10 to 29 and rows 5 to 14,
    // which Expected takes as 10, 5, 30, 15.
    gGLAddSwapHintRect(10, 5, 20, 10);
    gGLAddSwapHintRect(-5, -5, 0, 10);  // empty: ignored
    ASSERT_TRUE(SwapGLBuffers(surface));
    gGL.Disable(GL_SCISSOR_TEST);
    Pixels presented(size_t(kWidth) * kHeight * 4);
    ASSERT_TRUE(EglReadPresented(surface, presented.data()));
    EXPECT_EQ(presented, Expected(10, 5, 30, 15, kGreen, kBlue));
    // The back buffer is retained, and the next swap without hints shows it all.
    EXPECT_EQ(ReadBack(), Expected(0, 0, 0, 0, kBlue, kGreen));
    // The hint was used up by the previous swap; were it still in force, blue would remain around
    // the rectangle.
    ASSERT_TRUE(SwapGLBuffers(surface));
    ASSERT_TRUE(EglReadPresented(surface, presented.data()));
    EXPECT_EQ(presented, Expected(0, 0, 0, 0, kBlue, kGreen));
}

TEST_F(GLTest, ALayerWithoutTheSwapHintDoesNotAnnounceIt) {
    // A copy is altered, so the shared EGL layer keeps its extensions for the other tests.
    VqGLContextLayer plain = EglContextLayer();
    plain.extensions = nullptr;
    surface->layer = &plain;
    {
        WGLView view(surface);
        ASSERT_EQ(view.Create(16, true), 0);
        EXPECT_EQ(gGLAddSwapHintRect, nullptr);
        EXPECT_EQ(gGLTextureClampMode, GLenum(GL_CLAMP_TO_EDGE));  // the driver's own
    }
    // The surface must not keep pointing at the local copy, which ends with this function while
    // TearDown still uses the surface.
    surface->layer = &EglContextLayer();
}

TEST_F(GLTest, SecondCreateRecreatesTheContextAndKeepsOneLoad) {
    WGLView view(surface);
    EXPECT_FALSE(view.MakeCurrent(surface));  // no context yet
    ASSERT_EQ(view.Create(16, true), 0);
    // The load count must stay at 1 here, since TearDown expects the view to bring it back to 0.
    ASSERT_EQ(view.Create(16, true), 0);
    EXPECT_NE(view.Context(), nullptr);
    EXPECT_EQ(GLLoadCount(), 1);
    DrawTestScene();
    EXPECT_EQ(ReadBack(), Expected(8, 8, 32, 24, kRedPixel, kBlue));
    EXPECT_TRUE(view.ReleaseCurrent());
    EXPECT_TRUE(view.MakeCurrent(surface));
    // Nothing is drawn after the context is released and made current again, so these pixels must
    // have outlived the switch.
    EXPECT_EQ(ReadBack(), Expected(8, 8, 32, 24, kRedPixel, kBlue));
}

TEST_F(GLTest, ResolvesTheNinetyFourNamesInTableOrder) {
    SetGLLibrary(&fakeLibrary);
    // LoadGL returns 0 on success, 1 when the library does not open, 2 when a name is missing and
    // 3 when another layer is already loaded.
    ASSERT_EQ(LoadGL(EglContextLayer()), 0);
    ASSERT_EQ(fake.asked.size(), 94u);
    EXPECT_EQ(fake.asked.front(), "glClearColor");
    EXPECT_EQ(fake.asked[41], "glBegin");
    EXPECT_EQ(fake.asked.back(), "glDeleteLists");
    EXPECT_EQ(gGL.CreateContext, EglContextLayer().CreateContext);
    EXPECT_EQ(gGL.GetProcAddress, EglContextLayer().GetProcAddress);
    // Counted: a second load resolves nothing again; another layer is refused.
    ASSERT_EQ(LoadGL(EglContextLayer()), 0);
    EXPECT_EQ(fake.asked.size(), 94u);
    // The copy has the same contents and is still refused, so a layer is told apart by its
    // address, not its entries.
    VqGLContextLayer other = EglContextLayer();
    EXPECT_EQ(LoadGL(other), 3);
    // Two loads succeeded and the refused one does not count, so the table stays filled until the
    // second unload.
    UnloadGL();
    EXPECT_FALSE(TableEmpty());
    UnloadGL();
}

TEST_F(GLTest, MissingLibraryOrEntryPointFailsWithEveryEntryNull) {
    SetGLLibrary(&fakeLibrary);
    fake.openFails = true;
    EXPECT_EQ(LoadGL(EglContextLayer()), 1);
    {
        WGLView view(surface);
        EXPECT_EQ(view.Create(16, true), kGLViewNoLibrary);
        EXPECT_TRUE(TableEmpty());
    }
    // Names from the beginning, the middle and the end of the table, so a partly filled table has
    // to be cleared as well.
    for (const char* name : {"glClearColor", "glStencilOp", "glDeleteLists"}) {
        // Also resets openFails, so the library opens again and only the one name is missing.
        fake = FakeLibrary{};
        fake.missing = name;
        EXPECT_EQ(LoadGL(EglContextLayer()), 2) << name;
        // Has to come before view.Create, which runs the load again and adds to the list.
        EXPECT_EQ(fake.asked.back(), name);  // stops at the first missing name
        EXPECT_EQ(GLLoadCount(), 0);
        WGLView view(surface);
        EXPECT_EQ(view.Create(16, true), kGLViewNoLibrary) << name;
        EXPECT_TRUE(TableEmpty()) << name;
    }
}

TEST_F(GLTest, UnavailablePixelFormatOrContextGivesItsCode) {
    VqGLContextLayer broken = EglContextLayer();
    broken.SetPixelFormat = [](VqGLSurface*, int32_t, bool, VqGLPixelFormat*) { return false; };
    surface->layer = &broken;
    {
        WGLView view(surface);
        EXPECT_EQ(view.Create(16, true), kGLViewNoPixelFormat);
    }
    // Restores the working pixel format call, so that only the context creation fails.
    broken = EglContextLayer();
    broken.CreateContext = [](VqGLSurface*) -> VqGLContext* { return nullptr; };
    {
        WGLView view(surface);
        EXPECT_EQ(view.Create(16, true), kGLViewNoContext);
    }
    {
        WGLView view(surface);
        // CreateContext still returns null here, so getting the pixel format code shows that the
        // format is chosen first.
        EXPECT_EQ(view.Create(32, true), kGLViewNoPixelFormat);  // deeper than any format here
    }
    surface->layer = &EglContextLayer();
}

TEST(GLExtensionListed, SearchesAsAPlainSubstring) {
    struct Case {
        const char* extensions;
        bool listed;
    } cases[] = {
        {"GL_ARB_multitexture GL_EXT_texture_edge_clamp GL_EXT_bgra", true},
        {"GL_EXT_texture_edge_clamp", true},
        {"GL_SGIS_texture_edge_clamp", false},
        {"GL_EXT_texture_edge_clamp_plus", true},  // a longer name still counts
        {"XGL_EXT_texture_edge_clampX", true},
        {"GL_EXT_texture_edge", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GLExtensionListed(c.extensions, "GL_EXT_texture_edge_clamp"), c.listed)
            << (c.extensions ? c.extensions : "(null)");
}

// The bits of an entry's index are its colour: 200 is 11 001 000 in binary, so blue 3 gives 255,
// green 1 gives 36 and red 0 gives 0. The system colours replace some of these results: entry 164
// would come out as 146, 146, 170 but holds 160, 160, 164.
TEST(LogicalPalette, ThreeThreeTwoFormatHoldsTheSystemColours) {
    VqGLPixelFormat format;
    format.colorBits = 8;
    format.redBits = 3, format.redShift = 0;
    format.greenBits = 3, format.greenShift = 3;
    format.blueBits = 2, format.blueShift = 6;
    VqPaletteEntry entries[256];
    ASSERT_EQ(BuildLogicalPalette(format, entries, 256), 256);
    struct Expect {
        int entry;
        uint8_t red, green, blue;
    } expected[] = {
        {3, 128, 0, 0},       {24, 0, 128, 0},      {27, 128, 128, 0},    {64, 0, 0, 128},
        {67, 128, 0, 128},    {88, 0, 128, 128},    {91, 128, 128, 128},  {164, 160, 160, 164},
        {173, 192, 192, 192}, {181, 192, 220, 192}, {236, 166, 202, 240}, {247, 255, 251, 240},
        // Computed entries around them.
        {0, 0, 0, 0},         {5, 182, 0, 0},       {200, 0, 36, 255},    {255, 255, 255, 255},
        {2, 73, 0, 0},        {0x7F, 255, 255, 85},
    };
    for (const Expect& e : expected) {
        EXPECT_EQ(entries[e.entry].red, e.red) << e.entry;
        EXPECT_EQ(entries[e.entry].green, e.green) << e.entry;
        EXPECT_EQ(entries[e.entry].blue, e.blue) << e.entry;
        EXPECT_EQ(entries[e.entry].flags, 0) << e.entry;
    }
}

TEST(LogicalPalette, ExpandsOneTwoAndThreeBitsOnly) {
    // Each value is v * 255 / 7, rounded to nearest: 2 gives 72.9, stored as 73.
    const uint8_t three[] = {0, 36, 73, 109, 146, 182, 219, 255};
    for (uint32_t v = 0; v < 8; ++v) EXPECT_EQ(ExpandPaletteComponent(v, 3), three[v]);
    EXPECT_EQ(ExpandPaletteComponent(2, 2), 170);
    // 5 is 101 in binary; its low two bits are 1, and 1 * 255 / 3 = 85.
    EXPECT_EQ(ExpandPaletteComponent(5, 2), 85);  // low bits only
    EXPECT_EQ(ExpandPaletteComponent(1, 1), 255);
    EXPECT_EQ(ExpandPaletteComponent(7, 4), 0);
    EXPECT_EQ(ExpandPaletteComponent(1, 0), 0);

    // A 4-bit format is computed without system colours; wide formats have no palette.
    VqGLPixelFormat format;
    format.colorBits = 4;
    format.redBits = 1, format.redShift = 0;
    format.greenBits = 2, format.greenShift = 1;
    format.blueBits = 1, format.blueShift = 3;
    VqPaletteEntry entries[256];
    ASSERT_EQ(BuildLogicalPalette(format, entries, 256), 16);
    // Entry 3 is 0 01 1 in binary: blue 0, green 1 of 3, red 1 of 1.
    EXPECT_EQ(entries[3].red, 255);
    EXPECT_EQ(entries[3].green, 85);
    EXPECT_EQ(entries[3].blue, 0);
    EXPECT_EQ(entries[8].blue, 255);
    format.colorBits = 8;
    // An 8-bit format needs room for 256 entries; with 16 the call returns 0 rather than a
    // shortened palette.
    EXPECT_EQ(BuildLogicalPalette(format, entries, 16), 0);
    format.colorBits = 16;
    EXPECT_EQ(BuildLogicalPalette(format, entries, 256), 0);
}
