// SlowMotionEffect: Q toggles slow motion for a player practising alone: half speed with a finer
// physics step and lowered audio pitch, and a small box telling whether it is on. Inside a match room
// it does nothing: the room's clock and every other client run in real time.
#pragma once

#include <vector>

#include "platform/core/Component.h"

namespace sk {

class AudioSource;
class GUISkin;

class SlowMotionEffect : public Component {
    SK_COMPONENT(SlowMotionEffect)

public:
    bool slowMotion = false;
    float slowTimeTo = 0.5f;
    std::vector<Ref<AudioSource>> audios;

    void Deserialize(Fields& f) override;
    void Update() override;
    void OnGUI() override;
    void OnDisable() override;

    void SetSlowMotion(bool on);

private:
    bool inRoom() const;
};

}  // namespace sk
