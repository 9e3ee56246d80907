// Component registration for animation.
#include "platform/anim/AnimComponents.h"

#include "platform/anim/Animation.h"
#include "platform/core/Content.h"

namespace sk {

void registerAnimComponents(ComponentRegistry& r) {
    r.add<Animation>("Animation");
}

}  // namespace sk
