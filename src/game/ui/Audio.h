// Audio: one-shot sounds at a point in the world, each on a temporary object that removes itself
// once the sound has played.
#pragma once

#include "platform/audio/AudioClip.h"
#include "platform/core/Math.h"

namespace sk {

struct Audio {
    // Plays the clip at the position at the given volume, capped at `MaxAudioVolume`.
    static void PlaySound(const AudioClip& clip, float volume, const Vector3& position);
    // The same at the given volume, uncapped.
    static void PlaySound(const AudioClip& clip, float volume, const Vector3& position, bool uncapped);

    static constexpr float MaxAudioVolume = 0.5f;
};

}  // namespace sk
