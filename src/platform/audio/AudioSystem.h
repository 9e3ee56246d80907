// AudioSystem: the world's audio service. It advances every source at the start of each frame, knows
// the clip lengths of the content, the listeners, and keeps a record of the sounds started.
#pragma once

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/WorldSystem.h"

namespace sk {

class World;
class AudioSource;
class AudioListener;

struct PlayedSound {
    std::string clip;
    float volume = 1;  // the source's volume times the one-shot scale
    float pitch = 1;
    Vector3 position{0, 0, 0};
    std::string object;
    double time = 0;  // world time when it started
    bool oneShot = false;
};

class AudioSystem : public WorldSystem {
public:
    explicit AudioSystem(World& world);

    void beginFrame() override;

    // The length of a clip: its own when given, else from "audio/clips"; unknown clips log a warning
    // once and read 0 (they end at once).
    float lengthOf(const AudioClip& clip);
    // Adds or replaces clip lengths (tests, or content made in code).
    void defineClip(const std::string& name, float length) { lengths_[name] = length; }

    // Every source of the world, active or not.
    std::vector<AudioSource*> sources() const;
    AudioListener* listener() const;

    float masterVolume = 1;
    bool paused = false;
    // The master volume kept within 0..1.
    void setMasterVolume(float v) { masterVolume = std::clamp(v, 0.f, 1.f); }
    void setPaused(bool p) { paused = p; }
    // The pitch of all sound: every source plays at its own pitch times this one (slow motion lowers
    // it), so a source's own pitch (an engine following its revs) survives the switch back, and a sound
    // started later is slowed as well.
    float pitch = 1;
    // `pitch` as it is used: its size, and 1 for a value that is not a number.
    float globalPitch() const { return std::isfinite(pitch) ? std::fabs(pitch) : 1.0f; }

    const std::deque<PlayedSound>& played() const { return played_; }
    size_t countPlayed(const std::string& clip) const;

private:
    friend class AudioSource;
    friend class AudioListener;
    void noteStarted(const AudioSource& s, const AudioClip& c, float volume, bool oneShot);
    World& world_;
    std::vector<Ref<AudioSource>> sources_;
    std::vector<Ref<AudioListener>> listeners_;
    std::map<std::string, float> lengths_;
    bool tableRead_ = false;
    std::set<std::string> warned_;
    std::deque<PlayedSound> played_;
    double lastRealTime_ = 0;
    static constexpr size_t kKeep = 2000;
};

}  // namespace sk
