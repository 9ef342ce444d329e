#include "tests/support/demo_movie.h"

Bytes BuildDemoMovie() {
    constexpr int kFrames = 48;
    SwfTags t;
    t.SetBackgroundColor(0x20, 0x30, 0x48);
    t.DefineRectShape(1, 0, 0, 1600, 1600, 0xE0, 0x40, 0x40);
    t.DefineRectShape(2, 0, 0, 1000, 1000, 0x40, 0xC0, 0x60);
    t.DefineRectShape(3, -400, -400, 400, 400, 0xF0, 0xD0, 0x30);

    SwfTags sprite;
    sprite.PlaceObject2(1, 3, 0, 0);
    sprite.ShowFrame();
    for (int i = 1; i < 8; ++i) {
        sprite.PlaceObject2(1, -1, i * 120, 0, "", true);
        sprite.ShowFrame();
    }
    sprite.End();
    t.DefineSprite(10, 8, sprite);

    t.FrameLabel("start");
    t.PlaceObject2(1, 1, 800, 800);
    t.PlaceObject2(2, 2, 8000, 5000);
    t.PlaceObject2(3, 10, 5500, 2000, "spinner");
    t.ShowFrame();
    for (int f = 1; f < kFrames; ++f) {
        t.PlaceObject2(1, -1, 800 + f * 180, 800, "", true);
        t.PlaceObject2(2, -1, 8000 - f * 120, 5000 - f * 60, "", true);
        if (f == kFrames / 2) t.FrameLabel("middle");
        if (f == kFrames - 1) t.DoAction({0x8C, 0x06, 0x00, 's', 't', 'a', 'r', 't', 0x00, 0x06, 0x00});
        t.ShowFrame();
    }
    t.End();

    SwfHeader h;
    h.version = 4;
    h.xMax = 11000;
    h.yMax = 8000;
    h.frameCount = kFrames;
    return BuildSwf(h, t, true);
}
