// Movies drawn headless through the OpenGL backend, and the checks the
// drawing tests share: pixels near a colour and golden images.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "player/player.h"
#include "player/player_scene.h"
#include "render/gl/gl_draw.h"
#include "render/gl/gl_headless.h"
#include "swf/reader.h"
#include "tests/support/memory_stream.h"
#include "tests/support/png.h"
#include "tests/support/swf_writer.h"

// A movie loaded into a looping player and drawn into a headless view.
struct HeadlessScene {
    std::unique_ptr<VqPlayer> player = std::make_unique<VqPlayer>();
    VqPlayerScene scene{*player};
    VqHeadlessView headless;
    std::unique_ptr<VqGLDraw> draw;
    // Set before Open: smoothing (the goldens are of aliased edges), and
    // whether every frame is drawn whole instead of by its changed area.
    bool smooth = false;
    bool alwaysFull = false;

    // False (with the test failed when the movie does not load) when it
    // cannot be drawn.
    bool Open(const Bytes& swf, int32_t w, int32_t h, bool calibrate = true) {
        return Load(swf) && headless.Open(w, h) == 0 && Attach(calibrate);
    }
    // Open in two: the movie, then a VqGLDraw on the view opened by then.
    bool Load(const Bytes& swf) {
        player->loop = true;
        player->highQuality = smooth;
        MemoryStream stream(swf);
        VqSwfReader reader;
        if (!player->Init() || !reader.LoadMovie(stream, *player)) {
            ADD_FAILURE() << "the fixture does not load";
            return false;
        }
        return true;
    }
    bool Attach(bool calibrate = true) {
        draw = std::make_unique<VqGLDraw>(player.get(), &scene, headless.TakeView());
        draw->dictionary = &player->dictionary;
        draw->calibrationEnabled = calibrate;
        return draw->Init();
    }
    ~HeadlessScene() { draw.reset(); }

    void Step() { player->StepTimeline(); }
    void Frame(bool forceFull = false) { draw->RenderFrame(nullptr, -1, -1, forceFull || alwaysFull); }
    RgbaImage Image() const {
        RgbaImage image;
        image.width = headless.Width();
        image.height = headless.Height();
        image.pixels.resize(size_t(image.width) * size_t(image.height) * 4);
        EXPECT_TRUE(headless.ReadPresented(draw->View(), image.pixels.data()));
        return image;
    }
    RgbaImage StepAndDraw(int steps = 1) {
        for (int i = 0; i < steps; ++i) {
            Step();
            Frame();
        }
        return Image();
    }
};

#define OPEN_OR_SKIP(r, ...)                                                   \
    do {                                                                       \
        if (!(r).Open(__VA_ARGS__)) GTEST_SKIP() << "no headless GL context"; \
    } while (0)

struct Rgb {
    int r, g, b;
};

inline void ExpectNear(const RgbaImage& image, int32_t x, int32_t y, Rgb want, int tolerance,
                       const std::string& what) {
    const uint8_t* p = image.At(x, y);
    EXPECT_TRUE(std::abs(p[0] - want.r) <= tolerance && std::abs(p[1] - want.g) <= tolerance &&
                std::abs(p[2] - want.b) <= tolerance)
        << what << " at " << x << "," << y << ": " << int(p[0]) << "," << int(p[1]) << "," << int(p[2])
        << " instead of " << want.r << "," << want.g << "," << want.b << " (within " << tolerance << ")";
}

inline void ExpectPixel(const RgbaImage& image, int32_t x, int32_t y, Rgb want, const std::string& what) {
    ExpectNear(image, x, y, want, 0, what);
}

// Golden images: PELLIX_UPDATE_GOLDEN=1 writes them instead of comparing.
// Compared on red, green and blue: at least 99.5 % of the pixels within 8
// per channel (llvmpipe draws byte-identically run to run; the margin is
// for other rasterisers' aliased edges).
inline void ExpectGolden(const RgbaImage& image, const std::string& name) {
    const std::string path = std::string(PELLIX_SOURCE_DIR) + "/tests/render/golden/" + name + ".png";
    if (std::getenv("PELLIX_UPDATE_GOLDEN")) {
        ASSERT_TRUE(WritePng(path, image));
        return;
    }
    RgbaImage golden;
    std::string error;
    ASSERT_TRUE(ReadPng(path, golden, &error)) << path << ": " << error;
    const ImageDifference d = CompareImages(image, golden, 8);
    ASSERT_TRUE(d.sameSize) << name;
    EXPECT_GE(d.shareWithin, 0.995) << name << ": " << d.pixelsOutside << " pixels differ, by up to "
                                    << d.maxChannel;
}
