// FPScontroller: moves the local player's character - walking, running, crouching, prone, jumping,
// gravity, sliding on steep slopes, riding moving platforms, pushing bodies and measuring falls.
#pragma once

#include "game/player/FPSrecords.h"
#include "platform/core/Component.h"

namespace sk {

class PlayerDamage;
class CharacterController;

class FPScontroller : public Component {
public:
    SK_COMPONENT(FPScontroller)

    bool canControl = true;
    Ref<GameObject> lookObj;  // head/camera pivot; its local height follows the stance
    bool useFixedUpdate = false;
    bool Running = false;
    bool Walking = false;
    bool canRun = true;
    bool onLadder = false;

    Vector3 inputMoveDirection{0, 0, 0};
    bool inputJump = false;
    bool inputRun = false;
    bool inputCrouch = false;
    bool inputProne = false;

    FPScontrollerMovement movement;
    bool crouch = false;
    float standartHeight = 2;
    float centerY = 0;
    bool canStand = true;
    bool canStandCrouch = true;
    bool prone = false;
    FPScontrollerJumping jumping;
    FPScontrollerMovingPlatform movingPlatform;
    FPScontrollerSliding sliding;
    FPScontrollerPushing pushing;
    FallDamage fallDamage;

    bool grounded = true;
    Vector3 groundNormal{0, 0, 0};
    Vector3 lastGroundNormal{0, 0, 0};
    Ref<PlayerDamage> pd;
    float playerYSpeed = 0;
    float previousPositionY = 0;
    bool previousGrounded = false;
    float timeInAir = 0;

    void Deserialize(Fields& f) override;
    void Awake() override;
    void Update() override;
    void FixedUpdate() override;
    void OnControllerColliderHit(const ControllerColliderHit& hit) override;

    void OnLadder();
    void OffLadder();
    void SetControllable(bool controllable) { canControl = controllable; }
    void SetVelocity(const Vector3& velocity);
    bool IsGrounded() const { return grounded; }
    bool IsJumping() const { return jumping.jumping; }
    bool IsSliding() const;
    bool IsTouchingCeiling() const;
    bool TooSteep() const;
    Vector3 GetDirection() const { return inputMoveDirection; }
    float GetMaxAcceleration(bool isGrounded) const;
    float CalculateJumpVerticalSpeed(float targetJumpHeight) const;
    void Crouch();
    void Prone();
    void OnRunning();
    void OffRunning();

    // The movement step: once per frame, or per physics step with useFixedUpdate.
    void UpdateFunction();
    // Maximum speed in a local direction: an ellipse of the forward, backward and sideways limits.
    float MaxSpeedInDirection(const Vector3& desiredMovementDirection) const;

    CharacterController* capsule() const { return controller_.get(); }

private:
    Sequence ProneStartupWindow();
    Vector3 ApplyInputVelocityChange(Vector3 velocity);
    Vector3 ApplyGravityAndJumping(Vector3 velocity);
    Vector3 GetDesiredHorizontalVelocity();
    Vector3 AdjustGroundVelocityToNormal(const Vector3& hVelocity, const Vector3& normal) const;
    bool MoveWithPlatform() const;
    bool IsGroundedTest() const { return groundNormal.y > 0.01f; }
    bool transfersPlatformVelocity() const;
    void SubtractNewPlatformVelocity();
    // Eases capsule height, capsule centre and eye height towards a stance's values.
    void easeStance(float height, float center, float eye);
    float lookHeight() const;
    void setLookHeight(float y);
    bool ceilingWithin(float distance) const;

    Ref<CharacterController> controller_;
    // Frame time that passed since the last fall measurement (the physics step may run at another rate).
    double fallClock_ = 0;
    float previousYSpeed_ = 0;
};

}  // namespace sk
