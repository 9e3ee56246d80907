// Flashlight: a lamp on a weapon, toggled with G, with a click on the weapon's sound emitter.
#pragma once

#include "platform/audio/AudioClip.h"
#include "platform/core/Component.h"

namespace sk {

class Light;

class Flashlight : public Component {
    SK_COMPONENT(Flashlight)

public:
    bool turnOn = false;
    Ref<GameObject> flashLight;  // the object carrying the light
    AudioClip OnOffAudio;

    void Deserialize(Fields& f) override;
    void Start() override;
    void Update() override;

private:
    void apply();
};

}  // namespace sk
