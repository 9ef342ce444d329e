/*
 * Hands PCM blocks to a wave device while the manager tracks them: Write puts a block on the
 * manager's pending list before the device gets it, and the device reports it finished through
 * BufferDone, which passes it back to the manager with its serial.
 */
#include "audio/wave_out.h"

#include "audio/audio_manager.h"
#include "audio/decoder.h"

VqAudioWaveOut::VqAudioWaveOut(VqAudioManager& owner, VqWaveDevice* device)
    : owner_(owner), device_(device) {
    if (device_) device_->SetDoneHandler(this);
}

VqAudioWaveOut::~VqAudioWaveOut() {
    Close();
    delete device_;
}

int32_t VqAudioWaveOut::Open(const VqPcmFormat& format) {
    // A device that is already open keeps the format it was opened with; the new one is ignored
    // and only a reset runs.
    if (open_) return Reset();
    if (!device_ || device_->Open(format) != kWaveOk) return kWaveOpenFailed;
    open_ = true;
    format_ = format;
    return kWaveOk;
}

int32_t VqAudioWaveOut::Reset() { return open_ ? device_->Reset() : kWaveOk; }
int32_t VqAudioWaveOut::Pause() { return open_ ? device_->Pause() : kWaveOk; }
int32_t VqAudioWaveOut::Restart() { return open_ ? device_->Restart() : kWaveOk; }

int32_t VqAudioWaveOut::Close() {
    if (!open_) return kWaveOk;
    // Cleared first, so even when the device fails to close, later resets and pauses do nothing
    // and Open starts afresh.
    open_ = false;
    return device_->Close();
}

int32_t VqAudioWaveOut::Write(VqAudioBlock* block) {
    if (!open_) {
        VqAudioBlock::Free(block);
        return kWaveOk;
    }
    // Listed before the device sees it: the device may hand it back at once.
    owner_.AddPending(block);
    if (device_->Write(&block->wave) == kWaveOk) return kWaveOk;
    owner_.DropPending(block);
    return kWaveCallFailed;
}

void VqAudioWaveOut::BufferDone(VqWaveDevice*, VqWaveBuffer* buffer) {
    // The wave buffer is the block's first member.
    owner_.BufferDone(reinterpret_cast<VqAudioBlock*>(buffer), buffer->serial);
}
