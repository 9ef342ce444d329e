// Writes the fuzz target's seed corpus: small movies from the fixture
// writer, plain and compressed, plus the real movies of the shared corpus
// when it is present (they are copied into the build tree only).
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/demo_movie.h"
#include "tests/support/fixtures.h"
#include "tests/support/hostile_movies.h"
#include "tests/support/png.h"
#include "tests/support/swf_writer.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds DIR\n");
        return 2;
    }
    fs::path dir = argv[1];
    std::error_code made;
    fs::create_directories(dir, made);
    int n = 0;
    auto put = [&](const Bytes& b) {
        if (!WriteFile((dir / ("seed" + std::to_string(n) + ".swf")).string(), b)) {
            std::fprintf(stderr, "make_fuzz_seeds: cannot write into %s\n", dir.c_str());
            std::exit(1);
        }
        ++n;
    };
    put(BuildDemoMovie());
    for (const Bytes& b : FixtureMovies()) put(b);
    // Shapes that cost far more than their size when handled naively, kept
    // small so that mutations of them stay quick to run.
    for (const Bytes& b : {GotoListMovie(300), GotoListMovie(300, 65535), OversizedJpegMovie(2),
                           OversizedJpegMovie(1, true), DoublingSpritesMovie(), TinyTimelinesMovie(500),
                           ManyEdgesMovie(4000), PostScriptPathsMovie(40, 300),
                           ManyGlyphsMovie(3000), StageMovie(8192, 8192), ScriptsMovie(), SoundsMovie(),
                           TextFieldsMovie(20, 300)})
        put(b);

    // A PNG picture inside DefineBitsJPEG2 and DefineBitsJPEG4, so that
    // mutations reach the PNG decoder.
    RgbaImage picture;
    picture.width = picture.height = 4;
    for (int i = 0; i < 16; ++i) picture.pixels.insert(picture.pixels.end(), {uint8_t(i * 16), 80, 160, uint8_t(255 - i * 8)});
    const fs::path pngPath = dir / "picture.png.tmp";
    if (WritePng(pngPath.string(), picture)) {
        Bytes png = ReadFileBytes(pngPath.string());
        fs::remove(pngPath, made);
        Bytes jpeg2 = {1, 0};
        jpeg2.insert(jpeg2.end(), png.begin(), png.end());
        Bytes jpeg4 = {2, 0, uint8_t(png.size()), uint8_t(png.size() >> 8), 0, 0, 0, 1};
        jpeg4.insert(jpeg4.end(), png.begin(), png.end());
        SwfTags t;
        t.Tag(21, jpeg2).Tag(90, jpeg4).ShowFrame().End();
        put(BuildSwf(SwfHeader{}, t));
    }

#ifdef PELLIX_CORPUS_DIR
    std::error_code ec;
    for (const char* sub : {"movies", "flash-mx-tags", "swfdec-image", "gnash-samples", "swfdec-trace"}) {
        fs::path base = fs::path(PELLIX_CORPUS_DIR) / sub;
        for (auto it = fs::recursive_directory_iterator(base, ec); !ec && it != fs::end(it); it.increment(ec)) {
            if (it->path().extension() != ".swf" || fs::file_size(it->path(), ec) > 65536) continue;
            put(ReadFileBytes(it->path().string()));
        }
    }
#endif
    std::printf("make_fuzz_seeds: %d seeds in %s\n", n, dir.c_str());
    return 0;
}
