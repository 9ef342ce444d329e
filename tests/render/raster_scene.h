// Movies drawn through the raster backend, as headless_scene.h draws them
// through the OpenGL one.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "player/player.h"
#include "player/player_scene.h"
#include "render/raster/raster_draw.h"
#include "swf/reader.h"
#include "tests/support/memory_stream.h"
#include "tests/support/png.h"
#include "tests/support/swf_writer.h"

// Loads a movie from bytes into a player, draws it into a raster target and reads the result back
// as an RGBA image. Open must succeed first, since it makes the draw that Frame and Image
// dereference. Step moves the timeline without drawing, and Frame draws without moving it.
struct RasterScene {
    std::unique_ptr<VqPlayer> player = std::make_unique<VqPlayer>();
    VqPlayerScene scene{*player};
    // Declared last of the three so that it is destroyed first, before the scene and player it was
    // given pointers to.
    std::unique_ptr<VqRasterDraw> draw;
    // Forces full draws even through StepAndDraw, which passes Frame no argument.
    bool alwaysFull = false;

    // False (with the test failed) when the movie does not load or the
    // target cannot be made.
    bool Open(const Bytes& swf, int32_t w, int32_t h) {
        player->loop = true;
        MemoryStream stream(swf);
        VqSwfReader reader;
        if (!player->Init() || !reader.LoadMovie(stream, *player)) {
            ADD_FAILURE() << "the fixture does not load";
            return false;
        }
        draw = std::make_unique<VqRasterDraw>(player.get(), &scene);
        draw->dictionary = &player->dictionary;
        if (!draw->Init() || !draw->SetSize(w, h)) {
            ADD_FAILURE() << "no raster target";
            return false;
        }
        return true;
    }

    void Step() { player->StepTimeline(); }
    void Frame(bool forceFull = false) { draw->DrawFrame(-1, -1, forceFull || alwaysFull); }
    RgbaImage Image() const {
        RgbaImage image;
        image.width = draw->Width();
        image.height = draw->Height();
        // Four elements per pixel: 200 by 100 needs 80,000.
        image.pixels.resize(size_t(image.width) * size_t(image.height) * 4);
        // A failed read fails the test but still returns the image.
        EXPECT_TRUE(draw->ReadRgba(image.pixels.data()));
        return image;
    }
    // Draws after every step, so 3 steps make three draws and return the last; 0 steps just read
    // the target as it stands.
    RgbaImage StepAndDraw(int steps = 1) {
        for (int i = 0; i < steps; ++i) {
            Step();
            Frame();
        }
        return Image();
    }
};
