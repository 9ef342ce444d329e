// Writes the heavy movies the speed figures are measured on into a folder:
// curved-shapes.swf (10,000 shapes), big-shape.swf (one shape of 100,000
// edges) and moving-sprites.swf (500 moving nested sprites with gradients,
// 600 frames).
#include <cstdio>
#include <string>

#include "tests/support/bench_movies.h"
#include "tests/support/bench_scenes.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_bench_movies DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const struct {
        const char* name;
        Bytes bytes;
    } movies[] = {{"curved-shapes.swf", bench_scenes::Scene(10000)},
                  {"big-shape.swf", BigShapeMovie(100000)},
                  {"moving-sprites.swf", MovingSpritesMovie(500, 600)}};
    for (const auto& m : movies) {
        if (!WriteFile(dir + "/" + m.name, m.bytes)) {
            std::fprintf(stderr, "make_bench_movies: cannot write %s/%s\n", dir.c_str(), m.name);
            return 1;
        }
    }
    return 0;
}
