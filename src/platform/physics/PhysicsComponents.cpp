// Registration of the physics component types for content/.
#include "platform/physics/PhysicsComponents.h"

#include "platform/core/Content.h"
#include "platform/physics/Physics.h"

namespace sk {

void registerPhysicsComponents(ComponentRegistry& registry) {
    registry.add<BoxCollider>("BoxCollider");
    registry.add<SphereCollider>("SphereCollider");
    registry.add<CapsuleCollider>("CapsuleCollider");
    registry.add<CharacterController>("CharacterController");
    registry.add<Rigidbody>("Rigidbody");
}

}  // namespace sk
