// The audio thread's wave output: a wave device with the format it was
// opened with, whose written blocks are kept on the manager's pending list
// until the device hands them back.
#pragma once
#include <cstdint>

#include "platform/pcm_format.h"
#include "platform/wave_device.h"

class VqAudioManager;
struct VqAudioBlock;

class VqAudioWaveOut : public VqWaveDoneHandler {
public:
    // Takes the device; it may be null (nothing is ever heard).
    VqAudioWaveOut(VqAudioManager& owner, VqWaveDevice* device);
    ~VqAudioWaveOut() override;
    VqAudioWaveOut(const VqAudioWaveOut&) = delete;
    VqAudioWaveOut& operator=(const VqAudioWaveOut&) = delete;

    // An open device is only reset (1 when that fails); otherwise it is
    // opened with `format` (5 when that fails).
    int32_t Open(const VqPcmFormat& format);
    bool IsOpen() const { return open_; }
    const VqPcmFormat& Format() const { return format_; }
    int32_t Reset();
    int32_t Pause();
    int32_t Restart();
    int32_t Close();
    // Without a device the block is freed (0). A failed write frees it (1).
    int32_t Write(VqAudioBlock* block);

    // The device's own count of what it has yet to play; -1 when closed or
    // when the device keeps no time of its own.
    int64_t QueuedBytes() const { return open_ && device_ ? device_->QueuedBytes() : -1; }

    void BufferDone(VqWaveDevice* device, VqWaveBuffer* buffer) override;
    VqWaveDevice* Device() const { return device_; }

private:
    VqAudioManager& owner_;
    VqWaveDevice* device_;
    bool open_ = false;
    VqPcmFormat format_;
};
