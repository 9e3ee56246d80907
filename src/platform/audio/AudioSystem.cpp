// Headless audio: clip lengths, sources that keep time, listeners and the record of started sounds.
#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"

namespace sk {

// --- Clips ---

namespace {
bool readOneClip(const nlohmann::json& j, AudioClip& out, std::string& error) {
    if (j.is_null()) {
        out = {};
        return true;
    }
    if (j.is_string()) {
        out = AudioClip(j.get<std::string>());
        return true;
    }
    if (j.is_object() && j.contains("name") && j["name"].is_string()) {
        out = AudioClip(j["name"].get<std::string>());
        if (j.contains("length")) {
            if (!j["length"].is_number() || j["length"].get<float>() < 0) {
                error = "\"length\" must be a number of seconds, 0 or more";
                return false;
            }
            out.length = j["length"].get<float>();
        }
        return true;
    }
    error = "expected a clip name or {\"name\", \"length\"}";
    return false;
}
}  // namespace

void readClip(Fields& f, const char* key, AudioClip& out) {
    if (!f.has(key)) return;
    std::string error;
    AudioClip c;
    if (readOneClip(f.json()[key], c, error))
        out = c;
    else
        f.error(key, error);
}

void readClips(Fields& f, const char* key, std::vector<AudioClip>& out) {
    if (!f.has(key)) return;
    const auto& j = f.json()[key];
    if (!j.is_array()) {
        f.error(key, "expected a list of clips");
        return;
    }
    std::vector<AudioClip> clips;
    for (size_t i = 0; i < j.size(); ++i) {
        std::string error;
        AudioClip c;
        if (!readOneClip(j[i], c, error)) {
            f.error(key, str("[", i, "]: ", error));
            return;
        }
        clips.push_back(c);
    }
    out = std::move(clips);
}

// --- The service ---

AudioSystem::AudioSystem(World& world) : world_(world), lastRealTime_(world.time().unscaledTime) {}

void AudioSystem::beginFrame() {
    std::erase_if(sources_, [](const Ref<AudioSource>& r) { return !r; });
    std::erase_if(listeners_, [](const Ref<AudioListener>& r) { return !r; });
    // Sound runs in real time: the time scale does not slow it, the pitch does.
    const double now = world_.time().unscaledTime;
    const double dt = now - lastRealTime_;
    lastRealTime_ = now;
    if (paused) return;
    for (auto& ref : std::vector(sources_))
        if (AudioSource* s = ref.get(); s && s->isActiveAndEnabled()) s->advance(dt);
}

float AudioSystem::lengthOf(const AudioClip& clip) {
    if (clip.length >= 0) return clip.length;
    if (!tableRead_) {
        tableRead_ = true;
        if (const auto* table = world_.content().data("audio/clips")) {
            if (!table->is_object()) {
                world_.log().error("Audio: content data \"audio/clips\" must map clip names to lengths");
            } else {
                for (auto it = table->begin(); it != table->end(); ++it) {
                    if (it.value().is_number() && it.value().get<float>() >= 0) {
                        lengths_.emplace(it.key(), it.value().get<float>());
                    } else {
                        world_.log().error("Audio: \"audio/clips\": the length of \"" + it.key() +
                                           "\" must be a number of seconds, 0 or more");
                    }
                }
            }
        }
    }
    auto it = lengths_.find(clip.name);
    if (it != lengths_.end()) return it->second;
    if (warned_.insert(clip.name).second)
        world_.log().warning("Audio: the length of clip \"" + clip.name + "\" is not known; it ends at once");
    return 0;
}

std::vector<AudioSource*> AudioSystem::sources() const {
    std::vector<AudioSource*> out;
    for (auto& r : sources_)
        if (r) out.push_back(r.get());
    return out;
}

AudioListener* AudioSystem::listener() const {
    for (auto& r : listeners_)
        if (r && r->isActiveAndEnabled()) return r.get();
    return nullptr;
}

size_t AudioSystem::countPlayed(const std::string& clip) const {
    return static_cast<size_t>(std::count_if(played_.begin(), played_.end(),
                                             [&](const PlayedSound& p) { return p.clip == clip; }));
}

void AudioSystem::noteStarted(const AudioSource& s, const AudioClip& c, float volume, bool oneShot) {
    PlayedSound p;
    p.clip = c.name;
    p.volume = volume;
    p.pitch = s.pitch;
    p.position = s.transform()->position();
    p.object = s.gameObject()->name;
    p.time = world_.time().time;
    p.oneShot = oneShot;
    played_.push_back(std::move(p));
    if (played_.size() > kKeep) played_.pop_front();
}

// --- Sources ---

namespace {
// Lengths are single-precision seconds and the clock counts whole microseconds: a clip of 0.1 s ends
// on the frame that reaches 0.1 s, not one frame later because 0.1f is a hair above 0.1.
constexpr double kEndTolerance = 1e-6;
}  // namespace

AudioSource::AudioSource(const AudioSource& o)
    : Component(o), clip(o.clip), volume(o.volume), pitch(o.pitch), loop(o.loop), playOnAwake(o.playOnAwake),
      mute(o.mute) {}

void AudioSource::Deserialize(Fields& f) {
    readClip(f, "clip", clip);
    f.get("volume", volume);
    f.get("pitch", pitch);
    f.get("loop", loop);
    f.get("playOnAwake", playOnAwake);
    f.get("mute", mute);
}

void AudioSource::Awake() { world().system<AudioSystem>().sources_.push_back(this); }

void AudioSource::OnEnable() {
    if (playOnAwake && !clip.empty()) Play();
}

void AudioSource::OnDisable() {
    playing_ = false;
    paused_ = false;
    time_ = 0;
    oneShots_.clear();
}

void AudioSource::OnDestroy() {
    if (auto* a = world().findSystem<AudioSystem>())
        std::erase_if(a->sources_, [this](const Ref<AudioSource>& r) { return !r || r.get() == this; });
}

float AudioSource::clipLength() { return world().system<AudioSystem>().lengthOf(clip); }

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
    if (c.empty() || !isActiveAndEnabled()) return;
    oneShots_.push_back({c, 0});
    world().system<AudioSystem>().noteStarted(*this, c, volume * volumeScale, true);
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

void AudioSource::UnPause() { paused_ = false; }

void AudioSource::setTime(float t) {
    if (!(t >= 0)) t = 0;
    float len = clip.empty() ? 0 : clipLength();
    time_ = std::min<double>(t, len);
}

void AudioSource::advance(double seconds) {
    const double step = seconds * std::fabs(pitch);
    AudioSystem& audio = world().system<AudioSystem>();
    for (auto& v : oneShots_) v.time += step;
    std::erase_if(oneShots_, [&](const Voice& v) { return v.time >= audio.lengthOf(v.clip) - kEndTolerance; });
    if (!playing_ || paused_) return;
    const double len = clipLength();
    time_ += step;
    if (time_ < len - kEndTolerance) return;
    if (loop && len > 0) {
        time_ = std::fmod(time_, len);
    } else {
        playing_ = false;
        time_ = 0;
    }
}

// --- Listener ---

void AudioListener::Awake() { world().system<AudioSystem>().listeners_.push_back(this); }

void AudioListener::OnDestroy() {
    if (auto* a = world().findSystem<AudioSystem>())
        std::erase_if(a->listeners_, [this](const Ref<AudioListener>& r) { return !r || r.get() == this; });
}

float AudioListener::volume() {
    World* w = World::current();
    return w ? w->system<AudioSystem>().masterVolume : 1.f;
}
void AudioListener::setVolume(float v) {
    if (World* w = World::current()) w->system<AudioSystem>().masterVolume = std::clamp(v, 0.f, 1.f);
}
bool AudioListener::pause() {
    World* w = World::current();
    return w && w->system<AudioSystem>().paused;
}
void AudioListener::setPause(bool p) {
    if (World* w = World::current()) w->system<AudioSystem>().paused = p;
}

}  // namespace sk
