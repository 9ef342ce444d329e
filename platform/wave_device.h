// Wave output: a device opened with a PCM format that plays the blocks
// written to it in order and hands each one back when it has finished with
// it (played, or returned by a reset or close). Two devices stand behind
// the interface: the sound card through SDL2's audio subsystem, and a WAV
// file that receives what a listener would hear, in time.
#pragma once
#include <cstdint>

#include "core/clock.h"
#include "platform/pcm_format.h"

// One block of PCM as the device sees it. The writer owns the memory; the
// device reads it from Write until it hands the block back.
struct VqWaveBuffer {
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    uint64_t serial = 0;  // tells a block from a later one at the same address
    VqWaveBuffer* deviceNext = nullptr;  // the device's queue link
};

class VqWaveDevice;

// Receives finished blocks, on whatever thread the device finishes them.
class VqWaveDoneHandler {
public:
    virtual ~VqWaveDoneHandler() = default;
    virtual void BufferDone(VqWaveDevice* device, VqWaveBuffer* buffer) = 0;
};

enum VqWaveResult : int32_t {
    kWaveOk = 0,
    kWaveCallFailed = 1,
    kWaveOpenFailed = 5,
};

class VqWaveDevice {
public:
    virtual ~VqWaveDevice() = default;
    // Blocks handed back go to `done` (null: nobody is told).
    void SetDoneHandler(VqWaveDoneHandler* done) { done_ = done; }
    virtual int32_t Open(const VqPcmFormat& format) = 0;
    virtual bool IsOpen() const = 0;
    virtual int32_t Write(VqWaveBuffer* buffer) = 0;
    // Hands back every block not yet played.
    virtual int32_t Reset() = 0;
    virtual int32_t Pause() = 0;
    virtual int32_t Restart() = 0;
    // Reset, then close.
    virtual int32_t Close() = 0;
    // Bytes written and not yet played, as the device's own playing has
    // used them up; -1 when the device does not keep time by itself (a
    // device timed by the writer's clock).
    virtual int64_t QueuedBytes() const { return -1; }

protected:
    void Done(VqWaveBuffer* buffer) {
        if (done_) done_->BufferDone(this, buffer);
    }

private:
    VqWaveDoneHandler* done_ = nullptr;
};

// The sound card through SDL2. Opening fails (5) on a machine without one;
// the reason is printed once per process on stderr.
VqWaveDevice* VqNewSdlWaveDevice();

// What a listener would hear from the moment the device object is made,
// written as a 16-bit WAV file at `path` and timed by `clock`, which must
// be safe to read from any thread: silence while nothing plays, each block
// after the one before or, when the device ran dry, at the moment it was
// written; a reset drops what was not yet heard. The file keeps the format
// it was first opened with; opening with another fails.
class VqWavFileDevice;
VqWavFileDevice* VqNewWavFileDevice(const char* path, const VqClock& clock);

// The device sound goes to: a WAV file when PELLIX_AUDIO_WAV names one
// (timed by `clock`), else the sound card.
VqWaveDevice* VqNewDefaultWaveDevice(const VqClock& clock);
