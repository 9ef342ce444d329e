// Writes the benchmark movies for swfrender --bench into a folder:
// sprites500.swf (500 moving nested sprites with gradients, 600 frames),
// bitmaps400.swf and bitmaps400-cxform.swf (400 translucent pictures,
// plain and under colour transforms).
#include <cstdio>
#include <string>

#include "tests/support/bench_movies.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_bench_movies DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const bool ok = WriteFile(dir + "/sprites500.swf", MovingSpritesMovie(500, 600)) &&
                    WriteFile(dir + "/bitmaps400.swf", TransformedBitmapsMovie(400, false)) &&
                    WriteFile(dir + "/bitmaps400-cxform.swf", TransformedBitmapsMovie(400, true));
    if (!ok) std::fprintf(stderr, "make_bench_movies: cannot write into %s\n", dir.c_str());
    return ok ? 0 : 1;
}
