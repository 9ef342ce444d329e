// Writes the bundled demo movie that the play command opens when it is
// given no file. It grows with what the engine can show.
#include <cstdio>

#include "tests/support/demo_movie.h"
#include "tests/support/swf_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo OUT.swf\n");
        return 2;
    }
    if (!WriteFile(argv[1], BuildDemoMovie())) {
        std::fprintf(stderr, "make_demo: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
