// swfrender --video and --thumbnail as a user and a file manager run them:
// the video checked with ffprobe and against swfrender's own PNG files,
// ffmpeg failing in the ways it does, and previews of real movies.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/demo_movie.h"
#include "tests/support/png.h"
#include "tests/support/sound_movie.h"
#include "tests/support/swf_writer.h"

namespace {

namespace fs = std::filesystem;

// Holds what RunCommand saw; the status stays -1 when the shell did not exit normally.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// The process number keeps parallel runs apart. Within one process the same name gives the same
// path, so the tests use names of their own.
std::string Temp(const std::string& name) { return testing::TempDir() + std::to_string(getpid()) + "_" + name; }

std::string ReadText(const std::string& path) {
    const Bytes b = ReadFileBytes(path);
    return std::string(b.begin(), b.end());
}

// A command's status, standard output and standard error.
Outcome RunCommand(const std::string& command) {
    // Each command writes over the same two files, so their text is copied into the result before
    // the next one runs.
    const std::string outFile = Temp("video_stdout.txt"), errFile = Temp("video_stderr.txt");
    // The shell reads this line, so a command may begin with a PATH= assignment, as the failure
    // cases do. The redirections at the end belong to the last command on the line.
    const int raw = std::system((command + " >" + outFile + " 2>" + errFile).c_str());
    Outcome r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = ReadText(outFile);
    r.err = ReadText(errFile);
    return r;
}

std::string SwfRender() { return std::string(PELLIX_BINARY_DIR) + "/tools/swfrender"; }

// Both tools must run: ffmpeg encodes and decodes, ffprobe measures. The tests that need them skip
// when either is absent.
bool HaveFfmpeg() { return std::system("ffmpeg -version >/dev/null 2>&1 && ffprobe -version >/dev/null 2>&1") == 0; }

// Returns bare values, one per line, because the output format drops the section wrappers and the
// keys. -count_frames makes ffprobe decode the streams, which is what fills nb_read_frames.
// Without a stream selection it looks at all of them.
std::string Probe(const std::string& video, const std::string& entries, const std::string& streams = "") {
    return RunCommand("ffprobe -v error " + streams + " -count_frames -show_entries " + entries +
               " -of default=noprint_wrappers=1:nokey=1 " + video)
        .out;
}

// True when the only newline is the last character: "a\n" passes, "a" and "a\nb\n" do not. The
// empty test must stay, since size() - 1 would wrap round to the value find returns for no match.
bool OneLine(const std::string& text) { return !text.empty() && text.find('\n') == text.size() - 1; }

// The encoder works in 4:2:0 YCbCr at a quality of crf 18: colours come
// back within a few steps, and only pixels at sharp colour edges (where
// chroma is shared by four pixels) move further.
constexpr int32_t kVideoTolerance = 24;
// On a 320 by 240 picture of 76,800 pixels this lets 1,536 of them differ by more than the
// tolerance.
constexpr double kShareWithin = 0.98;

// The sizes are checked first, as a share of matching pixels means nothing between pictures of
// different size. A failed ASSERT ends only this helper, not the test that called it.
void ExpectFrameMatches(const std::string& decoded, const std::string& drawn, const std::string& what) {
    RgbaImage a, b;
    std::string error;
    ASSERT_TRUE(ReadPng(decoded, a, &error)) << what << ": " << error;
    ASSERT_TRUE(ReadPng(drawn, b, &error)) << what << ": " << error;
    const ImageDifference d = CompareImages(a, b, kVideoTolerance);
    ASSERT_TRUE(d.sameSize) << what;
    EXPECT_GE(d.shareWithin, kShareWithin) << what << ": largest difference " << d.maxChannel;
}

// 36 frames at 12 a second on a 320 by 240 stage: a red square that moves
// 5 pixels a frame across a blue one, beside a green bar that stays.
Bytes MovingMovie() {
    // Lengths are in twips, 20 to a pixel: the square is 120 pixels a side, and the bar is 320 by
    // 30 pixels, placed 200 pixels down.
    SwfTags t;
    t.SetBackgroundColor(40, 60, 200);
    t.DefineRectShape(1, 0, 0, 2400, 2400, 220, 30, 30);
    t.DefineRectShape(2, 0, 0, 6400, 600, 30, 200, 60);
    t.PlaceObject2(2, 2, 0, 4000);
    for (int f = 0; f < 36; ++f) {
        // The first frame places character 1 at depth 1. Later frames pass -1 for the character
        // and true at the end, which moves the object already at that depth. In frame 36 the
        // offset is 3500 twips, or 175 pixels.
        t.PlaceObject2(1, f == 0 ? 1 : -1, f * 100, 600, "", f > 0);
        t.ShowFrame();
    }
    t.End();
    SwfHeader h;
    // The header's frame count has to agree with the number of ShowFrame tags the loop wrote.
    h.xMax = 6400, h.yMax = 4800, h.frameCount = 36;
    return BuildSwf(h, t);
}

TEST(SwfRenderVideo, FramesDurationAndPicturesMatchTheMovie) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string movie = Temp("video_moving.swf");
    ASSERT_TRUE(WriteFile(movie, MovingMovie()));
    const std::string video = Temp("video_moving.mp4");

    const Outcome r = RunCommand(SwfRender() + " " + movie + " --video " + video);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("frame 36 of 36"), std::string::npos) << "the progress ends on the last frame: " << r.err;
    EXPECT_EQ(Probe(video, "stream=width,height,nb_read_frames", "-select_streams v"), "320\n240\n36\n");
    // 36 frames at 12 a second last 3.0 seconds.
    EXPECT_NEAR(std::atof(Probe(video, "format=duration").c_str()), 3.0, 0.01);
    EXPECT_EQ(Probe(video, "stream=index", "-select_streams a"), "") << "a silent movie has no audio track";

    // The first and the last frame, decoded, against swfrender's PNG files.
    const std::string dir = Temp("video_frames");
    fs::create_directories(dir);
    // ffmpeg numbers the pictures it writes from 1, so decoded001.png pairs with --frame 1.
    ASSERT_EQ(RunCommand("ffmpeg -v error -y -i " + video + " " + dir + "/decoded%03d.png").status, 0);
    // Checking both ends shows a frame lost or repeated at the start as well as one missing at the
    // end.
    for (int frame : {1, 36}) {
        char name[32];
        std::snprintf(name, sizeof name, "/decoded%03d.png", frame);
        const std::string drawn = dir + "/drawn" + std::to_string(frame) + ".png";
        ASSERT_EQ(RunCommand(SwfRender() + " " + movie + " --frame " + std::to_string(frame) + " -o " + drawn).status, 0);
        ExpectFrameMatches(dir + name, drawn, "frame " + std::to_string(frame));
    }
    RgbaImage first, last;
    ASSERT_TRUE(ReadPng(dir + "/drawn1.png", first));
    ASSERT_TRUE(ReadPng(dir + "/drawn36.png", last));
    // Guards the comparison itself. The square has moved 175 pixels and is 120 wide, so its two
    // places do not overlap and 28,800 of 76,800 pixels change. The share within tolerance is then
    // about 0.63, far below the limit.
    EXPECT_LT(CompareImages(first, last, kVideoTolerance).shareWithin, kShareWithin)
        << "the first and last frames differ, so the comparison tells them apart";
}

TEST(SwfRenderVideo, ARangeAndASize) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string movie = Temp("video_range.swf");
    ASSERT_TRUE(WriteFile(movie, BuildDemoMovie()));
    const std::string video = Temp("video_range.mp4");
    // Frames past the last play on, as the player loops.
    const Outcome r = RunCommand(SwfRender() + " " + movie + " --video " + video + " --frames 40-63 --size 275x200");
    ASSERT_EQ(r.status, 0) << r.err;
    // Progress counts the frames of the range, not those of the movie: 40 to 63 is 24 frames.
    EXPECT_NE(r.err.find("frame 24 of 24"), std::string::npos) << r.err;
    // An odd size is padded to the even one the encoder needs.
    EXPECT_EQ(Probe(video, "stream=width,height,nb_read_frames", "-select_streams v"), "276\n200\n24\n");
    // 24 frames in 2 seconds, at the movie's 12 a second.
    EXPECT_NEAR(std::atof(Probe(video, "format=duration").c_str()), 2.0, 0.01);

    // A range into a folder shows the same progress.
    const std::string dir = Temp("video_range_frames");
    // The test does not make this folder first, so a status of 0 also needs swfrender to create
    // it.
    const Outcome pngs = RunCommand(SwfRender() + " " + movie + " --frames 2-4 --out-dir " + dir);
    ASSERT_EQ(pngs.status, 0) << pngs.err;
    EXPECT_NE(pngs.err.find("frame 3 of 3"), std::string::npos) << pngs.err;
}

TEST(SwfRenderVideo, TheSoundTrackIsTheFramesSoundAndAsLong) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    // 2.5 s of pink noise at 22,050 Hz beside 30 frames at 12 a second, by
    // ffmpeg's SWF muxer.
    const std::string movie = FfmpegSoundMovie(22050, 1, 2.5, 12);
    ASSERT_FALSE(movie.empty());
    struct Range {
        const char* frames;
        // The whole movie is 30 frames, or 2.5 seconds. Frames 7 to 30 are 24 frames, or 2.0
        // seconds, and leave out the first half second of sound.
        double seconds;
    } ranges[] = {{"", 2.5}, {" --frames 7-30", 2.0}};
    for (const Range& range : ranges) {
        const std::string video = Temp("video_sound.mp4"), wav = Temp("video_sound.wav");
        const Outcome r = RunCommand(SwfRender() + " " + movie + " --video " + video + range.frames);
        ASSERT_EQ(r.status, 0) << r.err;
        // The run with --audio gets its frames spelled out, so the empty range, which means the
        // whole movie for --video, becomes 1 to 30 here.
        const std::string wavFrames = *range.frames ? range.frames : " --frames 1-30";
        ASSERT_EQ(RunCommand(SwfRender() + " " + movie + " --audio " + wav + wavFrames).status, 0);
        // Each stream's own duration is asked for, so a sound track that outlasts the pictures, or
        // ends before them, is noticed.
        EXPECT_NEAR(std::atof(Probe(video, "stream=duration", "-select_streams v").c_str()), range.seconds, 0.01)
            << range.frames;
        EXPECT_NEAR(std::atof(Probe(video, "stream=duration", "-select_streams a").c_str()), range.seconds, 0.01)
            << range.frames;
        // The track is the sound --audio writes for the same frames, through
        // a lossy codec.
        const std::vector<int16_t> heard = FfmpegDecode(video, 1), written = FfmpegDecode(wav, 1);
        // At 22,050 samples a second this is 1.5 seconds, which leaves room for the stretch
        // compared below together with its shift.
        ASSERT_GT(heard.size(), 33075u) << range.frames;
        ASSERT_GT(written.size(), 33075u) << range.frames;
        // A lossy codec can shift the sound a little. The shift is found first and the correlation
        // taken at that lag, since comparing noise out of step would score low even when the sound
        // is right.
        const long lag = BestLag(written, heard, 11025, 11025, 2048);
        EXPECT_LE(std::labs(lag), 1100) << range.frames << ": in time with the frames within 50 ms";
        EXPECT_GT(Correlation(written, heard, lag, 11025, 11025), 0.98) << range.frames;
    }
}

// An executable named ffmpeg that does what the script says, first on a
// PATH of its own.
std::string FakeFfmpeg(const std::string& name, const std::string& script) {
    // Returns the folder, not the file, because the caller puts it on the PATH. An empty string
    // means the script could not be written.
    const std::string dir = Temp("fake_" + name);
    fs::create_directories(dir);
    FILE* f = std::fopen((dir + "/ffmpeg").c_str(), "w");
    if (!f) return {};
    // The script goes in as an argument rather than as the format, so a percent sign in it would
    // be kept as it is.
    std::fprintf(f, "#!/bin/sh\n%s\n", script.c_str());
    std::fclose(f);
    // A file just made by fopen has no execute permission, and the PATH search needs it to run the
    // script.
    fs::permissions(dir + "/ffmpeg", fs::perms::owner_all);
    return dir;
}

TEST(SwfRenderVideo, AFailingFfmpegGivesOneLineAndNoFile) {
    const std::string movie = Temp("video_fail.swf");
    ASSERT_TRUE(WriteFile(movie, BuildDemoMovie()));
    const std::string video = Temp("video_fail.mp4");
    // With this many frames the tool is still writing when ffmpeg stops, so the failure has to be
    // noticed in the middle of the export.
    const std::string longRun = " --frames 1-2000";  // more than a pipe holds
    struct Case {
        const char* what;
        std::string pathDir;  // empty: the PATH as it is
        std::string output;
        // Text that the failure line must contain, so that each cause is told apart and not just
        // reported as some error.
        const char* said;
    } cases[] = {
        {"not installed", "/nonexistent", video, "not installed"},
        {"no such folder", "", Temp("no_such_folder") + "/out.mp4", "cannot write"},
        {"the disk is full", FakeFfmpeg("full", "head -c 3000000 >/dev/null; echo 'out.mp4: No space left on device' >&2; exit 1"),
         video, "No space left on device"},
        {"killed", FakeFfmpeg("killed", "head -c 3000000 >/dev/null; kill -9 $$"), video, "signal 9"},
        {"exits at once", FakeFfmpeg("exits", "exit 3"), video, "exit status 3"},
    };
    for (const Case& c : cases) {
        // A video left by an earlier case would otherwise look like one this case failed to
        // remove.
        fs::remove(video);
        // An empty folder keeps the PATH, "/nonexistent" stands alone so that no ffmpeg is found,
        // and a fake's folder comes before the system ones, which its script needs for head.
        // swfrender is named by a path with a slash, so the PATH does not matter for finding it.
        const std::string path = c.pathDir.empty() ? "" : "PATH=" + c.pathDir + (c.pathDir == "/nonexistent" ? "" : ":/usr/bin:/bin") + " ";
        const auto start = std::chrono::steady_clock::now();
        const Outcome r = RunCommand(path + SwfRender() + " " + movie + " --video " + c.output + longRun);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(r.status, 1) << c.what << ": " << r.err;
        // Progress lines may come before it; the failure is the last line.
        const size_t lastLine = r.err.rfind('\n', r.err.size() >= 2 ? r.err.size() - 2 : 0);
        // For "a\nbc\n" the search starts at index 3, before the closing newline, finds the one at
        // index 1, and the text from index 2 is "bc\n". With no earlier newline the whole text is
        // the failure.
        const std::string failure = r.err.substr(lastLine == std::string::npos ? 0 : lastLine + 1);
        EXPECT_TRUE(OneLine(failure)) << c.what << ": " << r.err;
        EXPECT_EQ(failure.find("swfrender: "), 0u) << c.what << ": " << r.err;
        EXPECT_NE(failure.find(c.said), std::string::npos) << c.what << ": " << r.err;
        EXPECT_FALSE(fs::exists(c.output)) << c.what << ": a failed export leaves no file";
        EXPECT_LT(seconds, 60) << c.what << ": no hang";
    }
    // Failures before the first frame are the only line.
    const Outcome missing = RunCommand("PATH=/nonexistent " + SwfRender() + " " + movie + " --video " + video);
    // The whole of standard error is tested here, not just its last line, so a progress line
    // before the failure would break it.
    EXPECT_TRUE(OneLine(missing.err)) << missing.err;
}

// Frame 1 shows only the background, frame 2 a red square on it.
Bytes LateMovie() {
    SwfTags t;
    t.SetBackgroundColor(255, 255, 255);
    t.DefineRectShape(1, 0, 0, 4000, 4000, 220, 20, 20);
    // Ending a frame before anything is placed is what leaves frame 1 empty.
    t.ShowFrame();
    t.PlaceObject2(1, 1, 0, 0);
    t.ShowFrame().End();
    SwfHeader h;
    h.xMax = 8000, h.yMax = 4000, h.frameCount = 2;  // 400 by 200
    return BuildSwf(h, t);
}

TEST(SwfRenderThumbnail, TheFirstFrameThatDrawsFittedIntoTheSize) {
    const std::string movie = Temp("thumb_late.swf");
    ASSERT_TRUE(WriteFile(movie, LateMovie()));
    const std::string png = Temp("thumb_late.png");
    const Outcome r = RunCommand(SwfRender() + " --thumbnail 128 " + movie + " " + png);
    ASSERT_EQ(r.status, 0) << r.err;
    RgbaImage image;
    ASSERT_TRUE(ReadPng(png, image));
    // 400 by 200 fitted into 128 is scaled by 0.32, which gives 128 by 64.
    EXPECT_EQ(image.width, 128);
    EXPECT_EQ(image.height, 64);
    // This point lies at 62.5 pixels on the stage, well inside the 200 pixel square. Frame 1 is
    // white there, so red shows that the second frame was chosen.
    const uint8_t* p = image.At(20, 20);
    EXPECT_TRUE(p[0] == 220 && p[1] == 20 && p[2] == 20) << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
}

TEST(SwfRenderThumbnail, CorpusMoviesAreQuickAndBrokenFilesWriteNothing) {
    const std::string corpus = std::string(PELLIX_CORPUS_DIR) + "/gnash-samples";
    if (!fs::is_directory(corpus)) GTEST_SKIP() << corpus << " is absent";
    std::vector<std::string> movies;
    for (const auto& entry : fs::directory_iterator(corpus))
        if (entry.path().extension() == ".swf") movies.push_back(entry.path().string());
    // A directory is listed in no fixed order, so sorting before the cut makes each run test the
    // same 20 movies.
    std::sort(movies.begin(), movies.end());
    movies.resize(std::min<size_t>(movies.size(), 20));
    // The resize above never adds entries, so a folder with fewer than 20 movies fails here.
    ASSERT_EQ(movies.size(), 20u);
    constexpr int32_t kSize = 96;
    const std::string png = Temp("thumb_corpus.png");
    for (const std::string& movie : movies) {
        // Without this the picture of the movie before could pass for this one's.
        fs::remove(png);
        const auto start = std::chrono::steady_clock::now();
        const Outcome r = RunCommand(SwfRender() + " --thumbnail 96 " + movie + " " + png);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_EQ(r.status, 0) << movie << ": " << r.err;
        // The time covers the start of the shell and of the process as well as the drawing.
        EXPECT_LT(seconds, 1.0) << movie;
        RgbaImage image;
        ASSERT_TRUE(ReadPng(png, image)) << movie;
        EXPECT_LE(image.width, kSize) << movie;
        EXPECT_LE(image.height, kSize) << movie;
        // The longer side must be exactly 96, so a small movie is scaled up too.
        EXPECT_EQ(std::max(image.width, image.height), kSize) << movie << ": fitted, not only bounded";
    }

    const Bytes whole = BuildDemoMovie();
    const std::string garbage = Temp("thumb_garbage.swf"), truncated = Temp("thumb_truncated.swf");
    // The file opens with the signature of a compressed movie, so it can be refused only by
    // looking beyond its first three bytes.
    ASSERT_TRUE(WriteFile(garbage, Bytes{'C', 'W', 'S', 6, 200, 0, 0, 0, 1, 2, 3}));
    ASSERT_TRUE(WriteFile(truncated, Bytes(whole.begin(), whole.begin() + 40)));
    for (const std::string& broken : {garbage, truncated, Temp("thumb_no_such.swf")}) {
        // Removed before each run, so a picture found afterwards can only come from the broken
        // file.
        fs::remove(png);
        const Outcome r = RunCommand(SwfRender() + " --thumbnail 96 " + broken + " " + png);
        EXPECT_EQ(r.status, 1) << broken << ": " << r.err;
        EXPECT_TRUE(OneLine(r.err)) << broken << ": " << r.err;
        EXPECT_FALSE(fs::exists(png)) << broken;
    }
}

TEST(SwfRenderThumbnail, TheInstalledEntryRunsTheInstalledTool) {
    // Installs into a folder of its own, so the test changes nothing on the system and can delete
    // the whole tree at the end.
    const std::string prefix = Temp("install");
    const Outcome r = RunCommand("cmake --install " + std::string(PELLIX_BINARY_DIR) + " --prefix " + prefix);
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    const std::string entry = ReadText(prefix + "/share/thumbnailers/pellix-player.thumbnailer");
    EXPECT_NE(entry.find("[Thumbnailer Entry]\n"), std::string::npos) << entry;
    // The path must be the one under the install prefix, not the build folder. The size, input and
    // output stand in the order the thumbnail tests above pass them, and the newlines on both
    // sides pin the whole line.
    EXPECT_NE(entry.find("\nExec=" + prefix + "/bin/swfrender --thumbnail %s %i %o\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nMimeType=application/x-shockwave-flash;application/vnd.adobe.flash.movie;\n"),
              std::string::npos)
        << entry;
    EXPECT_TRUE(fs::exists(prefix + "/bin/swfrender"));
    fs::remove_all(prefix);
}

}  // namespace
