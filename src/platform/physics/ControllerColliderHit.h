// ControllerColliderHit: one contact a character controller made during Move.
#pragma once

#include "platform/core/Math.h"

namespace sk {

class CharacterController;
class Collider;
class Rigidbody;
class Transform;
class GameObject;

// Handed to OnControllerColliderHit of the controller's object; valid during the callback only.
struct ControllerColliderHit {
    CharacterController* controller = nullptr;
    Collider* collider = nullptr;
    Vector3 point{0, 0, 0};
    Vector3 normal{0, 0, 0};         // of the touched surface, pointing towards the controller
    Vector3 moveDirection{0, 0, 0};  // direction of the whole Move offset
    float moveLength = 0;            // how far the controller had travelled in this move when it touched

    Rigidbody* rigidbody() const;
    GameObject* gameObject() const;
    Transform* transform() const;
};

}  // namespace sk
