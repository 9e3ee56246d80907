// FPSSoundController: the local player's footsteps, one clip drawn at random per step, at the walking,
// running or crouched interval; none while prone or in the air.
#pragma once

#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/core/Component.h"

namespace sk {

class FPScontroller;

class FPSSoundController : public Component {
    SK_COMPONENT(FPSSoundController)

public:
    std::vector<AudioClip> walkSounds;
    float walkStepLength = 0.45f;
    float runStepLenght = 0.38f;
    float crouchStepLenght = 0.38f;
    Ref<FPScontroller> motor;
    double lastStep = -10;  // game time of the last step sound
    float StepLenght = 0.45f;

    void Deserialize(Fields& f) override;
    void Awake() override;
    void FixedUpdate() override;

private:
    void PlayStep();
};

}  // namespace sk
