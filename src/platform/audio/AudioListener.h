// AudioListener: where the world is heard from (usually on the camera). The master volume and the
// pause flag belong to the world and apply to every source.
#pragma once

#include "platform/core/Component.h"

namespace sk {

class AudioListener : public Component {
public:
    SK_COMPONENT(AudioListener)
    void Awake() override;
    void OnDestroy() override;

    // The current world's master volume (0..1) and pause flag; for tests and tools: game code uses its
    // component's audio().
    static float volume();
    static void setVolume(float v);
    static bool pause();
    static void setPause(bool paused);
};

}  // namespace sk
