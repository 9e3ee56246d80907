// The demo player's schedule of movement, sampled at the start of every frame of its world.
#include "app/DemoPlayerInput.h"

#include "platform/core/World.h"

namespace sk::app {

DemoPlayerInput::DemoPlayerInput(World& world, uint64_t seed) : world_(world), random_(seed) {}

const char* DemoPlayerInput::actionName(Action a) {
    switch (a) {
        case Action::Walk:
            return "walk";
        case Action::Strafe:
            return "strafe";
        case Action::Run:
            return "run";
        case Action::Jump:
            return "jump";
        case Action::Crouch:
            return "crouch";
        case Action::Stand:
            return "stand";
    }
    return "?";
}

void DemoPlayerInput::chooseNext(double now) {
    // Mostly moving; the walls of the map turn a player back, so the direction flips now and then.
    const int pick = random_.Range(0, 10);
    action_ = pick < 3   ? Action::Walk
              : pick < 5 ? Action::Run
              : pick < 7 ? Action::Strafe
              : pick < 8 ? Action::Jump
              : pick < 9 ? Action::Crouch
                         : Action::Stand;
    if (random_.Range(0, 3) == 0) forward_ = -forward_;
    side_ = random_.Range(-1.0f, 1.0f);
    actionEnds_ = now + random_.Range(1.5f, 4.0f);
    nextJump_ = now + 0.3;
    // Crouching is a toggle: one tap going in, one coming out.
    crouchTapPending_ = (action_ == Action::Crouch) != crouched_;
    ++counts_[static_cast<int>(action_)];
}

void DemoPlayerInput::sample(const InputSnapshot&, InputSnapshot& next) {
    const double now = world_.time().time;
    next = InputSnapshot{};
    if (now >= actionEnds_) chooseNext(now);
    float vertical = 0, horizontal = 0;
    switch (action_) {
        case Action::Walk:
            vertical = forward_;
            horizontal = side_ * 0.3f;
            break;
        case Action::Run:
            // Running needs forward input and movement already under way.
            vertical = 1;
            next.keysHeld.insert("left shift");
            break;
        case Action::Strafe:
            horizontal = side_ < 0 ? -1.0f : 1.0f;
            vertical = forward_ * 0.5f;
            break;
        case Action::Jump:
            vertical = forward_;
            if (now >= nextJump_) {
                next.keysHeld.insert("space");  // held for one frame: one press
                nextJump_ = now + 1.2;
            }
            break;
        case Action::Crouch:
            vertical = forward_ * 0.6f;
            break;
        case Action::Stand:
            break;
    }
    if (crouchTapPending_) {
        next.keysHeld.insert("c");
        crouchTapPending_ = false;
        crouched_ = !crouched_;
    }
    next.axes["Vertical"] = vertical;
    next.axes["Horizontal"] = horizontal;
}

}  // namespace sk::app
