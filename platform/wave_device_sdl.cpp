// The sound card through SDL2's audio subsystem. SDL pulls PCM from a
// callback on its own thread; the callback drains the written blocks in
// order and hands each finished one back from there.
//
// SDL is loaded when sound is first opened, not linked: linked, it and
// the forty-odd libraries it needs sit in every process's global symbol
// scope, which the GL driver's own loading (tens of thousands of symbols)
// then searches, and a headless frame that plays no sound waited some 7 ms
// longer for its GL display.
#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/wave_device.h"

namespace {

// ALSA prints its own complaints on stderr when there is no card; the one
// line below says what matters. The library is looked up, not linked: it
// is only there when SDL's ALSA driver is.
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsa() {
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (!alsa) alsa = dlopen("libasound.so.2", RTLD_LAZY);
    if (!alsa) return;
    using SetHandler = int (*)(AlsaErrorHandler);
    auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set) set(QuietAlsa);
    // Left loaded: SDL uses it from here on.
}

// The SDL functions this device calls, looked up in the library once.
struct SdlFunctions {
    decltype(&SDL_InitSubSystem) InitSubSystem;
    decltype(&SDL_GetError) GetError;
    decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
    decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
    decltype(&SDL_LockAudioDevice) LockAudioDevice;
    decltype(&SDL_UnlockAudioDevice) UnlockAudioDevice;
    decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
    decltype(&SDL_GetAudioDeviceStatus) GetAudioDeviceStatus;
};
SdlFunctions sdl;

template <typename F>
bool Find(void* library, F& slot, const char* name) {
    slot = reinterpret_cast<F>(dlsym(library, name));
    return slot != nullptr;
}

bool LoadSdl() {
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    // Left loaded: its audio thread runs its code until the process ends.
    return library && Find(library, sdl.InitSubSystem, "SDL_InitSubSystem") &&
           Find(library, sdl.GetError, "SDL_GetError") &&
           Find(library, sdl.OpenAudioDevice, "SDL_OpenAudioDevice") &&
           Find(library, sdl.PauseAudioDevice, "SDL_PauseAudioDevice") &&
           Find(library, sdl.LockAudioDevice, "SDL_LockAudioDevice") &&
           Find(library, sdl.UnlockAudioDevice, "SDL_UnlockAudioDevice") &&
           Find(library, sdl.CloseAudioDevice, "SDL_CloseAudioDevice") &&
           Find(library, sdl.GetAudioDeviceStatus, "SDL_GetAudioDeviceStatus");
}

void SayOnce(const char* why) {
    static std::atomic<bool> said{false};
    if (!said.exchange(true)) std::fprintf(stderr, "pellix: no sound output (%s); playing silently\n", why);
}

// Tried again at each open until it works: a sound server may come up, or
// the driver asked for may change, while the program runs.
bool AudioSubsystemReady() {
    static std::mutex lock;
    static bool ready = false, alsaQuiet = false;
    static const bool loaded = LoadSdl();
    std::lock_guard<std::mutex> guard(lock);
    if (ready) return true;
    if (!loaded) {
        SayOnce("SDL 2 cannot be loaded");
        return false;
    }
    if (!alsaQuiet) {
        SilenceAlsa();
        alsaQuiet = true;
    }
    ready = sdl.InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!ready) SayOnce(sdl.GetError());
    return ready;
}

class SdlWaveDevice : public VqWaveDevice {
public:
    ~SdlWaveDevice() override { Close(); }

    int32_t Open(const VqPcmFormat& format) override {
        if (device_) return Reset();
        if (!AudioSubsystemReady() || format.bitsPerSample != 16 || format.channels == 0)
            return kWaveOpenFailed;
        SDL_AudioSpec want;
        std::memset(&want, 0, sizeof want);
        want.freq = int(format.samplesPerSec);
        want.format = AUDIO_S16SYS;
        want.channels = uint8_t(format.channels);
        want.samples = 1024;
        want.callback = &SdlWaveDevice::Fill;
        want.userdata = this;
        SDL_AudioSpec have;
        // SDL converts to whatever the card takes.
        device_ = sdl.OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!device_) {
            SayOnce(sdl.GetError());
            return kWaveOpenFailed;
        }
        blockAlign_ = format.blockAlign;
        sdl.PauseAudioDevice(device_, 0);
        return kWaveOk;
    }

    bool IsOpen() const override { return device_ != 0; }

    int32_t Write(VqWaveBuffer* buffer) override {
        if (!device_ || !buffer || Lost()) return kWaveCallFailed;
        buffer->deviceNext = nullptr;
        std::lock_guard<std::mutex> guard(queueLock_);
        if (last_)
            last_->deviceNext = buffer;
        else
            first_ = buffer;
        last_ = buffer;
        queued_ += buffer->length;
        return kWaveOk;
    }

    int64_t QueuedBytes() const override {
        std::lock_guard<std::mutex> guard(queueLock_);
        return device_ ? queued_ : -1;
    }

    int32_t Reset() override {
        if (!device_) return kWaveOk;
        VqWaveBuffer* all;
        {
            // Under SDL's lock the callback is not between blocks.
            sdl.LockAudioDevice(device_);
            std::lock_guard<std::mutex> guard(queueLock_);
            all = first_;
            first_ = last_ = nullptr;
            offset_ = 0;
            queued_ = 0;
            sdl.UnlockAudioDevice(device_);
        }
        while (all) {
            VqWaveBuffer* next = all->deviceNext;
            Done(all);
            all = next;
        }
        return Lost() ? kWaveCallFailed : kWaveOk;
    }

    int32_t Pause() override {
        if (!device_) return kWaveOk;
        if (Lost()) return kWaveCallFailed;
        sdl.PauseAudioDevice(device_, 1);
        return kWaveOk;
    }

    int32_t Restart() override {
        if (!device_) return kWaveOk;
        if (Lost()) return kWaveCallFailed;
        sdl.PauseAudioDevice(device_, 0);
        return kWaveOk;
    }

    int32_t Close() override {
        if (!device_) return kWaveOk;
        sdl.CloseAudioDevice(device_);  // waits for the callback to return
        device_ = 0;
        VqWaveBuffer* all = first_;
        first_ = last_ = nullptr;
        offset_ = 0;
        queued_ = 0;
        while (all) {
            VqWaveBuffer* next = all->deviceNext;
            Done(all);
            all = next;
        }
        return kWaveOk;
    }

private:
    bool Lost() const { return sdl.GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED; }

    static void Fill(void* self, Uint8* out, int bytes) {
        static_cast<SdlWaveDevice*>(self)->Drain(out, uint32_t(bytes));
    }

    void Drain(uint8_t* out, uint32_t bytes) {
        while (bytes > 0) {
            VqWaveBuffer* finished = nullptr;
            {
                std::lock_guard<std::mutex> guard(queueLock_);
                VqWaveBuffer* b = first_;
                if (!b) break;
                const uint32_t n = std::min(bytes, b->length - offset_);
                std::memcpy(out, b->data + offset_, n);
                out += n;
                bytes -= n;
                offset_ += n;
                queued_ -= n;
                if (offset_ >= b->length) {
                    first_ = b->deviceNext;
                    if (!first_) last_ = nullptr;
                    offset_ = 0;
                    finished = b;
                }
            }
            if (finished) Done(finished);
        }
        std::memset(out, 0, bytes);  // ran dry: silence
    }

    SDL_AudioDeviceID device_ = 0;
    uint16_t blockAlign_ = 0;
    mutable std::mutex queueLock_;  // the queue is shared with SDL's callback thread
    VqWaveBuffer* first_ = nullptr;
    VqWaveBuffer* last_ = nullptr;
    uint32_t offset_ = 0;
    int64_t queued_ = 0;  // bytes of the queue not yet played
};

}  // namespace

VqWaveDevice* VqNewSdlWaveDevice() { return new (std::nothrow) SdlWaveDevice; }
