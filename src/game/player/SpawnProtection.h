// SpawnProtection: a barrier around a team's spawn area. Which characters pass it is decided by their
// replication; the barrier itself flashes its colour and sounds when a bullet hits it.
#pragma once

#include <string>

#include "platform/audio/AudioClip.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace sk {

class SpawnProtection : public Component {
public:
    SK_COMPONENT(SpawnProtection)

    // Template data: "Team", "HitClip", "ProtectionColor".
    std::string Team;
    AudioClip HitClip;
    Color ProtectionColor{1, 0, 0, 1};
    Color current{1, 0, 0, 0};

    void Deserialize(Fields& f) override;
    void Start() override;
    void Update() override;
    // A bullet hit the barrier: it shows fully and fades out over 0.2 s.
    void GetHit();

private:
    void apply();
};

}  // namespace sk
