/*
 * Renders queued PCM blocks into a WAV file against a clock, without a thread of its own. Time
 * moves only inside calls: those that change what is playing first run PlayUntil to the clock's
 * present frame, which writes the due audio or silence and hands finished blocks back. fileFrames_
 * doubles as the playing position. The done handler runs with lock_ held, so it must not call a
 * locking method of the same device.
 */
#include "platform/wave_device_wav.h"

#include <cstring>
#include <new>

namespace {

void PutU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Lowest byte first, as WAV stores numbers, whatever the machine's own order: 44100 (0xAC44)
// becomes 44 AC 00 00.
void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

constexpr long kHeaderBytes = 44;

}  // namespace

VqWavFileDevice* VqNewWavFileDevice(const char* path, const VqClock& clock) {
    return new (std::nothrow) VqWavFileDevice(path, clock);
}

VqWavFileDevice::VqWavFileDevice(const char* path, const VqClock& clock)
    : clock_(clock), origin_(clock.TickCount()) {
    file_ = path && *path ? std::fopen(path, "wb") : nullptr;
    failed_ = !file_;
}

VqWavFileDevice::~VqWavFileDevice() {
    // Comes before the guard because Close takes the same non-recursive lock.
    Close();
    std::lock_guard<std::mutex> guard(lock_);
    if (!formatSet_) {
        // Nothing was ever played: an empty file of the commonest format.
        format_ = VqPcmFormat::Pcm16(2, 44100);
        formatSet_ = true;
    }
    if (file_) {
        PatchHeader();
        std::fclose(file_);
    }
}

uint64_t VqWavFileDevice::NowFrame() const {
    if (!formatSet_) return 0;
    // The unsigned 32-bit difference survives a wrap of the tick count: from 0xFFFFFF00 to 0x100
    // is 512 ms. At 44100 Hz, 1500 ms gives frame 66150.
    const uint64_t elapsed = uint32_t(clock_.TickCount() - origin_);
    return elapsed * format_.samplesPerSec / 1000;
}

void VqWavFileDevice::Emit(const uint8_t* bytes, uint64_t frames) {
    if (frames == 0) return;
    if (file_ && std::fwrite(bytes, format_.blockAlign, size_t(frames), file_) != frames) failed_ = true;
    // Counted even without a file or after a failed write, so the timeline and the handing back go
    // on.
    fileFrames_ += frames;
}

void VqWavFileDevice::EmitSilence(uint64_t frames) {
    static const uint8_t zeros[4096] = {};
    const uint64_t perWrite = sizeof zeros / format_.blockAlign;
    for (uint64_t left = frames; left > 0;) {
        const uint64_t n = left < perWrite ? left : perWrite;
        Emit(zeros, n);
        left -= n;
    }
}

// What the speaker gives out until `frame`: the queued blocks in order
// while open and playing, silence otherwise.
void VqWavFileDevice::PlayUntil(uint64_t frame) {
    while (fileFrames_ < frame) {
        const uint64_t want = frame - fileFrames_;
        if (!open_ || paused_ || gone_ || !first_) {
            EmitSilence(want);
            // Silence after a heard block is only a possible gap: Write counts it when another
            // block follows, and Close discards it.
            if (open_ && !paused_ && !gone_ && heardAudio_) pendingGap_ += want;
            return;
        }
        VqWaveBuffer* b = first_;
        // Whole frames only. A block with less than one gives left 0 and is handed back at once,
        // so the loop still moves on.
        const uint64_t left = (b->length - frontOffset_) / format_.blockAlign;
        const uint64_t n = left < want ? left : want;
        Emit(b->data + frontOffset_, n);
        frontOffset_ += uint32_t(n * format_.blockAlign);
        queuedFrames_ -= n;
        heardAudio_ = true;
        if (n == left) {
            // Unlinked before Done, since the writer may reuse the block once it has it back.
            first_ = b->deviceNext;
            if (!first_) last_ = nullptr;
            frontOffset_ = 0;
            Done(b);
        }
    }
}

void VqWavFileDevice::HandBackAll() {
    while (VqWaveBuffer* b = first_) {
        first_ = b->deviceNext;
        Done(b);
    }
    last_ = nullptr;
    frontOffset_ = 0;
    queuedFrames_ = 0;
}

void VqWavFileDevice::PatchHeader() {
    if (!file_ || !formatSet_) return;
    uint8_t h[kHeaderBytes];
    const uint32_t dataBytes = uint32_t(fileFrames_ * format_.blockAlign);
    std::memcpy(h, "RIFF", 4);
    PutU32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutU32(h + 16, 16);
    PutU16(h + 20, format_.formatTag);
    PutU16(h + 22, format_.channels);
    PutU32(h + 24, format_.samplesPerSec);
    PutU32(h + 28, format_.avgBytesPerSec);
    PutU16(h + 32, format_.blockAlign);
    PutU16(h + 34, format_.bitsPerSample);
    std::memcpy(h + 36, "data", 4);
    PutU32(h + 40, dataBytes);
    // On the first call end is 0, so the position moves past the header to where samples begin;
    // later calls return to the end to append.
    const long end = std::ftell(file_);
    std::fseek(file_, 0, SEEK_SET);
    if (std::fwrite(h, 1, sizeof h, file_) != sizeof h) failed_ = true;
    std::fseek(file_, end < kHeaderBytes ? kHeaderBytes : end, SEEK_SET);
    std::fflush(file_);
}

int32_t VqWavFileDevice::Open(const VqPcmFormat& format) {
    std::lock_guard<std::mutex> guard(lock_);
    if (gone_ || format.blockAlign == 0 || format.samplesPerSec == 0) return kWaveOpenFailed;
    if (open_) {
        PlayUntil(NowFrame());
        HandBackAll();
        return kWaveOk;
    }
    if (formatSet_ && !(format == format_)) {
        std::fprintf(stderr, "pellix: the sound file keeps its first format; a stream of another is not written\n");
        return kWaveOpenFailed;
    }
    if (!formatSet_) {
        format_ = format;
        formatSet_ = true;
        PatchHeader();  // room for the header; the sizes follow at the end
    }
    PlayUntil(NowFrame());  // silence up to now
    open_ = true;
    paused_ = false;
    return kWaveOk;
}

bool VqWavFileDevice::IsOpen() const {
    std::lock_guard<std::mutex> guard(lock_);
    return open_;
}

int32_t VqWavFileDevice::Write(VqWaveBuffer* buffer) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!open_ || gone_ || !buffer) return kWaveCallFailed;
    PlayUntil(NowFrame());
    // An empty queue here means the device ran dry. At 44100 Hz, with 4410 frames written at 0 ms
    // and the next block at 150 ms (frame 6615), the gap is 2205 frames.
    if (!first_ && pendingGap_) gapFrames_ += pendingGap_;
    pendingGap_ = 0;
    // Logged before the block joins the queue: it starts after the frames already in the file and
    // those still waiting.
    writes_.push_back({clock_.TickCount(), buffer->length, fileFrames_ + queuedFrames_});
    buffer->deviceNext = nullptr;
    if (last_)
        last_->deviceNext = buffer;
    else
        first_ = buffer;
    last_ = buffer;
    queuedFrames_ += buffer->length / format_.blockAlign;
    // Sizes kept current: the file is whole even if the program is killed.
    PatchHeader();
    return kWaveOk;
}

int32_t VqWavFileDevice::Reset() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!open_) return kWaveOk;
    PlayUntil(NowFrame());
    HandBackAll();
    return gone_ ? kWaveCallFailed : kWaveOk;
}

int32_t VqWavFileDevice::Pause() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!open_) return kWaveOk;
    if (gone_) return kWaveCallFailed;
    // Time up to now belongs to the old state; setting paused_ first would turn due audio into
    // silence.
    PlayUntil(NowFrame());
    paused_ = true;
    return kWaveOk;
}

int32_t VqWavFileDevice::Restart() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!open_) return kWaveOk;
    if (gone_) return kWaveCallFailed;
    PlayUntil(NowFrame());
    paused_ = false;
    return kWaveOk;
}

int32_t VqWavFileDevice::Close() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!open_) return kWaveOk;
    PlayUntil(NowFrame());
    HandBackAll();
    open_ = false;
    heardAudio_ = false;
    pendingGap_ = 0;
    PatchHeader();
    return kWaveOk;
}

void VqWavFileDevice::Catch() {
    std::lock_guard<std::mutex> guard(lock_);
    PlayUntil(NowFrame());
}

void VqWavFileDevice::Disconnect() {
    std::lock_guard<std::mutex> guard(lock_);
    // Runs before gone_ is set, so that blocks due by now are still heard.
    PlayUntil(NowFrame());
    HandBackAll();
    gone_ = true;
}

std::vector<VqWavFileDevice::WriteRecord> VqWavFileDevice::Writes() const {
    std::lock_guard<std::mutex> guard(lock_);
    return writes_;
}

uint64_t VqWavFileDevice::GapFrames() const {
    std::lock_guard<std::mutex> guard(lock_);
    return gapFrames_;
}

// Current as of the last call that advanced the file; Catch brings it up to the present.
uint64_t VqWavFileDevice::HeardFrames() const {
    std::lock_guard<std::mutex> guard(lock_);
    return fileFrames_;
}
