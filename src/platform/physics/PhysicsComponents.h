// Registers the physics component types so that templates and scenes in content/ can use them.
#pragma once

namespace sk {

class ComponentRegistry;

// Adds BoxCollider, SphereCollider, CapsuleCollider, CharacterController and Rigidbody.
void registerPhysicsComponents(ComponentRegistry& registry);

}  // namespace sk
