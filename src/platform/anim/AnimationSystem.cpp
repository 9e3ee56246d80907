// Advances the world's animation players with the scaled frame time.
#include "platform/anim/AnimationSystem.h"

#include "platform/anim/Animation.h"
#include "platform/core/World.h"

namespace sk {

AnimationSystem::AnimationSystem(World& world) : world_(world), lastFrameTime_(world.time().frameTime) {}

void AnimationSystem::beginFrame() {
    std::erase_if(players_, [](const Ref<Animation>& r) { return !r; });
    // The frame's length from the world's clock in whole microseconds, so that clip ends land on
    // the frame a fixed dt predicts.
    const double now = world_.time().frameTime;
    const double dt = now - lastFrameTime_;
    lastFrameTime_ = now;
    for (auto& ref : std::vector(players_))
        if (Animation* a = ref.get(); a && a->isActiveAndEnabled()) {
            a->advance(dt);
            a->applyPose();
        }
}

void AnimationSystem::remove(Animation* a) {
    std::erase_if(players_, [a](const Ref<Animation>& r) { return !r || r.get() == a; });
}

}  // namespace sk
