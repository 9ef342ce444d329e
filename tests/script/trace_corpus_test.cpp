// The reference player's trace output for the trace corpus: every movie
// played 10 steps, its trace lines compared byte for byte. The movies
// listed in trace_expected_passes.txt must pass; a movie that passes
// without being listed is named in the log, so the list can grow.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "player/script_host.h"
#include "swf/stream.h"
#include "tests/support/fixtures.h"
#include "tools/info/play_info.h"

namespace fs = std::filesystem;

namespace {

constexpr int kShards = 8;

class StringTrace : public VqTraceSink {
public:
    void TraceLine(const char* text, int32_t length) override {
        out.append(text, size_t(length));
        out.push_back('\n');
    }
    std::string out;
};

std::set<std::string> ExpectedPasses() {
    std::set<std::string> names;
    std::ifstream in(std::string(PELLIX_SOURCE_DIR) + "/tests/script/trace_expected_passes.txt");
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') names.insert(line.substr(0, line.find(' ')));
    return names;
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class TraceCorpus : public testing::TestWithParam<int> {};

}  // namespace

TEST_P(TraceCorpus, ListedMoviesTraceAsTheReferenceDoes) {
    const std::string dir = CorpusDir("swfdec-trace");
    if (dir.empty()) GTEST_SKIP() << "../shared/corpus/swfdec-trace is not present";
    std::vector<fs::path> movies;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".swf") movies.push_back(e.path());
    std::sort(movies.begin(), movies.end());
    const std::set<std::string> expected = ExpectedPasses();
    for (size_t i = size_t(GetParam()); i < movies.size(); i += kShards) {
        const fs::path& movie = movies[i];
        const std::string name = movie.filename().string();
        VqInFileStream stream;
        ASSERT_TRUE(stream.Open(movie.c_str())) << name;
        StringTrace trace;
        const char* error = nullptr;
        // Two seconds stand in for the reference's fifteen: the movies that
        // loop for ever need only to be stopped.
        PlayTraced(stream, 10, 2000, trace, error);
        const bool passed = trace.out == ReadFile(movie.string() + ".trace");
        if (expected.count(name) && !passed) ADD_FAILURE() << name << " no longer traces as the reference does";
        if (!expected.count(name) && passed) std::printf("new pass: %s\n", name.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, TraceCorpus, testing::Range(0, kShards));
