#include "platform/sound_codec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include <cstring>
#include <new>

#include "core/memory.h"

struct VqCodecHandle {
    AVCodecContext* context;
    AVPacket* packet;
    AVFrame* frame;
    int16_t* samples;
    size_t capacity;  // in samples
};

namespace {

AVCodecID CodecId(VqSoundCodec codec) { return codec == kCodecSpeex ? AV_CODEC_ID_SPEEX : AV_CODEC_ID_NELLYMOSER; }

int16_t Clip(float v) {
    const float s = v * 32768.0f;
    return int16_t(s >= 32767.0f ? 32767 : s <= -32768.0f ? -32768 : int32_t(s));
}

// One sample of the frame, whatever layout the decoder chose.
int16_t SampleAt(const AVFrame* f, int channel, int index, int channels) {
    const auto fmt = AVSampleFormat(f->format);
    const bool planar = av_sample_fmt_is_planar(fmt) != 0;
    const uint8_t* base = f->extended_data[planar ? channel : 0];
    const int at = planar ? index : index * channels + channel;
    switch (av_get_packed_sample_fmt(fmt)) {
        case AV_SAMPLE_FMT_S16: return reinterpret_cast<const int16_t*>(base)[at];
        case AV_SAMPLE_FMT_FLT: return Clip(reinterpret_cast<const float*>(base)[at]);
        case AV_SAMPLE_FMT_S32: return int16_t(reinterpret_cast<const int32_t*>(base)[at] >> 16);
        default: return 0;
    }
}

bool Reserve(VqCodecHandle& h, size_t count) {
    if (count <= h.capacity) return true;
    auto* grown = static_cast<int16_t*>(VqRealloc(h.samples, count * 2));
    if (!grown) return false;
    h.samples = grown;
    h.capacity = count;
    return true;
}

}  // namespace

bool VqSoundCodecAvailable(VqSoundCodec codec) { return avcodec_find_decoder(CodecId(codec)) != nullptr; }

const char* VqSoundCodecName(VqSoundCodec codec) { return codec == kCodecSpeex ? "Speex" : "Nellymoser"; }

bool VqSoundCodecStream::Open(VqSoundCodec codec, int32_t channels, int32_t rate) {
    Close();
    const AVCodec* decoder = avcodec_find_decoder(CodecId(codec));
    if (!decoder) return false;
    AVCodecContext* context = avcodec_alloc_context3(decoder);
    if (!context) return false;
    av_channel_layout_default(&context->ch_layout, channels);
    context->sample_rate = rate;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    handle_ = new (std::nothrow) VqCodecHandle{context, packet, frame, nullptr, 0};
    if (!packet || !frame || !handle_ || avcodec_open2(context, decoder, nullptr) < 0) {
        if (!handle_) {
            av_packet_free(&packet);
            av_frame_free(&frame);
            avcodec_free_context(&context);
        }
        Close();
        return false;
    }
    return true;
}

void VqSoundCodecStream::Close() {
    if (!handle_) return;
    av_packet_free(&handle_->packet);
    av_frame_free(&handle_->frame);
    avcodec_free_context(&handle_->context);
    VqFree(handle_->samples);
    delete handle_;
    handle_ = nullptr;
}

const int16_t* VqSoundCodecStream::Decode(const uint8_t* bytes, size_t size, size_t* count) {
    *count = 0;
    if (!handle_ || size == 0 || size > (1u << 24)) return nullptr;
    VqCodecHandle& h = *handle_;
    // The library reads a little past a packet's end: the packet gets its
    // own padded copy.
    if (av_new_packet(h.packet, int(size)) < 0) return nullptr;
    std::memcpy(h.packet->data, bytes, size);
    const int sent = avcodec_send_packet(h.context, h.packet);
    av_packet_unref(h.packet);
    if (sent < 0) return nullptr;
    size_t n = 0;
    while (avcodec_receive_frame(h.context, h.frame) == 0) {
        const int channels = h.frame->ch_layout.nb_channels;
        const int frames = h.frame->nb_samples;
        if (channels >= 1 && frames > 0 && Reserve(h, n + size_t(frames) * size_t(channels))) {
            for (int i = 0; i < frames; ++i)
                for (int c = 0; c < channels; ++c) h.samples[n++] = SampleAt(h.frame, c, i, channels);
        }
        av_frame_unref(h.frame);
    }
    *count = n;
    return n ? h.samples : nullptr;
}
