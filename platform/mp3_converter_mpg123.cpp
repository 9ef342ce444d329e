/*
 * Decodes MP3 to 16-bit PCM through mpg123. The search and Open build their decoders with the same
 * helper, so the search tests the very settings a stream will use. After Open, a caller alternates
 * Feed and Read, reading on while more is set and feeding again once it is not.
 */
#include "platform/mp3_converter.h"

#include <mpg123.h>

#include <mutex>
#include <new>

struct VqMp3Handle {
    mpg123_handle* decoder;
};

namespace {

// The library is started once per process, whichever thread comes first; a failed start is
// remembered and not tried again.
bool LibraryReady() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = mpg123_init() == MPG123_OK; });
    return ready;
}

bool RateSupported(int32_t rate) {
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        if (rates[i] == rate) return true;
    return false;
}

// A decoder that gives only 16-bit PCM at the sound's own rate and channel
// count, mixing or resampling when the frames say otherwise.
mpg123_handle* NewDecoder(int32_t channels, int32_t rate) {
    int error = 0;
    mpg123_handle* h = mpg123_new(nullptr, &error);
    if (!h) return nullptr;
    const int layout = channels == 2 ? MPG123_STEREO : MPG123_MONO;
    // All output formats are cleared before the single wanted one is allowed; otherwise the
    // decoder could pick another that suits the frames.
    if (mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0) != MPG123_OK ||
        mpg123_format_none(h) != MPG123_OK ||
        mpg123_format(h, rate, layout, MPG123_ENC_SIGNED_16) != MPG123_OK) {
        mpg123_delete(h);
        return nullptr;
    }
    return h;
}

}  // namespace

int32_t VqFindMp3Converter(int32_t channels, int32_t rate, VqPcmFormat* pcm) {
    if (!LibraryReady()) return kMp3SearchFailed;
    // The channel count is checked here because NewDecoder takes anything but 2 as mono.
    if ((channels != 1 && channels != 2) || !RateSupported(rate)) return kMp3NoConverter;
    mpg123_handle* probe = NewDecoder(channels, rate);
    if (!probe) return kMp3NoConverter;
    mpg123_delete(probe);
    if (pcm) *pcm = VqPcmFormat::Pcm16(uint16_t(channels), uint32_t(rate));
    return kMp3Found;
}

bool VqMp3Stream::Open(int32_t channels, int32_t rate) {
    Close();
    if (!LibraryReady()) return false;
    mpg123_handle* h = NewDecoder(channels, rate);
    if (!h) return false;
    if (mpg123_open_feed(h) != MPG123_OK) {
        mpg123_delete(h);
        return false;
    }
    handle_ = new (std::nothrow) VqMp3Handle{h};
    if (!handle_) {
        // No handle owns the decoder yet, so Close could not free it.
        mpg123_delete(h);
        return false;
    }
    return true;
}

void VqMp3Stream::Close() {
    if (!handle_) return;
    mpg123_close(handle_->decoder);
    mpg123_delete(handle_->decoder);
    delete handle_;
    handle_ = nullptr;
}

bool VqMp3Stream::Feed(const uint8_t* bytes, size_t size) {
    if (!handle_) return false;
    if (size == 0) return true;
    return mpg123_feed(handle_->decoder, bytes, size) == MPG123_OK;
}

int64_t VqMp3Stream::Read(uint8_t* out, size_t capacity, bool* more) {
    *more = false;
    if (!handle_) return -1;
    size_t total = 0;
    while (total < capacity) {
        size_t done = 0;
        const int r = mpg123_read(handle_->decoder, out + total, capacity - total, &done);
        total += done;
        // A format notice is not an error and may come without PCM, so reading goes on.
        if (r == MPG123_NEW_FORMAT || (r == MPG123_OK && done > 0)) continue;
        // Success without any bytes would repeat forever, so the loop ends here.
        if (r == MPG123_OK) break;
        // The input has run dry: if 4096 bytes were asked for and 2304 came, 2304 is returned and
        // more stays false.
        if (r == MPG123_NEED_MORE || r == MPG123_DONE) return int64_t(total);
        // A failure loses what this read would have given; the decoder
        // looks for the next frame header when fed again.
        return total > 0 ? int64_t(total) : -1;
    }
    *more = total >= capacity;
    // A full buffer sets more without checking that PCM is really left, so the next Read may
    // return 0.
    return int64_t(total);
}
