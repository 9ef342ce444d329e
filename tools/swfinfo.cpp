// swfinfo: loads a movie and prints what the loader read.
//   swfinfo [--json] [--shapes] [--play N [--mouse X,Y[,down]@STEP]... | --trace N [--time-limit S]] FILE
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "swf/load_target.h"
#include "swf/reader.h"
#include "swf/stream.h"
#include "tools/info/movie_info.h"
#include "tools/info/play_info.h"
#include "tools/info/shape_info.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: swfinfo [--json] [--shapes] [--play N [--mouse X,Y[,down]@STEP]... | --trace N [--time-limit S]] FILE\n");
    return 2;
}

int CannotLoad(const std::string& path, const char* reason) {
    std::fprintf(stderr, "swfinfo: cannot load %s: %s\n", path.c_str(), reason);
    return 1;
}

// Why a path cannot be opened as a movie file, or null when it can.
const char* OpenProblem(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return errno == ENOENT ? "no such file" : std::strerror(errno);
    // Tested before the check for a regular file, which would refuse a directory too but with a
    // vaguer reason.
    if (S_ISDIR(st.st_mode)) return "is a directory";
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    return nullptr;
}

// A step count from 0 to 100000.
bool ParseSteps(const char* text, long& steps) {
    char* end = nullptr;
    // strtol reports overflow through errno and does not clear it on success, so an old value must
    // be reset first. steps is written only when the whole text is a number in range: "10x" leaves
    // it alone.
    errno = 0;
    long n = std::strtol(text, &end, 10);
    if (errno || end == text || *end || n < 0 || n > 100000) return false;
    steps = n;
    return true;
}

int Run(int argc, char** argv) {
    bool json = false;
    bool shapes = false;
    long playSteps = -1;
    long traceSteps = -1;
    long timeLimit = 0;
    std::vector<MouseFrom> mouse;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--json")
            json = true;
        else if (arg == "--shapes")
            shapes = true;
        else if (arg == "--play" && i + 1 < argc && ParseSteps(argv[i + 1], playSteps))
            ++i;
        else if (arg == "--trace" && i + 1 < argc && ParseSteps(argv[i + 1], traceSteps))
            ++i;
        else if (arg == "--time-limit" && i + 1 < argc && ParseSteps(argv[i + 1], timeLimit) && timeLimit > 0)
            ++i;
        else if (arg == "--mouse" && i + 1 < argc && ParseMouseFrom(argv[i + 1], mouse.emplace_back()))
            ++i;
        else if (arg.size() > 1 && arg[0] == '-')
            return Usage();
        else if (path.empty())
            path = arg;
        else
            return Usage();
    }
    if (path.empty()) return Usage();

    if (const char* problem = OpenProblem(path)) return CannotLoad(path, problem);
    VqInFileStream stream;
    if (!stream.Open(path.c_str())) return CannotLoad(path, "cannot open the file");

    if (traceSteps >= 0) {
        const char* error = nullptr;
        if (!PrintTrace(stream, int(traceSteps), uint32_t(timeLimit) * 1000u, stdout, error))
            return CannotLoad(path, error);
        return 0;
    }
    if (playSteps >= 0) {
        const char* error = nullptr;
        if (!PrintPlayback(stream, int(playSteps), mouse, json, stdout, error)) return CannotLoad(path, error);
        return 0;
    }
    VqLoadedMovie movie;
    VqSwfReader reader;
    if (!reader.LoadMovie(stream, movie)) return CannotLoad(path, VqLoadErrorText(reader.Error()));
    // Printed piece by piece: a movie of many timelines is never described
    // whole in memory.
    InfoStream out(stdout, json);
    PrintMovie(out, DescribeMovieHead(path, reader, movie), movie);
    if (shapes) PrintShapes(out, movie.dictionary);
    out.End();
    return 0;
}

// The engine's own allocations fail softly; what the description builds
// with the standard containers ends the tool, when memory runs out, with
// one line instead of an abort (what was printed so far stays).
void OutOfMemory() {
    std::fflush(stdout);
    std::fputs("swfinfo: out of memory\n", stderr);
    _exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    std::set_new_handler(OutOfMemory);
    return Run(argc, argv);
}
