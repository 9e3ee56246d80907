// Audio: one-shot sounds at a point in the world, each on a temporary object ("SOUND_" + the clip's
// name, a child of the Audio object) that removes itself once the sound has played (DestroyAfterPlay).
#pragma once

#include "platform/audio/AudioClip.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/WorldStatic.h"

namespace sk {

class Audio : public Component {
public:
    SK_COMPONENT(Audio)

    static inline WorldStatic<Ref<Audio>> instance;

    // Scene data: the cap of the capped form.
    float MaxAudioVolume = 0.5f;

    void Deserialize(Fields& f) override;
    void Awake() override;
    void OnDestroy() override;

    // Plays the clip in the world at the position at the given volume, clamped to [0, MaxAudioVolume].
    static void PlaySound(World& world, const AudioClip& clip, float volume, const Vector3& position);
    // The same at the given volume, uncapped (the flag is not looked at).
    static void PlaySound(World& world, const AudioClip& clip, float volume, const Vector3& position,
                          bool uncapped);

    // The sound object for this instance; returns it (null for an empty clip).
    GameObject* play(const AudioClip& clip, float volume, const Vector3& position);
    // The volume the capped form plays at.
    float cappedVolume(float volume) const;
};

}  // namespace sk
