/*
 * Encodes raw frames into a video by feeding them through a pipe to an ffmpeg child process, and
 * prints progress on stderr. Start checks the output path, builds the command line and spawns the
 * child; Write then pushes one whole frame per call, and Finish closes the pipe, reaps the child
 * and judges the result. The pipe's write end, the child's pid and the log file are the state
 * these steps share, with -1 or null meaning gone. The destructor goes through Abandon, so an
 * encoder dropped before Finish kills its child and deletes the partial file.
 */
#include "tools/video_export.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

// The frame rate as ffmpeg reads a rational; movie rates are 8.8 fixed point.
std::string RateText(double rate) {
    // Rounded to 256ths: 29.97 gives 7672/256, and a rate that rounds to zero or below falls back
    // to 12, sent as 3072/256.
    const long n = std::lround(rate * 256);
    return std::to_string(n > 0 ? n : 12 * 256) + "/256";
}

// The frames' time at the rate ffmpeg is given.
double Seconds(const VideoEncoder::Format& format) {
    // The rounding must match RateText, or the sound would be cut to a different length than the
    // frames play for. 600 frames at 12 give 600 * 256 / 3072 = 50 seconds.
    const long n = std::lround(format.frameRate * 256);
    return double(format.frames) * 256.0 / double(n > 0 ? n : 12 * 256);
}

// Asked before an unlink, so that an output path naming a device such as /dev/null is left in
// place.
bool IsRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

VideoEncoder::~VideoEncoder() { Abandon(); }

// Keeps the first reason when several failures follow each other, and returns false so that
// callers can return its result directly.
bool VideoEncoder::Failed(const std::string& what) {
    if (problem_.empty()) problem_ = what;
    return false;
}

// ffmpeg's first error names the cause; later ones follow from it.
std::string VideoEncoder::FirstLogLine() const {
    // Call this only once the child has been reaped: ffmpeg's stderr shares this file's offset, so
    // rewinding earlier would make it write over its own messages.
    if (!log_) return {};
    std::fflush(log_);
    std::rewind(log_);
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, log_)) {
        std::string line = buffer;
        while (!line.empty() && std::strchr("\r\n -", line.back())) line.pop_back();
        // "[mp4 @ 0x5572...] " names an ffmpeg part, which says nothing to users.
        if (line.size() > 1 && line[0] == '[' && line.find("] ") != std::string::npos)
            line.erase(0, line.find("] ") + 2);
        // Our names, not the protocol form ffmpeg was given.
        for (size_t at; (at = line.find("file:" + outPath_)) != std::string::npos;) line.erase(at, 5);
        // Lines left empty by the trimming are passed over, and the next one is tried.
        if (!line.empty()) return line;
    }
    return {};
}

bool VideoEncoder::Start(const std::string& outPath, const Format& format) {
    outPath_ = outPath;
    // Widened before multiplying: 30000 by 20000 pixels need 2.4 billion bytes, which overflows
    // 32-bit signed arithmetic.
    frameBytes_ = size_t(format.width) * size_t(format.height) * 4;
    // A missing folder or a read-only place is said in our words, before
    // ffmpeg starts.
    const int probe = open(outPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    // Opening without O_TRUNC leaves existing content alone at this point, but creates a missing
    // file.
    if (probe < 0) return Failed("cannot write " + outPath + ": " + std::strerror(errno));
    close(probe);

    log_ = std::tmpfile();
    int fds[2];
    // Close-on-exec keeps the write end out of ffmpeg. If it inherited a copy, closing ours in
    // Finish would never show it the end of its input.
    if (!log_ || pipe2(fds, O_CLOEXEC) != 0) return Failed(std::string("cannot start ffmpeg: ") + std::strerror(errno));
    input_ = fds[1];
    // A write to an ffmpeg that has gone returns EPIPE instead of ending us.
    signal(SIGPIPE, SIG_IGN);

    const std::string size = std::to_string(format.width) + "x" + std::to_string(format.height);
    const std::string rate = RateText(format.frameRate);
    // Raw video carries no header, so pixel format, size and rate must come before the -i they
    // describe. The -y is needed because the probe has already created the output file, and
    // -nostdin because standard input carries frames, not key commands.
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-nostdin", "-xerror", "-loglevel", "error", "-y",
                                     "-f", "rawvideo", "-pix_fmt", "rgba", "-video_size", size,
                                     "-framerate", rate, "-i", "pipe:0"};
    // The file: prefix stops a colon in the path from being read as a protocol name. The sound
    // becomes input 1, which the 1:a mapping below relies on.
    if (!format.wavPath.empty()) args.insert(args.end(), {"-i", "file:" + format.wavPath});
    args.insert(args.end(), {"-map", "0:v"});
    if (!format.wavPath.empty()) {
        // The sound track as long as the frames, to the sample.
        char length[64];
        // The padding lengthens a short track and the trim cuts a long one; for 50 seconds both
        // get 50.000000.
        std::snprintf(length, sizeof length, "apad=whole_dur=%.6f,atrim=end=%.6f", Seconds(format),
                      Seconds(format));
        args.insert(args.end(), {"-map", "1:a", "-af", length, "-c:a", "aac", "-b:a", "192k"});
    }
    // H.264 in 4:2:0 wants even sizes: an odd stage gets one black line.
    args.insert(args.end(), {"-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-c:v", "libx264", "-preset", "veryfast",
                             "-crf", "18", "-pix_fmt", "yuv420p", "file:" + outPath});
    std::vector<char*> argv;
    // These pointers go into the strings of args, which must not change or go away until the spawn
    // call has returned.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Frames arrive on descriptor 0, and errors go to a file rather than a pipe, so ffmpeg can't
    // block on messages nobody reads before it ends.
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fileno(log_), 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, so the child needs SIGPIPE put back to its
    // default.
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, "ffmpeg", &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // With our copy of the read end closed, ffmpeg holds the only one left here, and its exit
    // turns a blocked write into EPIPE.
    close(fds[0]);
    // The spawn call returns its error number instead of setting errno.
    if (spawned != 0) {
        if (IsRegularFile(outPath)) unlink(outPath.c_str());
        if (spawned == ENOENT) return Failed("cannot run ffmpeg: it is not installed (not found on PATH)");
        return Failed(std::string("cannot run ffmpeg: ") + std::strerror(spawned));
    }
    child_ = child;
    return true;
}

bool VideoEncoder::Write(const uint8_t* rgba) {
    if (input_ < 0) return Failed("ffmpeg is not running");
    size_t done = 0;
    // A write may take only part of a frame, so the rest is sent from where it stopped. A full
    // pipe blocks here, which holds the caller to ffmpeg's pace.
    while (done < frameBytes_) {
        const ssize_t n = write(input_, rgba + done, frameBytes_ - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // ffmpeg has stopped reading: what it said or how it ended
            // tells why.
            Finish();
            // Finish has usually recorded a better reason, which Failed keeps; this text remains
            // when ffmpeg quit with status 0 and no message.
            return Failed("ffmpeg stopped taking frames");
        }
        done += size_t(n);
    }
    return true;
}

bool VideoEncoder::Finish() {
    // Closing comes before waiting: ffmpeg reads until the end of its input, so the other order
    // would leave both processes waiting.
    if (input_ >= 0) close(input_);
    input_ = -1;
    // With no child left to wait for, a repeated call reports the earlier outcome again.
    if (child_ < 0) return problem_.empty();
    int status = 0;
    while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    // A reaped pid may be reused by the system, so Abandon must not find it here and signal it.
    child_ = -1;
    // ffmpeg says only errors, and some (a full disk while it writes the
    // file's end) still leave it with status 0.
    const std::string said = FirstLogLine();
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && said.empty()) return problem_.empty();
    // Gives, for example, "ffmpeg failed with exit status 1" when the log is empty, or "ffmpeg
    // failed: " and the logged line, without the status.
    std::string what = "ffmpeg failed";
    if (WIFSIGNALED(status))
        what = "ffmpeg was ended by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    else if (said.empty())
        what += " with exit status " + std::to_string(WEXITSTATUS(status));
    if (!said.empty()) what += ": " + said;
    if (IsRegularFile(outPath_)) unlink(outPath_.c_str());
    problem_ = what;  // ffmpeg's own word says more than a broken pipe
    return false;
}

// The child is reaped before the unlink, so it is no longer writing the file. After Finish there
// is no child, so a completed video stays and only the log is closed.
void VideoEncoder::Abandon() {
    if (child_ >= 0) {
        if (input_ >= 0) close(input_);
        input_ = -1;
        kill(child_, SIGTERM);
        int status;
        while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
        }
        child_ = -1;
        if (IsRegularFile(outPath_)) unlink(outPath_.c_str());
    }
    if (input_ >= 0) close(input_);
    input_ = -1;
    if (log_) std::fclose(log_);
    log_ = nullptr;
}

// Since shown_ starts equal to start_, the first line waits a full gap, and very short work prints
// only its last line.
ProgressLine::ProgressLine(long total)
    : total_(total), terminal_(isatty(STDERR_FILENO) == 1), start_(std::chrono::steady_clock::now()),
      shown_(start_) {}

void ProgressLine::Update(long done) {
    // Recorded even when nothing is printed, so that Finish shows the true final count.
    done_ = done;
    const auto now = std::chrono::steady_clock::now();
    const auto gap = terminal_ ? std::chrono::milliseconds(100) : std::chrono::milliseconds(1000);
    if (now - shown_ < gap) return;
    shown_ = now;
    Print(done, false);
}

void ProgressLine::Finish() { Print(done_, true); }

void ProgressLine::Abandon() {
    if (terminal_) std::fputs("\r\033[K", stderr);
}

void ProgressLine::Print(long done, bool last) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // 150 of 1200 frames after 10 seconds make 15 fps; the other 1050 need 70 seconds, shown as
    // "1:10 left". Before the first frame the rate is 0 and the estimate is left out, which avoids
    // dividing by zero.
    const double fps = seconds > 0 ? double(done) / seconds : 0;
    char line[160];
    int n = std::snprintf(line, sizeof line, "frame %ld of %ld, %.1f fps", done, total_, fps);
    if (last) {
        std::snprintf(line + n, sizeof line - size_t(n), ", %.1f s", seconds);
    } else if (fps > 0) {
        const long left = std::lround(double(total_ - done) / fps);
        std::snprintf(line + n, sizeof line - size_t(n), ", %ld:%02ld left", left / 60, left % 60);
    }
    // The carriage return goes back over the previous text, and the escape sequence erases what a
    // longer one left behind.
    if (terminal_)
        std::fprintf(stderr, "\r%s\033[K%s", line, last ? "\n" : "");
    else
        std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
}
