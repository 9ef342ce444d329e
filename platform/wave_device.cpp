/*
 * An environment variable picks the WAV device; unset or empty, sound goes to SDL.
 */
#include "platform/wave_device.h"

#include <cstdlib>

#include "platform/wave_device_wav.h"

VqWaveDevice* VqNewDefaultWaveDevice(const VqClock& clock) {
    const char* wav = std::getenv("PELLIX_AUDIO_WAV");
    if (wav && *wav) return VqNewWavFileDevice(wav, clock);
    return VqNewSdlWaveDevice();
}
