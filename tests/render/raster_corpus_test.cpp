// The raster backend against the reference player's screenshots: every
// movie of the swfdec image suite drawn after ten steps, by both backends,
// and the raster one must come at least as close as the OpenGL one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/render/headless_scene.h"
#include "tests/render/raster_scene.h"
#include "tests/support/fixtures.h"
#include "tests/support/memory_stream.h"

namespace {

// How close a picture is to the reference: the share of pixels within the
// suite's own tolerance of 3 per channel, and the mean channel difference.
struct Closeness {
    double within3 = 0;
    double meanError = 0;
};

Closeness Compare(const RgbaImage& image, const RgbaImage& reference) {
    Closeness c;
    if (image.width != reference.width || image.height != reference.height) return c;
    c.within3 = CompareImages(image, reference, 3).shareWithin;
    int64_t sum = 0;
    const size_t total = size_t(image.width) * size_t(image.height);
    for (size_t i = 0; i < total; ++i)
        for (int ch = 0; ch < 3; ++ch) sum += std::abs(int(image.pixels[4 * i + ch]) - int(reference.pixels[4 * i + ch]));
    c.meanError = double(sum) / double(total * 3);
    return c;
}

// The frames are opaque: what blending left in alpha is not the picture.
RgbaImage Opaque(RgbaImage image) {
    for (size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
    return image;
}

std::vector<std::string> MovieNames(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 4 && name.substr(name.size() - 4) == ".swf") names.push_back(name.substr(0, name.size() - 4));
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(RasterCorpus, EveryMovieComesAsCloseToTheReferenceAsTheGLBackend) {
    const std::string dir = CorpusDir("swfdec-image");
    if (dir.empty()) GTEST_SKIP() << "corpus folder swfdec-image is absent";
    const char* dump = std::getenv("PELLIX_DUMP_DIR");  // where to write the frames, to look at them
    std::printf("%-28s %9s %9s %9s %9s\n", "movie", "raster<=3", "gl<=3", "raster", "gl");
    std::printf("%-28s %9s %9s %9s %9s\n", "", "", "", "mean err", "mean err");
    for (const std::string& name : MovieNames(dir)) {
        SCOPED_TRACE(name);
        const Bytes swf = ReadFileBytes(dir + "/" + name + ".swf");
        RgbaImage reference;
        std::string error;
        ASSERT_TRUE(ReadPng(dir + "/" + name + ".swf.png", reference, &error)) << error;

        RasterScene raster;
        ASSERT_TRUE(raster.Open(swf, reference.width, reference.height));
        const RgbaImage drawn = Opaque(raster.StepAndDraw(10));
        const Closeness r = Compare(drawn, reference);

        HeadlessScene gl;
        gl.smooth = true;  // as the player draws by default
        const bool haveGL = gl.Open(swf, reference.width, reference.height);
        Closeness g;
        if (haveGL) g = Compare(Opaque(gl.StepAndDraw(10)), reference);
        if (dump) {
            WritePng(std::string(dump) + "/" + name + ".raster.png", drawn);
            if (haveGL) WritePng(std::string(dump) + "/" + name + ".gl.png", Opaque(gl.Image()));
        }
        std::printf("%-28s %9.4f %9.4f %9.3f %9.3f\n", name.c_str(), r.within3, g.within3, r.meanError,
                    g.meanError);
        if (haveGL) {
            EXPECT_GE(r.within3, g.within3) << "fewer pixels within the tolerance than the GL backend";
            EXPECT_LE(r.meanError, g.meanError) << "further from the reference than the GL backend";
        }
    }
}

}  // namespace

namespace {

// The other corpus movies have no screenshots: each is played twenty steps
// and drawn through the raster backend, partly redrawn as the player does,
// with no shape abandoned and the frame always drawn in the end.
TEST(RasterCorpus, OtherMoviesDrawWithoutFailure) {
    int drawn = 0;
    for (const char* folder : {"gnash-samples", "flash-mx-tags"}) {
        const std::string dir = CorpusDir(folder);
        if (dir.empty()) continue;
        for (const std::string& name : MovieNames(dir)) {
            SCOPED_TRACE(std::string(folder) + "/" + name);
            const Bytes swf = ReadFileBytes(dir + "/" + name + ".swf");
            auto player = std::make_unique<VqPlayer>();
            VqPlayerScene scene(*player);
            MemoryStream stream(swf);
            VqSwfReader reader;
            player->loop = true;
            if (!player->Init() || !reader.LoadMovie(stream, *player) || !player->rootClip) continue;
            VqRasterDraw draw(player.get(), &scene);
            draw.dictionary = &player->dictionary;
            ASSERT_TRUE(draw.SetSize(160, 120));
            for (int step = 0; step < 20; ++step) {
                player->StepTimeline();
                draw.DrawFrame(80, 60, step == 19);
                EXPECT_EQ(draw.stats.shapesFailed, 0) << "step " << step;
            }
            EXPECT_TRUE(draw.stats.drew);
            ++drawn;
        }
    }
    if (drawn == 0) GTEST_SKIP() << "corpus folders gnash-samples and flash-mx-tags are absent";
}

}  // namespace
