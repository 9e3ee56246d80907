// Leftovers leave the world on their own.
#include "game/weapons/TimedRemoval.h"

#include "platform/core/Content.h"
#include "platform/core/World.h"

namespace sk {

void TimedRemoval::Deserialize(Fields& f) {
    f.get("lifeTime", lifeTime);
}

void TimedRemoval::Start() {
    world().destroy(gameObject(), lifeTime);
}

}  // namespace sk
