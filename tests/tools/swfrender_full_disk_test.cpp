// swfrender's outputs on a small file system that fills up, interrupted,
// and for a movie whose rate would make its sound endless: every output is
// whole or absent, what stood at its path before stays, and nothing
// temporary is left behind. The file system is a tmpfs mounted for the
// test where the machine allows it, else the tool runs under a file size
// limit that fails its writes the way a full disk does.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/demo_movie.h"
#include "tests/support/png.h"
#include "tests/support/sound_movie.h"
#include "tests/support/swf_writer.h"

namespace fs = std::filesystem;

namespace {

struct ToolRun {
    int status = -1;
    std::string err;
};

ToolRun Shell(const std::string& command) {
    const std::string errFile = testing::TempDir() + "full_disk_err_" + std::to_string(getpid());
    ToolRun r;
    const int st = std::system((command + " >/dev/null 2>" + errFile).c_str());
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    const Bytes e = ReadFileBytes(errFile);
    r.err.assign(e.begin(), e.end());
    std::remove(errFile.c_str());
    return r;
}

std::string SwfRender() { return std::string(PELLIX_BINARY_DIR) + "/tools/swfrender"; }

bool OneLine(const std::string& text) { return !text.empty() && text.find('\n') == text.size() - 1; }

// A folder of a few kilobytes: a tmpfs of its own, or (where mounting is
// not allowed) a folder whose writers are limited to that many bytes.
class SmallDisk {
public:
    explicit SmallDisk(int kib) : kib_(kib) {
        dir_ = testing::TempDir() + "small_disk_" + std::to_string(getpid()) + "_" + std::to_string(++count_);
        fs::create_directories(dir_);
        const std::string options = "size=" + std::to_string(kib) + "k";
        mounted_ = mount("tmpfs", dir_.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!mounted_) std::fprintf(stderr, "no tmpfs can be mounted here: writes are limited instead\n");
    }
    ~SmallDisk() {
        if (mounted_) umount(dir_.c_str());
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    const std::string& Dir() const { return dir_; }
    // The command as it runs against this disk.
    std::string Limit(const std::string& command) const {
        if (mounted_) return command;
        return "sh -c \"trap '' XFSZ; ulimit -f " + std::to_string(kib_ * 2) + "; exec " + command + "\"";
    }
    // What is in the folder besides the given names.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    static inline int count_ = 0;
    int kib_;
    std::string dir_;
    bool mounted_ = false;
};

std::string DemoMovie() {
    const std::string path = testing::TempDir() + "full_disk_demo_" + std::to_string(getpid()) + ".swf";
    WriteFile(path, BuildDemoMovie());
    return path;
}

}  // namespace

TEST(SwfRenderFullDisk, APngThatDoesNotFitLeavesNothingAndKeepsWhatWasThere) {
    const std::string movie = DemoMovie();
    SmallDisk disk(24);
    const std::string out = disk.Dir() + "/frame.png";
    ASSERT_TRUE(WriteFile(out, Bytes{'o', 'l', 'd'}));
    // 1600 by 1200 pixels of the demo do not fit in 24 KiB.
    const ToolRun r = Shell(disk.Limit(SwfRender() + " " + movie + " -o " + out + " --frame 10 --size 1600x1200"));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_NE(r.err.find("cannot write " + out), std::string::npos) << r.err;
    EXPECT_EQ(ReadFileBytes(out), (Bytes{'o', 'l', 'd'})) << "the file that was there was overwritten";
    EXPECT_EQ(disk.Names(), std::vector<std::string>{"frame.png"}) << "a temporary file was left";
    // A small one fits and replaces it whole.
    const ToolRun small = Shell(disk.Limit(SwfRender() + " " + movie + " -o " + out + " --frame 10 --size 40x30"));
    EXPECT_EQ(small.status, 0) << small.err;
    RgbaImage image;
    EXPECT_TRUE(ReadPng(out, image));
    EXPECT_EQ(image.width, 40);
    std::remove(movie.c_str());
}

TEST(SwfRenderFullDisk, AFolderOfFramesHoldsOnlyWholeFrames) {
    const std::string movie = DemoMovie();
    SmallDisk disk(64);
    const ToolRun r = Shell(disk.Limit(SwfRender() + " " + movie + " --frames 1-48 --size 400x300 --out-dir " + disk.Dir()));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("cannot write " + disk.Dir() + "/frame"), std::string::npos) << r.err;
    const std::vector<std::string> names = disk.Names();
    EXPECT_FALSE(names.empty()) << "not even one frame fitted: the disk is too small for the test";
    EXPECT_LT(names.size(), 48u);
    for (const std::string& name : names) {
        EXPECT_EQ(name.rfind("frame", 0), 0u) << "left behind: " << name;
        RgbaImage image;
        EXPECT_TRUE(ReadPng(disk.Dir() + "/" + name, image)) << name << " is cut short";
    }
    std::remove(movie.c_str());
}

TEST(SwfRenderFullDisk, SoundThatDoesNotFitLeavesNoWav) {
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string movie = FfmpegSoundMovie(22050, 2, 4.0);
    ASSERT_FALSE(movie.empty());
    SmallDisk disk(96);
    const std::string wav = disk.Dir() + "/sound.wav";
    // Four seconds of 22050 Hz stereo are 350 KiB.
    const ToolRun r = Shell(disk.Limit(SwfRender() + " " + movie + " --audio " + wav + " --frames 1-48"));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_NE(r.err.find("cannot write " + wav), std::string::npos) << r.err;
    EXPECT_TRUE(disk.Names().empty()) << "left: " << disk.Names().front();
    std::remove(movie.c_str());
}

// A movie at 1/256 frame a second: its frames are timed as the player
// plays them (a tenth of a frame a second at the slowest), and a range
// whose sound would outlast what a WAV file holds is refused at once.
TEST(SwfRenderFullDisk, ASlowMoviesSoundIsBounded) {
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string made = FfmpegSoundMovie(11025, 1, 2.0);
    ASSERT_FALSE(made.empty());
    Bytes bytes = ReadFileBytes(made);
    ASSERT_GT(bytes.size(), 30u);
    ASSERT_EQ(bytes[0], 'F') << "ffmpeg wrote a compressed movie";
    const uint32_t rectBytes = (5 + 4 * (bytes[8] >> 3) + 7) / 8;
    bytes[8 + rectBytes] = 1;  // 1/256 frame a second
    bytes[9 + rectBytes] = 0;
    const std::string movie = TempPath("slow.swf");
    ASSERT_TRUE(WriteFile(movie, bytes));
    const std::string wav = TempPath("slow.wav");
    std::remove(wav.c_str());
    ToolRun r = Shell(SwfRender() + " " + movie + " --audio " + wav + " --frames 1-6");
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes written = ReadFileBytes(wav);
    ASSERT_GE(written.size(), 44u);
    const uint32_t perSecond = uint32_t(written[28] | written[29] << 8 | written[30] << 16 | uint32_t(written[31]) << 24);
    ASSERT_GT(perSecond, 0u);
    // Six frames at a tenth of a frame a second: a minute, not 26 minutes.
    EXPECT_NEAR(double(written.size() - 44) / perSecond, 60.0, 0.5);
    std::remove(wav.c_str());
    const auto start = std::chrono::steady_clock::now();
    r = Shell(SwfRender() + " " + movie + " --audio " + wav + " --frames 1-60000");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_FALSE(fs::exists(wav));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 20.0);
    std::remove(movie.c_str());
    std::remove(made.c_str());
}

// A video: a file already at the output stays when ffmpeg is missing, and
// an export ended by a signal leaves neither the output nor its sound.
TEST(SwfRenderFullDisk, VideoOutputIsWholeOrAbsent) {
    const std::string movie = DemoMovie();
    const std::string dir = TempPath("video_out_" + std::to_string(getpid()));
    const std::string scratch = dir + "/tmp";
    fs::create_directories(scratch);
    const std::string out = dir + "/movie.mp4";
    ASSERT_TRUE(WriteFile(out, Bytes{'k', 'e', 'e', 'p'}));
    ToolRun r = Shell("PATH=/nonexistent " + SwfRender() + " " + movie + " --video " + out);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("not installed"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFileBytes(out), (Bytes{'k', 'e', 'e', 'p'})) << "the file that was there went";
    std::remove(out.c_str());
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    for (const char* signal : {"TERM", "INT", "HUP"}) {
        SCOPED_TRACE(signal);
        const std::string command = "TMPDIR=" + scratch + " " + SwfRender() + " " + movie + " --video " + out +
                                    " --frames 1-60000 --size 320x240 2>/dev/null & pid=$!; sleep 2; kill -" +
                                    signal + " $pid || echo ended-before >&2; wait $pid";
        r = Shell(command);
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(r.err.find("ended-before"), std::string::npos) << "it ended before the signal";
        std::vector<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            if (!entry.is_directory()) left.push_back(entry.path().string());
        EXPECT_TRUE(left.empty()) << "left: " << left.front();
    }
    fs::remove_all(dir);
    std::remove(movie.c_str());
}

// Paths that cannot be renamed onto: a device is written as it is (and
// stays a device), and a link to a file has its file replaced, the link
// kept.
TEST(SwfRenderFullDisk, DevicesAndLinksAtTheOutputPath) {
    const std::string movie = DemoMovie();
    const std::string dir = TempPath("links_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string piped = dir + "/piped.png";
    // Standard output a pipe: nothing there can be renamed onto.
    ToolRun r = Shell("sh -c '" + SwfRender() + " " + movie + " -o /dev/stdout --frame 3 --size 40x30 | cat > " + piped + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    RgbaImage image;
    EXPECT_TRUE(ReadPng(piped, image)) << "no picture came through standard output";
    EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
    std::vector<std::string> inDev;
    for (const auto& entry : fs::directory_iterator("/dev"))
        if (entry.path().filename().string().find(".swfrender-") != std::string::npos) inDev.push_back(entry.path());
    EXPECT_TRUE(inDev.empty()) << "left in /dev: " << inDev.front();

    const std::string file = dir + "/real.png", link = dir + "/link.png";
    ASSERT_TRUE(WriteFile(file, Bytes{'o', 'l', 'd'}));
    fs::create_symlink(file, link);
    r = Shell(SwfRender() + " " + movie + " -o " + link + " --frame 3 --size 40x30");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(ReadPng(file, image));
    fs::remove_all(dir);
    std::remove(movie.c_str());
}
