// Audio sources that keep playing time headless.
#include "platform/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioSystem.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"

namespace sk {

namespace {
// Lengths are single-precision seconds and the clock counts whole microseconds: a clip of 0.1 s ends
// on the frame that reaches 0.1 s, not one frame later because 0.1f is a hair above 0.1.
constexpr double kEndTolerance = 1e-6;
}  // namespace

// Only the settings are copied. Playing state, time and one-shots keep their defaults, so a copy
// of a sounding source starts silent.
AudioSource::AudioSource(const AudioSource& o)
    : Component(o),
      clip(o.clip),
      volume(o.volume),
      pitch(o.pitch),
      loop(o.loop),
      playOnAwake(o.playOnAwake),
      mute(o.mute) {}

void AudioSource::Deserialize(Fields& f) {
    readClip(f, "clip", clip);
    f.get("volume", volume);
    f.get("pitch", pitch);
    f.get("loop", loop);
    f.get("playOnAwake", playOnAwake);
    f.get("mute", mute);
}

void AudioSource::Awake() {
    world().system<AudioSystem>().sources_.push_back(this);
}

void AudioSource::OnEnable() {
    // Testing the clip here keeps a source without one from logging the warning in Play.
    if (playOnAwake && !clip.empty()) Play();
}

void AudioSource::OnDisable() {
    // Playback is dropped rather than held, so enabling the source again starts from the beginning
    // (with playOnAwake) or stays silent.
    playing_ = false;
    paused_ = false;
    time_ = 0;
    oneShots_.clear();
}

void AudioSource::OnDestroy() {
    if (auto* a = world().findSystem<AudioSystem>())
        std::erase_if(a->sources_, [this](const Ref<AudioSource>& r) { return !r || r.get() == this; });
}

float AudioSource::clipLength() {
    return world().system<AudioSystem>().lengthOf(clip);
}

void AudioSource::Play() {
    if (clip.empty()) {
        log().warning("AudioSource on \"" + gameObject()->name + "\": Play without a clip");
        return;
    }
    if (!isActiveAndEnabled()) {
        log().warning("AudioSource on \"" + gameObject()->name + "\": cannot play while disabled");
        return;
    }
    playing_ = true;
    paused_ = false;
    time_ = 0;
    world().system<AudioSystem>().noteStarted(*this, clip, volume, false);
}

void AudioSource::PlayOneShot(const AudioClip& c, float volumeScale) {
    // Unlike Play, an empty clip or a disabled source is ignored without a warning.
    if (c.empty() || !isActiveAndEnabled()) return;
    oneShots_.push_back({c, 0, volumeScale});
    world().system<AudioSystem>().noteStarted(*this, c, volume * volumeScale, true);
}

std::vector<AudioSource::Sounding> AudioSource::sounding() const {
    std::vector<Sounding> out;
    // The entries point at clips inside this source, so they must be used before its one-shots
    // change. Volume and mute are not applied here.
    if (playing_ && !paused_ && !clip.empty()) out.push_back({&clip, time_, 1});
    for (const Voice& v : oneShots_)
        out.push_back({&v.clip, v.time, v.volumeScale});
    return out;
}

void AudioSource::Stop() {
    playing_ = false;
    paused_ = false;
    time_ = 0;
    oneShots_.clear();
}

void AudioSource::Pause() {
    if (playing_) paused_ = true;
}

void AudioSource::UnPause() {
    paused_ = false;
}

void AudioSource::setTime(float t) {
    // The negated test also catches NaN, which a plain t < 0 would let through.
    if (!(t >= 0)) t = 0;
    float len = clip.empty() ? 0 : clipLength();
    time_ = std::min<double>(t, len);
}

void AudioSource::advance(double seconds) {
    AudioSystem& audio = world().system<AudioSystem>();
    // The size of the pitch counts, not its sign: 0.5 s at pitch -2 and global pitch 0.5 advances
    // 0.5 s.
    const double step = seconds * std::fabs(pitch) * audio.globalPitch();
    for (auto& v : oneShots_)
        v.time += step;
    std::erase_if(oneShots_,
                  [&](const Voice& v) { return v.time >= audio.lengthOf(v.clip) - kEndTolerance; });
    // One-shots have already moved by now, so Pause holds only the main clip.
    if (!playing_ || paused_) return;
    const double len = clipLength();
    time_ += step;
    if (time_ < len - kEndTolerance) return;
    // The overshoot is carried into the next round: 0.45 s in a 0.4 s clip goes on at 0.05. A zero
    // length must not reach fmod, which would give NaN, so such a clip ends even when looping.
    if (loop && len > 0) {
        time_ = std::fmod(time_, len);
    } else {
        playing_ = false;
        time_ = 0;
    }
}

}  // namespace sk
