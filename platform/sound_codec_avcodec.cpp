/*
 * Decodes Nellymoser and Speex packets to interleaved 16-bit PCM with libavcodec, which is loaded
 * at run time. Library calls go through the function table that Av fills once, and its ready flag
 * must be checked before a pointer is used. Open does that check, so a stream with a handle can
 * rely on the table. Decode sends one packet, drains the frames it yields and converts them into a
 * buffer that the handle owns and reuses.
 */
#include "platform/sound_codec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/macros.h>
}

#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <new>

#include "core/memory.h"

// Owns everything it points to; Close releases it all. The packet and frame are emptied and reused
// from call to call, while samples starts null and only grows.
struct VqCodecHandle {
    AVCodecContext* context;
    AVPacket* packet;
    AVFrame* frame;
    int16_t* samples;
    size_t capacity;  // in samples
};

namespace {

// The library is opened by name the first time a codec is asked for, as
// few movies need it and it brings a long chain of libraries with it:
// linked in, every program would load them all at start.
struct AvLibrary {
    // True only when both libraries opened and all the pointers below were found.
    bool ready = false;
    decltype(&avcodec_find_decoder) findDecoder;
    decltype(&avcodec_alloc_context3) allocContext;
    decltype(&avcodec_open2) open;
    decltype(&avcodec_free_context) freeContext;
    decltype(&avcodec_send_packet) sendPacket;
    decltype(&avcodec_receive_frame) receiveFrame;
    decltype(&av_packet_alloc) packetAlloc;
    decltype(&av_packet_free) packetFree;
    decltype(&av_new_packet) newPacket;
    decltype(&av_packet_unref) packetUnref;
    decltype(&av_frame_alloc) frameAlloc;
    decltype(&av_frame_free) frameFree;
    decltype(&av_frame_unref) frameUnref;
    decltype(&av_channel_layout_default) defaultLayout;
    decltype(&av_sample_fmt_is_planar) isPlanar;
    decltype(&av_get_packed_sample_fmt) packedFormat;
};

// T is deduced from the table member, so the looked-up address gets the signature the headers
// declare.
template <typename T>
bool Find(void* library, T& to, const char* name) {
    to = reinterpret_cast<T>(dlsym(library, name));
    return to != nullptr;
}

// Runs the loading once, even with several threads asking; a failure is remembered too. The
// libraries are not closed again, so the pointers stay valid.
const AvLibrary& Av() {
    static AvLibrary av;
    static std::once_flag once;
    std::call_once(once, [] {
        // The versions the headers describe: another would not match them.
        void* util = dlopen("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
        void* codec = dlopen("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
        if (!util || !codec) return;
        // Packet functions live in libavcodec, frame, layout and sample format functions in
        // libavutil. The chain stops at the first missing name and leaves ready false.
        av.ready = Find(codec, av.findDecoder, "avcodec_find_decoder") &&
                   Find(codec, av.allocContext, "avcodec_alloc_context3") && Find(codec, av.open, "avcodec_open2") &&
                   Find(codec, av.freeContext, "avcodec_free_context") &&
                   Find(codec, av.sendPacket, "avcodec_send_packet") &&
                   Find(codec, av.receiveFrame, "avcodec_receive_frame") &&
                   Find(codec, av.packetAlloc, "av_packet_alloc") && Find(codec, av.packetFree, "av_packet_free") &&
                   Find(codec, av.newPacket, "av_new_packet") && Find(codec, av.packetUnref, "av_packet_unref") &&
                   Find(util, av.frameAlloc, "av_frame_alloc") && Find(util, av.frameFree, "av_frame_free") &&
                   Find(util, av.frameUnref, "av_frame_unref") &&
                   Find(util, av.defaultLayout, "av_channel_layout_default") &&
                   Find(util, av.isPlanar, "av_sample_fmt_is_planar") &&
                   Find(util, av.packedFormat, "av_get_packed_sample_fmt");
    });
    return av;
}

AVCodecID CodecId(VqSoundCodec codec) { return codec == kCodecSpeex ? AV_CODEC_ID_SPEEX : AV_CODEC_ID_NELLYMOSER; }

// Limits are tested while the value is still a float, since converting one out of range to an
// integer is undefined. 0.5 gives 16384; 1.0 would give 32768 and is held at 32767.
int16_t Clip(float v) {
    const float s = v * 32768.0f;
    return int16_t(s >= 32767.0f ? 32767 : s <= -32768.0f ? -32768 : int32_t(s));
}

// One sample of the frame, whatever layout the decoder chose.
int16_t SampleAt(const AVFrame* f, int channel, int index, int channels) {
    const auto fmt = AVSampleFormat(f->format);
    const bool planar = Av().isPlanar(fmt) != 0;
    // Planar frames keep a plane per channel, packed ones interleave all channels in plane 0: in
    // packed stereo, channel 1 of index 5 is at 5 * 2 + 1 = 11.
    const uint8_t* base = f->extended_data[planar ? channel : 0];
    const int at = planar ? index : index * channels + channel;
    // Planar formats are mapped to their packed twins, so one case serves both. 32-bit samples
    // keep their upper 16 bits, and formats not listed come out as silence.
    switch (Av().packedFormat(fmt)) {
        case AV_SAMPLE_FMT_S16: return reinterpret_cast<const int16_t*>(base)[at];
        case AV_SAMPLE_FMT_FLT: return Clip(reinterpret_cast<const float*>(base)[at]);
        case AV_SAMPLE_FMT_S32: return int16_t(reinterpret_cast<const int32_t*>(base)[at] >> 16);
        default: return 0;
    }
}

// Count is in samples, hence the doubling for bytes. The handle changes only after the allocation
// has succeeded.
bool Reserve(VqCodecHandle& h, size_t count) {
    if (count <= h.capacity) return true;
    auto* grown = static_cast<int16_t*>(VqRealloc(h.samples, count * 2));
    if (!grown) return false;
    h.samples = grown;
    h.capacity = count;
    return true;
}

}  // namespace

bool VqSoundCodecAvailable(VqSoundCodec codec) { return Av().ready && Av().findDecoder(CodecId(codec)) != nullptr; }

const char* VqSoundCodecName(VqSoundCodec codec) { return codec == kCodecSpeex ? "Speex" : "Nellymoser"; }

bool VqSoundCodecStream::Open(VqSoundCodec codec, int32_t channels, int32_t rate) {
    Close();
    const AvLibrary& av = Av();
    const AVCodec* decoder = av.ready ? av.findDecoder(CodecId(codec)) : nullptr;
    if (!decoder) return false;
    AVCodecContext* context = av.allocContext(decoder);
    if (!context) return false;
    // Channels and rate must be set before the codec is opened, as its setup reads them.
    av.defaultLayout(&context->ch_layout, channels);
    context->sample_rate = rate;
    AVPacket* packet = av.packetAlloc();
    AVFrame* frame = av.frameAlloc();
    // Built before the results are checked, so that Close can clean up after whichever step
    // failed; the library's free functions accept null pointers.
    handle_ = new (std::nothrow) VqCodecHandle{context, packet, frame, nullptr, 0};
    if (!packet || !frame || !handle_ || av.open(context, decoder, nullptr) < 0) {
        // Without a handle Close does nothing, so the three parts are freed here.
        if (!handle_) {
            av.packetFree(&packet);
            av.frameFree(&frame);
            av.freeContext(&context);
        }
        Close();
        return false;
    }
    return true;
}

void VqSoundCodecStream::Close() {
    if (!handle_) return;
    const AvLibrary& av = Av();
    av.packetFree(&handle_->packet);
    av.frameFree(&handle_->frame);
    av.freeContext(&handle_->context);
    VqFree(handle_->samples);
    delete handle_;
    handle_ = nullptr;
}

const int16_t* VqSoundCodecStream::Decode(const uint8_t* bytes, size_t size, size_t* count) {
    *count = 0;
    // The limit of 16777216 bytes also keeps the size within int for the packet call.
    if (!handle_ || size == 0 || size > (1u << 24)) return nullptr;
    VqCodecHandle& h = *handle_;
    const AvLibrary& av = Av();
    // The library reads a little past a packet's end: the packet gets its
    // own padded copy.
    if (av.newPacket(h.packet, int(size)) < 0) return nullptr;
    std::memcpy(h.packet->data, bytes, size);
    const int sent = av.sendPacket(h.context, h.packet);
    // The decoder holds its own reference to what it accepted, so the copy is released here
    // whether or not sending worked.
    av.packetUnref(h.packet);
    if (sent < 0) return nullptr;
    size_t n = 0;
    // A packet may yield several frames, or none yet. Taking them all leaves the decoder ready for
    // the next packet.
    while (av.receiveFrame(h.context, h.frame) == 0) {
        const int channels = h.frame->ch_layout.nb_channels;
        const int frames = h.frame->nb_samples;
        // The channel count comes from the frame, not from Open. Space is reserved for the samples
        // so far plus this frame: 160 stereo samples after 320 stored ones need 640. If that
        // fails, the frame is dropped and draining goes on.
        if (channels >= 1 && frames > 0 && Reserve(h, n + size_t(frames) * size_t(channels))) {
            for (int i = 0; i < frames; ++i)
                for (int c = 0; c < channels; ++c) h.samples[n++] = SampleAt(h.frame, c, i, channels);
        }
        av.frameUnref(h.frame);
    }
    *count = n;
    // Null when nothing was decoded, even if the buffer exists from an earlier call.
    return n ? h.samples : nullptr;
}
