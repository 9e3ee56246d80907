// One-shot sounds on temporary objects.
#include "game/ui/Audio.h"

#include <algorithm>
#include <cmath>

#include "game/ui/DestroyAfterPlay.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"

namespace sk {

namespace {

// A scene without an Audio object still plays its sounds, on loose objects; it says so once.
struct MissingAudioWarned {
    bool warned = false;
};
// One flag per world, so a warning in one world does not silence it in another.
WorldStatic<MissingAudioWarned> missingWarned;

// Builds the temporary sound object and starts it. An empty clip returns null before anything is
// created, so callers must allow for null.
GameObject* playOn(World& world, Transform* parent, const AudioClip& clip, float volume,
                   const Vector3& position) {
    if (clip.empty()) return nullptr;
    GameObject* o = world.createObject("SOUND_" + clip.name, parent);
    o->transform()->setPosition(position);
    auto* source = o->AddComponent<AudioSource>();
    source->clip = clip;
    // Negative, infinite and NaN volumes become 0; there is no upper limit here, so capping is up
    // to the caller.
    source->volume = std::isfinite(volume) ? std::max(0.0f, volume) : 0.0f;
    source->loop = false;
    source->Play();
    o->AddComponent<DestroyAfterPlay>();
    return o;
}

// Both PlaySound forms end here. They go through the world's Audio component when there is one,
// otherwise straight to playOn without a parent.
void playAnywhere(World& w, const AudioClip& clip, float volume, const Vector3& position, bool capped) {
    World* world = &w;
    if (Audio* audio = Audio::instance.in(*world).get()) {
        audio->play(clip, capped ? audio->cappedVolume(volume) : volume, position);
        return;
    }
    if (!missingWarned.in(*world).warned) {
        missingWarned.in(*world).warned = true;
        world->log().warning("Audio: the scene has no Audio object; one-shot sounds play on loose objects");
    }
    // No component means no MaxAudioVolume to read, so the cap is 0.5, the same as that field's
    // default.
    playOn(*world, nullptr, clip, capped ? std::clamp(volume, 0.0f, 0.5f) : volume, position);
}

}  // namespace

void Audio::Deserialize(Fields& f) {
    f.get("MaxAudioVolume", MaxAudioVolume);
    // Written as a negation so that NaN, which fails every comparison, is reported as well.
    if (!(MaxAudioVolume >= 0)) f.error("MaxAudioVolume", "must be 0 or more");
}

void Audio::Awake() {
    instance.in(world()) = Ref<Audio>(this);
}

void Audio::OnDestroy() {
    if (instance.in(world()).get() == this) instance.in(world()) = Ref<Audio>();
}

float Audio::cappedVolume(float volume) const {
    // std::clamp needs its upper bound to be no less than the lower one, so a negative cap is
    // raised to 0 first.
    const float cap = std::max(0.0f, MaxAudioVolume);
    // Positive infinity plays at the cap; negative infinity and NaN are silent.
    if (!std::isfinite(volume)) return volume > 0 ? cap : 0.0f;
    return std::clamp(volume, 0.0f, cap);
}

GameObject* Audio::play(const AudioClip& clip, float volume, const Vector3& position) {
    return playOn(world(), transform(), clip, volume, position);
}

void Audio::PlaySound(World& world, const AudioClip& clip, float volume, const Vector3& position) {
    playAnywhere(world, clip, volume, position, true);
}

// The unnamed flag only selects this overload: passing false plays uncapped too.
void Audio::PlaySound(World& world, const AudioClip& clip, float volume, const Vector3& position, bool) {
    playAnywhere(world, clip, volume, position, false);
}

}  // namespace sk
