// AudioOutput: SDL_QueueAudio from the main thread; the mixer keeps no playback state of its own.
#include "platform/window/AudioOutput.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

#include <cstdlib>
#include <cstring>

#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/Str.h"

namespace sk {

// Turns the sounds that an AudioSystem's sources are playing into mono float samples and queues
// them on an SDL device. mix converts elapsed time into a frame count, render sums the voices, and
// clip supplies their samples, calling loadWav when a name is first asked for. Positions are read
// from the sources and not advanced here. clips_ and missing_ keep load results between calls, and
// carry_ keeps the leftover fraction of a frame. mix needs the device that open sets up; render
// works without one.
Result<ClipSamples> loadWav(const std::string& path, int rate) {
    SDL_AudioSpec spec;
    Uint8* data = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV(path.c_str(), &spec, &data, &length))
        return fail(str("cannot read ", path, ": ", SDL_GetError()));
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_F32SYS, 1, rate) < 0) {
        SDL_FreeWAV(data);
        return fail(str("cannot convert ", path, ": ", SDL_GetError()));
    }
    // SDL converts in place, so the buffer needs room for the largest stage: 1000 bytes of 16-bit
    // mono at 22050 Hz grow to about 4000 as floats at 44100 Hz.
    std::vector<Uint8> buffer(static_cast<size_t>(length) * static_cast<size_t>(std::max(1, cvt.len_mult)));
    std::copy(data, data + length, buffer.begin());
    SDL_FreeWAV(data);
    cvt.len = static_cast<int>(length);
    cvt.buf = buffer.data();
    if (cvt.needed && SDL_ConvertAudio(&cvt) != 0)
        return fail(str("cannot convert ", path, ": ", SDL_GetError()));
    // len_cvt is filled in by the conversion, so a file already in the target format uses its
    // loaded length instead.
    const int bytes = cvt.needed ? cvt.len_cvt : static_cast<int>(length);
    ClipSamples c;
    c.samples.resize(static_cast<size_t>(bytes) / sizeof(float));
    std::memcpy(c.samples.data(), buffer.data(), c.samples.size() * sizeof(float));
    return c;
}

AudioOutput::AudioOutput(std::filesystem::path clips) : dir_(std::move(clips)) {}

namespace {
// Whether any sound device may be there. Without one SDL's ALSA back end prints a page of errors
// before it gives up, so a machine with no sound card and no sound server is not asked.
bool soundMayWork() {
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    if (driver && *driver) return true;
    if (std::filesystem::exists("/dev/snd")) return true;
    if (const char* pulse = std::getenv("PULSE_SERVER"); pulse && *pulse) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && (std::filesystem::exists(std::filesystem::path(runtime) / "pulse" / "native") ||
                       std::filesystem::exists(std::filesystem::path(runtime) / "pipewire-0"));
}
}  // namespace

Result<std::unique_ptr<AudioOutput>> AudioOutput::open(std::filesystem::path clips) {
    if (!soundMayWork()) return fail("no sound device on this machine");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail(str("no sound: ", SDL_GetError()));
    SDL_AudioSpec want{}, have{};
    want.freq = kRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 1024;
    // Leaving the callback null selects SDL's queue mode, and allowing no changes makes SDL
    // convert for the hardware itself, so mono floats at kRate remain the right input.
    const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!dev) return fail(str("no sound device: ", SDL_GetError()));
    auto out = std::make_unique<AudioOutput>(std::move(clips));
    out->device_ = dev;
    // SDL opens a device paused; queued samples would wait unplayed without this.
    SDL_PauseAudioDevice(dev, 0);
    return out;
}

AudioOutput::~AudioOutput() {
    if (device_) SDL_CloseAudioDevice(device_);
}

const ClipSamples* AudioOutput::clip(const std::string& name) {
    auto it = clips_.find(name);
    if (it != clips_.end()) return &it->second;
    // A name that failed to load is not tried again, which spares a disk access per frame.
    if (missing_.count(name)) return nullptr;
    // Clip names come from content; they only ever name a file inside the audio folder.
    const bool safe =
        !name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos;
    auto loaded =
        safe ? loadWav((dir_ / (name + ".wav")).string(), kRate) : Result<ClipSamples>(fail("bad name"));
    if (!loaded) {
        missing_.insert(name);
        return nullptr;
    }
    // Map nodes stay put when others are inserted, so pointers handed out earlier remain valid.
    return &clips_.emplace(name, std::move(*loaded)).first->second;
}

std::vector<float> AudioOutput::render(AudioSystem& audio, int frames) {
    // A paused system still yields the full length of silence; zero or negative frames yield an
    // empty vector.
    std::vector<float> mixed(static_cast<size_t>(std::max(0, frames)), 0.0f);
    if (audio.paused || frames <= 0) return mixed;
    const float master = std::clamp(audio.masterVolume, 0.0f, 1.0f);
    for (AudioSource* s : audio.sources()) {
        if (!s || !s->isActiveAndEnabled() || s->mute) continue;
        // The sign of the pitch is dropped, so -1 plays forwards at normal speed.
        const float pitch = std::fabs(s->pitch) * audio.globalPitch();
        if (pitch <= 0) continue;
        for (const AudioSource::Sounding& v : s->sounding()) {
            const ClipSamples* c = clip(v.clip->name);
            if (!c || c->samples.empty()) continue;
            const float gain = std::clamp(s->volume * v.volumeScale, 0.0f, 1.0f) * master;
            const double start = v.time * kRate;
            const double n = static_cast<double>(c->samples.size());
            for (int i = 0; i < frames; ++i) {
                double at = start + static_cast<double>(i) * pitch;
                // A looping main clip wraps; anything else ends with its samples.
                if (at >= n) {
                    // The address comparison singles out the source's own clip: a one-shot stops
                    // at its end even when the source loops.
                    if (!(s->loop && v.clip == &s->clip)) break;
                    at = std::fmod(at, n);
                }
                const size_t k = static_cast<size_t>(at);
                const float f = static_cast<float>(at - static_cast<double>(k));
                // Blends neighbouring samples linearly: position 10.25 gives three quarters of
                // sample 10 and one quarter of sample 11. Past the last sample the neighbour
                // counts as 0.
                const float a = c->samples[k], b = k + 1 < c->samples.size() ? c->samples[k + 1] : 0.0f;
                mixed[static_cast<size_t>(i)] += gain * (a + (b - a) * f);
            }
        }
    }
    for (float& x : mixed)
        x = std::clamp(x, -1.0f, 1.0f);
    return mixed;
}

size_t AudioOutput::queuedBytes() const {
    return device_ ? SDL_GetQueuedAudioSize(device_) : 0;
}

void AudioOutput::mix(AudioSystem& audio, double seconds) {
    if (!device_) return;
    // Carrying the fraction stops rounding from shortening the sound over time: at 1/144 s a call
    // wants 306.25 frames, so three calls give 306 and the fourth 307.
    const double want = seconds * kRate + carry_;
    const int frames = static_cast<int>(want);
    carry_ = want - frames;
    // More than a quarter of a second queued means the game ran ahead of the device: drop the excess.
    if (SDL_GetQueuedAudioSize(device_) > kRate / 4 * sizeof(float)) SDL_ClearQueuedAudio(device_);
    const std::vector<float> mixed = render(audio, frames);
    if (!mixed.empty())
        SDL_QueueAudio(device_, mixed.data(), static_cast<Uint32>(mixed.size() * sizeof(float)));
}

}  // namespace sk
