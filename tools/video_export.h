// Frames handed to the ffmpeg executable through a pipe, encoded into a
// video file, and the progress line long work shows on stderr.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

// One ffmpeg process reading raw RGBA frames of one size on its standard
// input and writing them, with the sound of a WAV file when one is given,
// as H.264 (and AAC) into the output file.
class VideoEncoder {
public:
    struct Format {
        int32_t width = 0, height = 0;
        double frameRate = 12;
        long frames = 0;      // the sound is cut or padded to their length
        std::string wavPath;  // empty: a video without an audio track
    };
    ~VideoEncoder();

    // Starts ffmpeg; false with the reason in Problem() when it cannot run
    // or the output cannot be written.
    bool Start(const std::string& outPath, const Format& format);
    // One frame of width * height * 4 bytes, top row first.
    bool Write(const uint8_t* rgba);
    // Ends the input and waits for ffmpeg; false when it failed.
    bool Finish();
    // Ends ffmpeg without a finished file and removes what it wrote.
    void Abandon();
    const std::string& Problem() const { return problem_; }
    // ffmpeg's process while it runs, else -1.
    pid_t Child() const { return child_; }

private:
    bool Failed(const std::string& what);
    std::string FirstLogLine() const;

    std::string outPath_, problem_;
    size_t frameBytes_ = 0;
    pid_t child_ = -1;
    int input_ = -1;  // the write end of ffmpeg's standard input
    FILE* log_ = nullptr;  // ffmpeg's standard error, an unlinked temporary file
};

// "frame 120 of 600, 85.3 fps, 5 s left": rewritten in place on a terminal,
// on a line of its own about once a second elsewhere.
class ProgressLine {
public:
    explicit ProgressLine(long total);
    void Update(long done);
    // The last line, ended; call once, after the last Update.
    void Finish();
    // Takes the line off a terminal, for a message in its place.
    void Abandon();

private:
    void Print(long done, bool last);

    long total_, done_ = 0;
    bool terminal_;
    std::chrono::steady_clock::time_point start_, shown_;
};
