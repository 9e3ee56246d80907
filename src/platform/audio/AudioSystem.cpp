// The audio service: advancing sources, clip lengths, listeners and the record of started sounds.
#include "platform/audio/AudioSystem.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"

namespace sk {

// Keeps the world's sound moving: each frame it measures the real time since the last one and
// advances the active sources by it. Sources and listeners enter its lists when they wake, and
// sources call back for clip lengths and to record what they start. Expired references are pruned
// at the start of a frame, and the lookups skip those that expire in between.
AudioSystem& Component::audio() const {
    return world().system<AudioSystem>();
}

AudioSystem::AudioSystem(World& world) : world_(world), lastRealTime_(world.time().unscaledTime) {}

void AudioSystem::beginFrame() {
    std::erase_if(sources_, [](const Ref<AudioSource>& r) { return !r; });
    std::erase_if(listeners_, [](const Ref<AudioListener>& r) { return !r; });
    // Sound runs in real time: the time scale does not slow it, the pitch does.
    const double now = world_.time().unscaledTime;
    const double dt = now - lastRealTime_;
    lastRealTime_ = now;
    // The clock was stamped above even when paused, so after a 5 s pause the sources go on by one
    // frame's time, not by 5 s.
    if (paused) return;
    // Iterating over a copy keeps the loop valid if sources_ changes during it.
    for (auto& ref : std::vector(sources_))
        if (AudioSource* s = ref.get(); s && s->isActiveAndEnabled()) s->advance(dt);
}

float AudioSystem::lengthOf(const AudioClip& clip) {
    if (clip.length >= 0) return clip.length;
    if (!tableRead_) {
        // Set before reading, so a missing or malformed table is tried, and reported, only once.
        tableRead_ = true;
        if (const auto* table = world_.content().data("audio/clips")) {
            if (!table->is_object()) {
                world_.log().error("Audio: content data \"audio/clips\" must map clip names to lengths");
            } else {
                for (auto it = table->begin(); it != table->end(); ++it) {
                    if (it.value().is_number() && it.value().get<float>() >= 0) {
                        // emplace keeps an existing entry, so a length given through defineClip
                        // before this first read wins over the table.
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
    // With several active listeners, the one that registered first is used.
    for (auto& r : listeners_)
        if (r && r->isActiveAndEnabled()) return r.get();
    return nullptr;
}

// Counts only what the record still holds, which is at most the last kKeep sounds.
size_t AudioSystem::countPlayed(const std::string& clip) const {
    return static_cast<size_t>(
        std::count_if(played_.begin(), played_.end(), [&](const PlayedSound& p) { return p.clip == clip; }));
}

void AudioSystem::noteStarted(const AudioSource& s, const AudioClip& c, float volume, bool oneShot) {
    PlayedSound p;
    p.clip = c.name;
    p.volume = volume;
    // Pitch and position are taken at the start and do not follow the source later: pitch 1.5
    // under a global 0.5 is recorded as 0.75.
    p.pitch = s.pitch * globalPitch();
    p.position = s.transform()->position();
    p.object = s.gameObject()->name;
    p.time = world_.time().time;
    p.oneShot = oneShot;
    played_.push_back(std::move(p));
    if (played_.size() > kKeep) played_.pop_front();
}

}  // namespace sk
