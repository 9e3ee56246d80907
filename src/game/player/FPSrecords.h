// The settings and state records of the movement controller.
#pragma once

#include "platform/core/AnimationCurve.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/Transform.h"
#include "platform/physics/CharacterController.h"

namespace sk {

struct FPScontrollerMovement {
    float maxForwardSpeed = 10;
    float maxSidewaysSpeed = 10;
    float maxBackwardsSpeed = 10;
    float WalkSpeed = 6;
    float RunSpeed = 9;
    bool canCrouch = true;
    float CrouchSpeed = 3;
    float crouchHeight = 1.5f;
    float crouchSmooth = 8;  // easing factor per frame: frame time / crouchSmooth
    bool canProne = true;
    float ProneSpeed = 1.5f;
    float proneHeight = 0.7f;
    // Speed factor by the slope angle of the current motion: not slowed downhill, 0 straight up.
    AnimationCurve slopeSpeedMultiplier = AnimationCurve::Flat({{-90, 1}, {0, 1}, {90, 0}});
    float maxGroundAcceleration = 30;
    float maxAirAcceleration = 20;
    float gravity = 10;
    float maxFallSpeed = 20;
    bool enableGravity = true;
    CollisionFlags collisionFlags = CollisionFlags::None;
    Vector3 velocity{0, 0, 0};
    Vector3 frameVelocity{0, 0, 0};
    Vector3 hitPoint{0, 0, 0};
    // Infinite at first, so the first contact always counts as new.
    Vector3 lastHitPoint{Mathf::Infinity, 0, 0};
};

struct FPScontrollerJumping {
    bool enabled = true;
    float baseHeight = 1.0f;
    float extraHeight = 4.1f;
    float perpAmount = 0;
    float steepPerpAmount = 0.5f;
    bool jumping = false;
    bool holdingJumpButton = false;
    float lastStartTime = 0;
    float lastButtonDownTime = -100;  // -100: no unconsumed press
    Vector3 jumpDir{0, 1, 0};
};

enum class FPSMovementTransferOnJump : int32_t {
    None = 0,
    InitTransfer = 1,
    PermaTransfer = 2,
    PermaLocked = 3
};

struct FPScontrollerMovingPlatform {
    bool enabled = true;
    FPSMovementTransferOnJump movementTransfer = FPSMovementTransferOnJump::PermaTransfer;
    Ref<Transform> hitPlatform;
    Ref<Transform> activePlatform;
    Vector3 activeLocalPoint{0, 0, 0};
    Vector3 activeGlobalPoint{0, 0, 0};
    Quaternion activeLocalRotation{1, 0, 0, 0};
    Quaternion activeGlobalRotation{1, 0, 0, 0};
    Matrix4x4 lastMatrix{0.0f};
    Vector3 platformVelocity{0, 0, 0};
    bool newPlatform = false;
};

struct FPScontrollerSliding {
    bool enabled = true;
    float slidingSpeed = 15;
    float sidewaysControl = 1;
    float speedControl = 0.4f;
};

struct FPScontrollerPushing {
    bool canPush = true;
    float pushPower = 2;
};

struct FallDamage {
    float fallLimit = 0.5f;          // seconds of descent before a landing hurts
    float fallDamageMultiplier = 5;  // damage per unit/second of descent speed
};

}  // namespace sk
