// AudioListener: where the world is heard from (usually on the camera). The master volume and the
// pause flag belong to the world (AudioSystem) and apply to every source.
#pragma once

#include "platform/core/Component.h"

namespace sk {

class AudioListener : public Component {
public:
    SK_COMPONENT(AudioListener)
    void Awake() override;
    void OnDestroy() override;
};

}  // namespace sk
