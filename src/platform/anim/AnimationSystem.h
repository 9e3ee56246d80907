// AnimationSystem: advances every animation player of the world at the start of each frame and
// writes its bones' pose, before any Update or LateUpdate of the frame moves them.
#pragma once

#include <vector>

#include "platform/core/Ref.h"
#include "platform/core/WorldSystem.h"

namespace sk {

class World;
class Animation;

class AnimationSystem : public WorldSystem {
public:
    explicit AnimationSystem(World& world);
    void beginFrame() override;
    void add(Animation* a) { players_.push_back(a); }
    void remove(Animation* a);

private:
    World& world_;
    std::vector<Ref<Animation>> players_;
    double lastFrameTime_ = 0;
};

}  // namespace sk
