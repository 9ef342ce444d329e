// Runs the swfinfo executable as a user would.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "swf/reader.h"
#include "tests/support/button_writer.h"
#include "tests/support/json.h"
#include "tests/support/fixtures.h"
#include "tests/support/hostile_movies.h"
#include "tests/support/memory_stream.h"
#include "tools/info/movie_info.h"
#include "tools/info/play_info.h"
#include "tools/info/shape_info.h"
#include "swf/load_target.h"
#include "tests/support/swf_writer.h"

namespace {

// The tests here write movies to temporary files, run the built tool on them through a shell, and
// check its exit status, standard output and standard error. Output is checked as text, as parsed
// JSON, or byte for byte against the same description built in this process from the same movie.
// Every run that goes through the helper ends up in one of these records, where a status of -1
// means that no exit code was obtained.
struct ToolRun {
    int status = -1;
    std::string out, err;
};

// The arguments go into a shell command as they are, so a caller quotes a path that needs it.
// popen gives one pipe, which carries standard output; standard error goes to a file and is read
// back afterwards.
ToolRun SwfInfo(const std::string& args) {
    // Tests run in parallel processes: every file here carries the pid.
    std::string errFile = testing::TempDir() + "swfinfo_stderr_" + std::to_string(getpid()) + ".txt";
    std::string cmd = std::string(PELLIX_BINARY_DIR) + "/tools/swfinfo " + args + " 2>" + errFile;
    ToolRun r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // pclose waits for the command to end, so the error file is complete when it is read below.
    // What it returns is a wait status, not an exit code, and has to be taken apart with the W
    // macros.
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    Bytes e = ReadFileBytes(errFile);
    r.err.assign(e.begin(), e.end());
    return r;
}

// The pid in front keeps parallel test processes apart, so a name has to be unique only within its
// own process.
std::string Temp(const std::string& name, const Bytes& bytes) {
    std::string path = testing::TempDir() + std::to_string(getpid()) + "_" + name;
    WriteFile(path, bytes);
    return path;
}

// Sanitizer builds reserve far more address space than any limit a test
// could set, so limits are tried on plain builds only.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCanLimitMemory = false;
#else
// Where this is false, the doubling-clips test runs without its limit and the out-of-memory test
// skips.
constexpr bool kCanLimitMemory = true;
#endif

// The shell answers with a nonzero status both when ffmpeg is not found and when it fails, so only
// a working one counts.
bool HaveFfmpeg() { return std::system("ffmpeg -version >/dev/null 2>&1") == 0; }

}  // namespace

TEST(SwfInfo, FailuresGiveOneLineAndExitCodeOne) {
    SwfHeader tiny;
    // A pixel is 20 twips, so a right edge at 19 falls just short of one.
    tiny.xMax = 19;
    // The reason is only the beginning of what follows the path in the message; the tool may add
    // detail after it.
    struct Case {
        std::string path, reason;
    } cases[] = {
        {"/nonexistent/movie.swf", "no such file"},
        {Temp("empty.swf", {}), "not an SWF file"},
        {testing::TempDir(), "is a directory"},
        {Temp("text.swf", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}), "not an SWF file"},
        {Temp("short.swf", BuildSwf(SwfHeader(), SwfTags().End(), false, 20)), "file length below 21"},
        {Temp("stage.swf", BuildSwf(tiny, SwfTags().End())), "stage smaller than one pixel"},
        {Temp("headeronly.swf", Bytes{'C', 'W', 'S', 6, 100, 0, 0, 0}), "body could not be read or inflated"},
    };
    for (const Case& c : cases) {
        ToolRun r = SwfInfo("'" + c.path + "'");
        EXPECT_EQ(r.status, 1) << c.path;
        // rfind with position 0 matches only at the very start, so this is a prefix test. Together
        // with the newline count below it pins the error output to one line.
        EXPECT_EQ(r.err.rfind("swfinfo: cannot load " + c.path + ": " + c.reason, 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

TEST(SwfInfo, JsonNamesTheTagWhereAFailingWalkStopped) {
    // One level more than the reader accepts, so the walk has to stop inside these sprites.
    SwfTags body = NestedSprites(VqSwfReader::kMaxSpriteNesting + 1);
    SwfTags t;
    // The label, the action and a ShowFrame come before the nested sprites, so frame one is
    // complete when the walk stops and can still be described.
    t.FrameLabel("intro").DoAction({0x06, 0x00}).ShowFrame().Raw(body.Data()).ShowFrame().End();
    SwfHeader h;
    h.frameCount = 2;
    Bytes file = BuildSwf(h, t, true);
    std::string path = Temp("failing.swf", file);
    ToolRun r = SwfInfo("--json " + path);
    // A walk that stops early is not a load failure: the tool exits with 0 and reports the stop in
    // its output.
    ASSERT_EQ(r.status, 0) << r.err;
    bool ok = false;
    Json j = Json::Parse(r.out, &ok);
    ASSERT_TRUE(ok) << r.out;
    EXPECT_EQ(j["header"]["signature"].String(), "CWS");
    EXPECT_EQ(j["walk"]["end"].String(), "nesting-limit");
    EXPECT_EQ(j["walk"]["tagCode"].Int(), 39);
    EXPECT_EQ(j["walk"]["tagName"].String(), "DefineSprite");
    // The sprite tag follows the header (8 + RECT + 4), the label and the action.
    EXPECT_GT(j["walk"]["offset"].Int(), 20);
    EXPECT_EQ(j["frames"][size_t(0)]["label"].String(), "intro");
    EXPECT_EQ(j["frames"][size_t(0)]["records"][size_t(0)]["actions"][size_t(0)]["action"].String(), "Play");

    ToolRun text = SwfInfo(path);
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("tagName=\"DefineSprite\""), std::string::npos) << text.out;
}

TEST(SwfInfo, MoviesWrittenByFfmpeg) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    std::string dir = testing::TempDir();
    std::string plain = dir + std::to_string(getpid()) + "_ffmpeg_default.swf";
    std::string mjpeg = dir + std::to_string(getpid()) + "_ffmpeg_mjpeg.swf";
    // One second at 10 frames a second gives the 10 frames expected below.
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=10 -t 1 -f swf " + plain).c_str()), 0);
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=176x144:rate=15 -f lavfi "
                           "-i sine=frequency=440:sample_rate=22050 -t 1 -c:v mjpeg -c:a libmp3lame -f swf " +
                           mjpeg)
                              .c_str()),
              0);

    // The default video codec is a DefineVideoStream, skipped like any
    // unknown tag; the header's counts are as ffmpeg wrote them.
    Json a = Json::Parse(SwfInfo("--json " + plain).out);
    EXPECT_EQ(a["stage"]["pixels"]["width"].Int(), 160);
    EXPECT_EQ(a["stage"]["pixels"]["height"].Int(), 120);
    EXPECT_EQ(a["frameRate"].Number(), 10);
    EXPECT_EQ(a["frameCount"]["header"].Int(), 10);
    EXPECT_EQ(a["frameCount"]["loaded"].Int(), 10);
    EXPECT_EQ(a["walk"]["end"].String(), "end");

    // JPEG frames with MP3 stream sound: the header says 0 frames, so the
    // tags up to the first ShowFrame make the one frame that is loaded.
    Json b = Json::Parse(SwfInfo("--json " + mjpeg).out);
    EXPECT_EQ(b["stage"]["pixels"]["width"].Int(), 176);
    EXPECT_EQ(b["frameRate"].Number(), 15);
    EXPECT_EQ(b["frameCount"]["header"].Int(), 0);
    EXPECT_EQ(b["frameCount"]["loaded"].Int(), 1);
    bool streamStart = false;
    // Only the first frame's records are searched, and those of other types are passed over; the
    // flag makes sure that at least one stream start was really checked.
    for (const Json& rec : b["frames"][size_t(0)]["records"].Items()) {
        if (rec["type"].String() != "stream-start") continue;
        streamStart = true;
        EXPECT_EQ(rec["format"].Int(), 2);  // MP3
        EXPECT_EQ(rec["rate"].Int(), 22050);
    }
    EXPECT_TRUE(streamStart);
}

namespace {

// Gives the text the tool should print for a whole tree. PrintText writes to a FILE, so a memory
// stream catches it; the JSON form needs the closing newline added.
std::string Printed(const InfoNode& node, bool json) {
    if (json) return node.ToJson() + "\n";
    char* buffer = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&buffer, &size);
    node.PrintText(out);
    // The buffer and its size are certain to be current only after a flush or close, so the stream
    // is closed before they are read. The buffer then belongs to the caller, hence the free.
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

}  // namespace

TEST(SwfInfo, MoviesPrintPieceByPieceAsTheWholeDocumentWould) {
    std::vector<Bytes> files = FixtureMovies();
    files.push_back(LargeMovie(5, true, 2));
    files.push_back(TinyTimelinesMovie(30));
    SwfTags empty;
    empty.End();
    files.push_back(BuildSwf(SwfHeader(), empty));  // no characters, no frames
    int n = 0;
    for (const Bytes& file : files) {
        const std::string path = Temp("whole" + std::to_string(n++) + ".swf", file);
        VqLoadedMovie movie;
        VqSwfReader reader;
        MemoryStream stream(file);
        // A movie the reader refuses has no description to compare with, so it is passed over.
        if (!reader.LoadMovie(stream, movie)) continue;
        for (bool json : {true, false}) {
            for (bool shapes : {false, true}) {
                // The tree is built anew for each combination of flags, because the shapes are
                // added to it in place.
                InfoNode whole = DescribeMovie(path, reader, movie);
                if (shapes) whole.Set("shapes", DescribeShapes(movie.dictionary));
                std::string args = std::string(json ? "--json " : "") + (shapes ? "--shapes " : "") + path;
                ToolRun r = SwfInfo(args);
                ASSERT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(r.out, Printed(whole, json)) << args;
            }
        }
    }
}

TEST(SwfInfo, AShapeOfManyEdgesDescribesABoundedNumberOfThem) {
    ToolRun r = SwfInfo("--json --shapes " + Temp("edges.swf", ManyEdgesMovie(20000)));
    ASSERT_EQ(r.status, 0) << r.err;
    bool ok = false;
    Json j = Json::Parse(r.out, &ok);
    ASSERT_TRUE(ok);
    const Json& shape = j["shapes"][size_t(0)];
    int64_t described = 0;
    for (const Json& group : shape["edge groups"].Items()) described += int64_t(group.Items().size());
    // The limit holds for the whole shape, not for each group, so the sizes of all groups are
    // added up first.
    EXPECT_EQ(described, kMaxDescribedEdges);
    EXPECT_GT(shape["edge count"].Int(), 19000);
    // The edge count stays the full one, so the edges described and those left out add up to it.
    EXPECT_EQ(shape["edges not described"].Int(), shape["edge count"].Int() - kMaxDescribedEdges);
}

TEST(SwfInfo, PlaybackPrintsStepByStepAsTheWholeDocumentWould) {
    const Bytes file = LargeMovie(6, false, 3);
    const std::string path = Temp("play.swf", file);
    for (bool json : {true, false}) {
        // Each round gets a fresh stream, since describing the playback reads the movie from it.
        MemoryStream stream(file);
        const char* error = nullptr;
        InfoNode whole = DescribePlayback(stream, 4, error);
        ASSERT_EQ(error, nullptr);
        const std::string expected = Printed(whole, json);
        ToolRun r = SwfInfo(std::string(json ? "--json " : "") + "--play 4 " + path);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, expected);
    }
}

TEST(SwfInfo, PlaybackOfDoublingClipsStaysSmall) {
    // A sprite that places two copies of itself: every step holds tens of
    // thousands of clips, and a step describes a bounded number of them.
    const std::string path = Temp("doubling.swf", DoublingSpritesMovie());
    // ulimit -v counts in KiB, so this is 1 GiB. It is set in the shell that starts the tool,
    // which inherits it, while the test process keeps its own limits.
    const std::string limit = kCanLimitMemory ? "ulimit -v 1048576; " : "";
    const std::string cmd = std::string(PELLIX_BINARY_DIR) + "/tools/swfinfo --json --play 3 " + path;
    ToolRun r;
    FILE* p = popen((limit + cmd + " 2>/dev/null").c_str(), "r");
    ASSERT_TRUE(p);
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int st = pclose(p);
    // Running out of memory would end the tool with code 1, so this also checks that it stayed
    // under the limit.
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
    bool ok = false;
    Json j = Json::Parse(r.out, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(j["steps"].Items().size(), 3u);
    EXPECT_GT(j["steps"][size_t(2)]["objectsNotDescribed"].Int(), 10000);
}

TEST(SwfInfo, RunningOutOfMemoryEndsWithOneLine) {
    if (!kCanLimitMemory) GTEST_SKIP() << "address-space limits do not work under the sanitizers";
    const std::string path = Temp("doubling_oom.swf", DoublingSpritesMovie());
    // Below what the description of one step needs: the tool may finish or
    // run out, but it never aborts.
    const std::string cmd = "ulimit -v 40000; " + std::string(PELLIX_BINARY_DIR) +
                            "/tools/swfinfo --play 3 " + path + " >/dev/null";
    ToolRun r;
    const std::string errFile = testing::TempDir() + "swfinfo_oom_" + std::to_string(getpid()) + ".txt";
    const int st = std::system((cmd + " 2>" + errFile).c_str());
    ASSERT_TRUE(WIFEXITED(st)) << st;
    const Bytes e = ReadFileBytes(errFile);
    r.err.assign(e.begin(), e.end());
    // An abort cannot pass: it shows either as a shell that did not exit normally, caught above,
    // or as a code above 128, which is not the 1 required here.
    if (WEXITSTATUS(st) != 0) {
        EXPECT_EQ(WEXITSTATUS(st), 1);
        EXPECT_EQ(r.err, "swfinfo: out of memory\n");
    }
}

TEST(SwfInfo, DroppedDefinitionsAndTheDisplayListThePlacementRulesLeave) {
    SwfTags inner;
    inner.ShowFrame().End();
    SwfTags t;
    t.DefineRectShape(1, 0, 0, 200, 200, 255, 0, 0);
    t.Tag(2, Bytes{9, 0});  // a shape that is nothing but its id
    t.DefineSprite(3, 1, inner);
    t.Tag(34, DefineButton2Body(5, false, {{0x0F, 1, 1}}, {}));
    t.PlaceObject2(1, 5, 0, 0).ShowFrame();
    // The same depth as the button, with the move flag set and a different character: the case the
    // display list check at the end is about.
    t.PlaceObject2(1, 3, 100, 0, "", true).ShowFrame().End();
    SwfHeader h;
    h.frameCount = 2;
    std::string path = Temp("rules.swf", BuildSwf(h, t));
    ToolRun info = SwfInfo("--json " + path);
    ASSERT_EQ(info.status, 0) << info.err;
    bool ok = false;
    // A copy, because the parsed document is a temporary that is gone after this statement; the
    // reference taken below points into this copy.
    Json walk = Json::Parse(info.out, &ok)["walk"];
    ASSERT_TRUE(ok) << info.out;
    // A dropped definition does not stop the walk, which still reaches the End tag.
    EXPECT_EQ(walk["end"].String(), "end");
    EXPECT_EQ(walk["dropped"]["count"].Int(), 1);
    EXPECT_EQ(walk["dropped"]["firstTagName"].String(), "DefineShape");
    const Json& listed = walk["dropped"]["tags"][size_t(0)];
    EXPECT_EQ(listed["tagCode"].Int(), 2);
    EXPECT_EQ(listed["tagName"].String(), "DefineShape");
    // With a single drop, the first offset and the listed tag's offset must be the same.
    EXPECT_EQ(listed["offset"].Int(), walk["dropped"]["firstOffset"].Int());
    EXPECT_FALSE(listed["reason"].String().empty());
    ToolRun text = SwfInfo(path);
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("tagName=\"DefineShape\""), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("reason="), std::string::npos) << text.out;

    ToolRun r = SwfInfo("--json --play 2 " + path);
    ASSERT_EQ(r.status, 0) << r.err;
    Json j = Json::Parse(r.out, &ok);
    ASSERT_TRUE(ok) << r.out;
    // The sprite moved onto the button's depth leaves the button there, moved.
    const Json& shown = j["steps"][size_t(1)]["displayList"][size_t(0)];
    EXPECT_EQ(shown["character"].Int(), 5);
    EXPECT_EQ(shown["kind"].String(), "button");
    EXPECT_EQ(shown["matrix"]["translateX"].Int(), 100);
}

TEST(SwfInfo, SaysWhatTheEngineDoesNotRun) {
    SwfHeader header;
    const std::string as3 = Temp(
        "as3.swf", BuildSwf(header, SwfTags().Tag(69, {0x08, 0, 0, 0}).Tag(82, {1, 0, 0, 0, 0, 0x10, 0}).ShowFrame().End()));
    const std::string video =
        Temp("video.swf", BuildSwf(header, SwfTags().Tag(60, {1, 0, 10, 0, 64, 0, 48, 0, 0, 2}).ShowFrame().End()));
    const std::string plain = Temp("plain.swf", BuildSwf(header, SwfTags().ShowFrame().End()));
    ToolRun run = SwfInfo(as3);
    EXPECT_EQ(run.status, 0);
    // The newline is part of the search, so nothing may follow the two flags on their line.
    EXPECT_NE(run.out.find("unsupported: actionScript3=true video=false\n"), std::string::npos) << run.out;
    run = SwfInfo("--json " + video);
    Json json = Json::Parse(run.out);
    EXPECT_TRUE(json["unsupported"]["video"].Bool());
    EXPECT_FALSE(json["unsupported"]["actionScript3"].Bool());
    run = SwfInfo(plain);
    // A movie that uses neither feature gets no such entry at all, rather than one with both flags
    // false.
    EXPECT_EQ(run.out.find("unsupported"), std::string::npos) << run.out;
}
