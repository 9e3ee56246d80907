// The demo's scripted player: an input source that walks, strafes, runs, jumps and crouches on a
// seeded schedule, the way a person with a keyboard would, so every client world moves its character.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Random.h"
#include "platform/input/InputSource.h"

namespace sk {
class World;
}

namespace sk::app {

class DemoPlayerInput : public InputSource {
public:
    // What the player is doing for a while.
    enum class Action { Walk, Strafe, Run, Jump, Crouch, Stand };

    DemoPlayerInput(World& world, uint64_t seed);
    void sample(const InputSnapshot& previous, InputSnapshot& next) override;

    Action action() const { return action_; }
    static const char* actionName(Action a);
    // How many times each kind of action was started (for the summary).
    int started(Action a) const { return counts_[static_cast<int>(a)]; }

private:
    void chooseNext(double now);

    World& world_;
    Random random_;
    Action action_ = Action::Stand;
    double actionEnds_ = 0;
    double nextJump_ = 0;
    float forward_ = 1;  // +1 or -1 along the character's facing
    float side_ = 0;
    bool crouchTapPending_ = false;
    bool crouched_ = false;
    int counts_[6] = {0, 0, 0, 0, 0, 0};
};

}  // namespace sk::app
