// Footsteps: intervals by gait, a random clip per step on the character's audio source.
#include "game/player/FPSSoundController.h"

#include "game/player/FPScontroller.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"

namespace sk {

void FPSSoundController::Deserialize(Fields& f) {
    readClips(f, "walkSounds", walkSounds);
    f.get("walkStepLength", walkStepLength);
    f.get("runStepLenght", runStepLenght);
    f.get("crouchStepLenght", crouchStepLenght);
}

void FPSSoundController::Awake() {
    motor = GetComponent<FPScontroller>();
    StepLenght = walkStepLength;
}

void FPSSoundController::FixedUpdate() {
    const FPScontroller* m = motor.get();
    if (!m || m->prone) return;
    if (m->Walking && m->grounded && !m->crouch) {
        PlayStep();
        StepLenght = walkStepLength;
    }
    if (m->Running && m->grounded) {
        PlayStep();
        StepLenght = runStepLenght;
    }
    if (m->Walking && m->crouch && m->grounded) {
        PlayStep();
        StepLenght = crouchStepLenght;
    }
}

void FPSSoundController::PlayStep() {
    // A character without step clips (or without a source to play them) just walks quietly.
    if (walkSounds.empty() || StepLenght == 0 || time().time <= lastStep + StepLenght) return;
    auto* source = GetComponent<AudioSource>();
    if (!source) return;
    source->clip = walkSounds[random().Range(0, static_cast<int>(walkSounds.size()))];
    source->Play();
    lastStep = time().time;
}

}  // namespace sk
