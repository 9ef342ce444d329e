// The WAV-file wave device: what a listener would hear, written to a file
// in time. Besides the file it keeps a log of the writes, so that tests and
// tools can see when sound started and how it lined up with frames.
#pragma once
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/wave_device.h"

class VqWavFileDevice : public VqWaveDevice {
public:
    struct WriteRecord {
        uint32_t tick;        // clock when written
        uint32_t bytes;
        uint64_t heardFrame;  // sample frame of the file at which it starts to be heard
    };

    VqWavFileDevice(const char* path, const VqClock& clock);
    ~VqWavFileDevice() override;

    int32_t Open(const VqPcmFormat& format) override;
    bool IsOpen() const override;
    int32_t Write(VqWaveBuffer* buffer) override;
    int32_t Reset() override;
    int32_t Pause() override;
    int32_t Restart() override;
    int32_t Close() override;

    // Brings the file up to the clock's present: the blocks due by now are
    // heard and handed back.
    void Catch();
    // The device goes away under its user, as a pulled headset does:
    // queued blocks are handed back, nothing more is heard, and every
    // later call but Close fails.
    void Disconnect();

    std::vector<WriteRecord> Writes() const;
    // Silence heard between two blocks while open and playing: the device
    // ran dry.
    uint64_t GapFrames() const;
    // Everything written to the file so far, in frames.
    uint64_t HeardFrames() const;
    bool Failed() const { return failed_; }

private:
    uint64_t NowFrame() const;
    void PlayUntil(uint64_t frame);
    void Emit(const uint8_t* bytes, uint64_t frames);
    void EmitSilence(uint64_t frames);
    void HandBackAll();
    void PatchHeader();

    const VqClock& clock_;
    const uint32_t origin_;
    FILE* file_ = nullptr;
    bool failed_ = false;
    bool formatSet_ = false;
    VqPcmFormat format_;
    bool open_ = false, paused_ = false, gone_ = false;
    bool heardAudio_ = false;  // a block was heard since the device was opened or reset
    VqWaveBuffer* first_ = nullptr;
    VqWaveBuffer* last_ = nullptr;
    uint32_t frontOffset_ = 0;  // bytes of the first block already heard
    uint64_t queuedFrames_ = 0;
    uint64_t fileFrames_ = 0;
    uint64_t gapFrames_ = 0;
    uint64_t pendingGap_ = 0;  // silence heard since the last block ran out
    std::vector<WriteRecord> writes_;
    mutable std::mutex lock_;
};
