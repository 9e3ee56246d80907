// The weapon lamp's switch.
#include "game/weapons/Flashlight.h"

#include "platform/audio/AudioSource.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/input/Input.h"
#include "platform/render/Light.h"

namespace sk {

// Drives a lamp object's Light from one flag: the template sets it, G flips it, and both Start and
// Update push it through apply.
void Flashlight::Deserialize(Fields& f) {
    f.get("turnOn", turnOn);
    f.getRef("flashLight", flashLight);
    readClip(f, "OnOffAudio", OnOffAudio);
}

void Flashlight::apply() {
    // With no lamp object or no Light on it, the flag still flips but nothing is lit.
    if (GameObject* o = flashLight.get())
        if (auto* light = o->GetComponent<Light>()) light->setEnabled(turnOn);
}

void Flashlight::Start() {
    apply();
}

void Flashlight::Update() {
    if (!input().keyDown("g")) return;
    turnOn = !turnOn;
    if (auto* source = GetComponent<AudioSource>(); source && !OnOffAudio.empty())
        source->PlayOneShot(OnOffAudio);
    apply();
}

}  // namespace sk
