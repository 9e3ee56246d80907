// The movement controller's per-frame stance and movement step, its physics-step work and contacts.
#include "game/player/FPScontroller.h"

#include <cmath>

#include "game/player/KillPlayerIfTouch.h"
#include "game/player/PlayerDamage.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"

namespace sk {

void FPScontroller::Deserialize(Fields& f) {
    f.get("canControl", canControl);
    f.getRef("lookObj", lookObj);
    f.get("useFixedUpdate", useFixedUpdate);
    Fields m = f.child("movement");
    m.get("maxForwardSpeed", movement.maxForwardSpeed);
    m.get("maxSidewaysSpeed", movement.maxSidewaysSpeed);
    m.get("maxBackwardsSpeed", movement.maxBackwardsSpeed);
    m.get("WalkSpeed", movement.WalkSpeed);
    m.get("RunSpeed", movement.RunSpeed);
    m.get("canCrouch", movement.canCrouch);
    m.get("CrouchSpeed", movement.CrouchSpeed);
    m.get("crouchHeight", movement.crouchHeight);
    m.get("crouchSmooth", movement.crouchSmooth);
    m.get("canProne", movement.canProne);
    m.get("ProneSpeed", movement.ProneSpeed);
    m.get("proneHeight", movement.proneHeight);
    m.get("slopeSpeedMultiplier", movement.slopeSpeedMultiplier);
    m.get("maxGroundAcceleration", movement.maxGroundAcceleration);
    m.get("maxAirAcceleration", movement.maxAirAcceleration);
    m.get("gravity", movement.gravity);
    m.get("maxFallSpeed", movement.maxFallSpeed);
    Fields j = f.child("jumping");
    j.get("enabled", jumping.enabled);
    j.get("baseHeight", jumping.baseHeight);
    j.get("extraHeight", jumping.extraHeight);
    j.get("perpAmount", jumping.perpAmount);
    j.get("steepPerpAmount", jumping.steepPerpAmount);
    Fields p = f.child("movingPlatform");
    p.get("enabled", movingPlatform.enabled);
    p.get("movementTransfer", movingPlatform.movementTransfer);
    Fields s = f.child("sliding");
    s.get("enabled", sliding.enabled);
    s.get("slidingSpeed", sliding.slidingSpeed);
    s.get("sidewaysControl", sliding.sidewaysControl);
    s.get("speedControl", sliding.speedControl);
    Fields pu = f.child("pushing");
    pu.get("canPush", pushing.canPush);
    pu.get("pushPower", pushing.pushPower);
    Fields fd = f.child("fallDamage");
    fd.get("fallLimit", fallDamage.fallLimit);
    fd.get("fallDamageMultiplier", fallDamage.fallDamageMultiplier);
}

void FPScontroller::Awake() {
    controller_ = GetComponent<CharacterController>();
    if (controller_) {
        // The height and centre found here are the standing pose that Update() eases back to after
        // a crouch or prone.
        standartHeight = controller_->height;
        centerY = controller_->center.y;
    } else {
        log().error("FPScontroller on \"" + gameObject()->name + "\" needs a CharacterController");
    }
    canRun = true;
    canStand = true;
    pd = GetComponent<PlayerDamage>();
    onMessage("OnLadder", &FPScontroller::OnLadder);
    onMessage("OffLadder", &FPScontroller::OffLadder);
    // Seeds the fall tracking with the spawn height; otherwise the first measured speed would span
    // the distance from height zero.
    previousPositionY = transform()->position().y;
    startSequence(ProneStartupWindow(), "FPScontroller.prone-window");
}

// Prone handling runs during the first 0.2 s even where prone is turned off.
Sequence FPScontroller::ProneStartupWindow() {
    // With prone allowed there is nothing to open. Going on would end by switching prone off for a
    // character that is meant to have it.
    if (movement.canProne) co_return;
    movement.canProne = true;
    co_await seconds(0.2);
    movement.canProne = false;
}

// Moves first, unless the physics step does, then settles running, walking and stance. Speeds
// chosen here therefore act on the next move, and the running test below sees the Walking flag of
// the previous update.
void FPScontroller::Update() {
    // The fall clock runs in whichever loop moves the character, never in both.
    if (!useFixedUpdate) {
        UpdateFunction();
        fallClock_ += time().deltaTime;
    }

    if (input().axis("Vertical") > 0.1f && inputRun && canRun && !onLadder) {
        // A walking character without room to stand falls through both branches, and Running stays
        // as it was.
        if (!Walking)
            OffRunning();
        else if (canStand && canStandCrouch)
            OnRunning();
    } else {
        OffRunning();
    }
    Walking = std::fabs(movement.velocity.x) > 0.01f || std::fabs(movement.velocity.z) > 0.01f;
    // Without control the stance is neither switched nor eased; a half-finished crouch stays where
    // it is.
    if (!canControl) return;
    if (movement.canCrouch && !onLadder) Crouch();
    if (movement.canProne && !onLadder) Prone();
    if (onLadder) {
        // A ladder cancels the stance and the ground contact, so the code below eases the
        // character up to full height while it climbs.
        grounded = false;
        crouch = false;
        prone = false;
    } else if (crouch) {
        // While crouched, Crouch() owns the height. Easing towards standing here would work
        // against it.
        return;
    }
    if (prone || !controller_) return;
    if (controller_->height < standartHeight - 0.01f) easeStance(standartHeight, centerY, standartHeight);
}

void FPScontroller::easeStance(float height, float center, float eye) {
    float f = time().deltaTime / movement.crouchSmooth;
    controller_->height = Mathf::Lerp(controller_->height, height, f);
    Vector3 c = controller_->center;
    c.y = Mathf::Lerp(c.y, center, f);
    controller_->center = c;
    setLookHeight(Mathf::Lerp(lookHeight(), eye, f));
}

float FPScontroller::lookHeight() const {
    return lookObj ? lookObj->transform()->localPosition.y : 0.0f;
}

void FPScontroller::setLookHeight(float y) {
    if (lookObj) lookObj->transform()->localPosition.y = y;
}

bool FPScontroller::ceilingWithin(float distance) const {
    if (!controller_) return false;
    RaycastHit hit;
    // Sweeps a sphere as wide as the character along its up axis, so an edge beside the centre
    // line also counts as a ceiling.
    return physics().sphereCast(transform()->position(), controller_->radius, transform()->up(), hit,
                                distance);
}

// Keeps two flags about headroom. canStandCrouch tells whether full standing height is free;
// canStand tells whether the character may leave its present stance, and Prone() sets it from a
// lower probe. While crouched both come from the standing probe here.
void FPScontroller::Crouch() {
    if (!controller_) return;
    if (inputCrouch && !Running && !onLadder && canStand) {
        prone = false;
        crouch = !crouch;
    }
    // Under a low ceiling a crouched character loses both flags, which blocks the toggle above and
    // running until there is room. One that is not crouched only notes that standing height is
    // taken.
    if (ceilingWithin(standartHeight)) {
        if (crouch) {
            canStand = false;
            canStandCrouch = false;
        } else {
            canStandCrouch = false;
            return;
        }
    } else {
        // With headroom, jump gets the character up. UpdateFunction() makes no move while jump is
        // held in a crouch, so that press does not also launch it.
        if (inputJump && crouch) crouch = false;
        if (Running) {
            crouch = false;
            canStandCrouch = true;
            return;
        }
        if (!crouch) {
            canStandCrouch = true;
            return;
        }
        canStand = true;
        canStandCrouch = true;
    }
    if (prone) return;
    float h = controller_->height;
    // Within 0.01 of the target the easing is finished. The crouch speeds set below stay in force
    // because OffRunning() leaves the speeds alone while crouched.
    if (h > movement.crouchHeight - 0.01f && h < movement.crouchHeight + 0.01f) return;
    easeStance(movement.crouchHeight, movement.crouchHeight * 0.5f, movement.crouchHeight);
    movement.maxForwardSpeed = movement.maxSidewaysSpeed = movement.maxBackwardsSpeed = movement.CrouchSpeed;
}

// Toggles prone, lets jump or running end it, and eases down otherwise. Rising goes to standing
// when canStandCrouch says the full height is free, and to a crouch when it is not.
void FPScontroller::Prone() {
    if (!controller_) return;
    // From prone, canStand must be true to get up; crouch allows going down under a ceiling too
    // low to stand.
    if (inputProne && !Running && !onLadder && (canStand || crouch)) {
        bool wasProne = prone;
        crouch = false;
        prone = !wasProne;
        if (wasProne)
            crouch = !canStandCrouch;
        else
            canStandCrouch = true;
    }
    bool probe;  // false: go on at "stop unless running", true: straight to the ceiling probe
    if (inputJump) {
        if (prone && canStand) {
            prone = false;
            crouch = !canStandCrouch;
            probe = false;
        } else {
            probe = prone;  // prone without room: probe; not prone: the running check
        }
    } else {
        probe = prone;
    }
    if (!probe && !Running) return;

    // Probes a little under crouch height, since rising to a crouch is the least that leaving
    // prone needs. With a crouch height of 1.4 the probe is 1.26 long.
    if (ceilingWithin(movement.crouchHeight * 0.9f)) {
        if (!prone) return;
        canStand = false;
        if (crouch) return;
    } else if (Running) {
        if (prone) {
            prone = false;
            crouch = !canStandCrouch;
        }
        return;
    } else {
        if (!prone) return;
        canStand = true;
        if (crouch) return;
    }
    // Once the body is down the step ends; the prone speeds hold for the same reason as the crouch
    // speeds.
    if (controller_->height <= movement.proneHeight + 0.01f) return;
    easeStance(movement.proneHeight, movement.proneHeight * 0.5f, movement.proneHeight);
    movement.maxForwardSpeed = movement.maxSidewaysSpeed = movement.maxBackwardsSpeed = movement.ProneSpeed;
}

// Backwards speed is left alone because running needs the forward axis. The larger extraHeight
// lets a held jump rise longer when it starts from a run.
void FPScontroller::OnRunning() {
    Running = true;
    movement.maxForwardSpeed = movement.RunSpeed;
    movement.maxSidewaysSpeed = movement.RunSpeed;
    jumping.extraHeight = jumping.baseHeight + 0.15f;
}

void FPScontroller::OffRunning() {
    Running = false;
    // This method runs on every update without running, so the exit keeps it from overwriting the
    // crouch and prone speeds with walking ones.
    if (crouch || prone) return;
    movement.maxForwardSpeed = movement.WalkSpeed;
    movement.maxSidewaysSpeed = movement.WalkSpeed;
    movement.maxBackwardsSpeed = movement.WalkSpeed * 0.5f;
    jumping.extraHeight = jumping.baseHeight;
}

void FPScontroller::OnLadder() {
    onLadder = true;
    inputMoveDirection = Vec3::zero;
    // Without gravity UpdateFunction() skips ApplyGravityAndJumping() altogether, so a character
    // on a ladder neither falls nor jumps.
    movement.enableGravity = false;
}

void FPScontroller::OffLadder() {
    onLadder = false;
    movement.enableGravity = true;
}

void FPScontroller::SetVelocity(const Vector3& velocity) {
    // On the ground the next step would cap an upward speed at zero and press the character down.
    // Clearing the flag lets a launch take effect.
    grounded = false;
    movement.velocity = velocity;
    movement.frameVelocity = Vec3::zero;
}

// Compares the normal's upward part with the cosine of the limit. At 45 degrees the bound is about
// 0.707, and a 50 degree slope with 0.643 is too steep. A zero normal also tests as too steep, so
// callers check `grounded` first.
bool FPScontroller::TooSteep() const {
    float limit = controller_ ? controller_->slopeLimit : 45.0f;
    return groundNormal.y <= std::cos(limit * Mathf::Deg2Rad);
}

bool FPScontroller::IsSliding() const {
    return grounded && sliding.enabled && TooSteep();
}

bool FPScontroller::IsTouchingCeiling() const {
    return (static_cast<int>(movement.collisionFlags) & static_cast<int>(CollisionFlags::Above)) != 0;
}

float FPScontroller::GetMaxAcceleration(bool isGrounded) const {
    return isGrounded ? movement.maxGroundAcceleration : movement.maxAirAcceleration;
}

float FPScontroller::CalculateJumpVerticalSpeed(float targetJumpHeight) const {
    // The launch speed that gravity brakes to zero at the target height: height 1 under gravity 20
    // gives the root of 40, about 6.32.
    return std::sqrt(2.0f * targetJumpHeight * movement.gravity);
}

bool FPScontroller::MoveWithPlatform() const {
    // In the air only PermaLocked keeps carrying the character with the platform.
    return movingPlatform.enabled &&
           (grounded || movingPlatform.movementTransfer == FPSMovementTransferOnJump::PermaLocked) &&
           movingPlatform.activePlatform;
}

bool FPScontroller::transfersPlatformVelocity() const {
    return movingPlatform.enabled &&
           (movingPlatform.movementTransfer == FPSMovementTransferOnJump::InitTransfer ||
            movingPlatform.movementTransfer == FPSMovementTransferOnJump::PermaTransfer);
}

void FPScontroller::SubtractNewPlatformVelocity() {
    if (!transfersPlatformVelocity()) return;
    // A platform entered in this very move has no measured velocity yet: nothing to take off.
    if (movingPlatform.newPlatform) return;
    // On the ground movement.velocity is relative to the platform, which carries the character
    // separately. Leaving the platform's share in on landing would count it twice.
    movement.velocity -= movingPlatform.platformVelocity;
}

// One movement step: input, gravity and jump, platform carry, the move itself, then velocity and
// ground state from what really happened. It runs from Update() or FixedUpdate(), depending on
// useFixedUpdate.
void FPScontroller::UpdateFunction() {
    const float dt = time().deltaTime;
    // A paused frame moves nothing (and must not divide by zero below).
    if (!(dt > 0.0f) || !controller_) return;
    Vector3 velocity = movement.velocity;
    velocity = ApplyInputVelocityChange(velocity);
    if (movement.enableGravity) {
        // Jump is the get-up key in these stances. The return skips the whole step, so the
        // character stays put and keeps its stored velocity while the key is down.
        if ((prone || crouch) && inputJump) return;
        velocity = ApplyGravityAndJumping(velocity);
    }

    if (MoveWithPlatform()) {
        Transform* platform = movingPlatform.activePlatform.get();
        // The contact point saved at the end of the last step is placed with the platform's
        // present transform. The difference to its old world position is how far the platform
        // carried the character.
        Vector3 newGlobalPoint = platform->TransformPoint(movingPlatform.activeLocalPoint);
        Vector3 moveDistance = newGlobalPoint - movingPlatform.activeGlobalPoint;
        if (moveDistance != Vec3::zero) controller_->Move(moveDistance);
        Quaternion newGlobalRotation = platform->rotation() * movingPlatform.activeLocalRotation;
        Quaternion rotationDiff = newGlobalRotation * Quat::Inverse(movingPlatform.activeGlobalRotation);
        // Only the turn about the vertical axis is passed on, so a tilting platform does not tilt
        // the character.
        float yRotation = Quat::EulerAngles(rotationDiff).y;
        if (yRotation != 0) transform()->Rotate(Vector3(0, yRotation, 0));
    }

    // Taken after the platform carry, so the velocity measured below holds only the character's
    // own motion.
    Vector3 lastPosition = transform()->position();
    Vector3 currentMovementOffset = velocity * dt;
    // Presses a grounded character down by the step height or by the horizontal distance,
    // whichever is larger, to hold contact on stairs and downhill. At speed 6 over 0.02 s the
    // distance is 0.12, so a step offset of 0.3 wins.
    float pushDownOffset = std::max(controller_->stepOffset,
                                    Vec3::Magnitude({currentMovementOffset.x, 0, currentMovementOffset.z}));
    if (grounded) currentMovementOffset -= pushDownOffset * Vec3::up;

    // Both are cleared because OnControllerColliderHit() fills them in during the Move() below;
    // stale values would pass for new contacts.
    movingPlatform.hitPlatform = nullptr;
    groundNormal = Vec3::zero;
    if (controller_->enabled()) movement.collisionFlags = controller_->Move(currentMovementOffset);
    movement.lastHitPoint = movement.hitPoint;
    lastGroundNormal = groundNormal;

    if (movingPlatform.enabled && movingPlatform.activePlatform != movingPlatform.hitPlatform &&
        movingPlatform.hitPlatform) {
        movingPlatform.activePlatform = movingPlatform.hitPlatform;
        movingPlatform.lastMatrix = movingPlatform.hitPlatform->localToWorldMatrix();
        // Tells FixedUpdate() to skip one velocity measurement, since the matrix stored here was
        // not taken at a physics step.
        movingPlatform.newPlatform = true;
    }

    Vector3 oldHVelocity(velocity.x, 0, velocity.z);
    movement.velocity = (transform()->position() - lastPosition) / dt;
    Vector3 newHVelocity(movement.velocity.x, 0, movement.velocity.z);
    // Without wanted horizontal motion, any sideways shift came from collisions and is dropped. It
    // also keeps the division below away from zero.
    if (oldHVelocity == Vec3::zero) {
        movement.velocity = Vector3(0, movement.velocity.y, 0);
    } else {
        // Keeps only the share of the wanted motion that was achieved. Wanting 6 and getting 3
        // gives 0.5 and a speed of 3; being pushed back gives 0, and a push forward cannot exceed
        // 1.
        float projected = Vec3::Dot(newHVelocity, oldHVelocity) / Vec3::SqrMagnitude(oldHVelocity);
        movement.velocity = oldHVelocity * Mathf::Clamp01(projected) + movement.velocity.y * Vec3::up;
    }
    // The push-down makes the measured descent far too fast, so the intended vertical speed is
    // restored. If the character still rises but slower than intended, something overhead stopped
    // it and the held jump ends.
    if (movement.velocity.y < velocity.y - 0.001f) {
        if (movement.velocity.y < 0)
            movement.velocity.y = velocity.y;
        else
            jumping.holdingJumpButton = false;
    }

    if (grounded && !IsGroundedTest()) {
        grounded = false;
        if (transfersPlatformVelocity()) {
            movement.frameVelocity = movingPlatform.platformVelocity;
            movement.velocity += movingPlatform.platformVelocity;
        }
        // Nothing stopped the push-down when the ground was lost, so it is undone; otherwise
        // walking off an edge would snap the character downwards.
        transform()->setPosition(transform()->position() + pushDownOffset * Vec3::up);
    } else if (!grounded && IsGroundedTest()) {
        grounded = true;
        jumping.jumping = false;
        SubtractNewPlatformVelocity();
    }

    if (MoveWithPlatform()) {
        Transform* platform = movingPlatform.activePlatform.get();
        // Anchors the ride at the centre of the capsule's lower sphere: centre 1, height 2 and
        // radius 0.5 put it 0.5 above the origin. The next step compares this point and rotation
        // with the platform's new ones.
        movingPlatform.activeGlobalPoint =
            transform()->position() +
            Vec3::up * (controller_->center.y - controller_->height * 0.5f + controller_->radius);
        movingPlatform.activeLocalPoint = platform->InverseTransformPoint(movingPlatform.activeGlobalPoint);
        movingPlatform.activeGlobalRotation = transform()->rotation();
        movingPlatform.activeLocalRotation =
            Quat::Inverse(platform->rotation()) * movingPlatform.activeGlobalRotation;
    }
}

Vector3 FPScontroller::ApplyInputVelocityChange(Vector3 velocity) {
    if (!canControl) inputMoveDirection = Vec3::zero;
    Vector3 desired;
    if (grounded && TooSteep()) {
        // Sliding heads downhill along d, and the input is split into its part along d and the
        // rest. Steering straight uphill with a speedControl of 0.4 leaves 0.6 of the sliding
        // speed.
        Vector3 d = Vec3::Normalize(Vector3(groundNormal.x, 0, groundNormal.z));
        Vector3 p = Vec3::Project(inputMoveDirection, d);
        desired = d + p * sliding.speedControl + (inputMoveDirection - p) * sliding.sidewaysControl;
        desired *= sliding.slidingSpeed;
    } else {
        desired = GetDesiredHorizontalVelocity();
    }
    if (movingPlatform.enabled &&
        movingPlatform.movementTransfer == FPSMovementTransferOnJump::PermaTransfer) {
        // Makes the platform's velocity part of the target, so air acceleration does not brake
        // away what the jump inherited.
        desired += movement.frameVelocity;
        desired.y = 0;
    }
    // On the ground the target follows the slope. In the air the vertical part is zeroed so the
    // limit below applies to horizontal change; ApplyGravityAndJumping() takes the real vertical
    // speed from movement.velocity.
    if (grounded)
        desired = AdjustGroundVelocityToNormal(desired, groundNormal);
    else
        velocity.y = 0;
    // Limits the change per step: an acceleration of 30 over 0.02 s allows 0.6, so reaching speed
    // 6 from rest takes ten steps.
    float maxDelta = GetMaxAcceleration(grounded) * time().deltaTime;
    Vector3 change = desired - velocity;
    if (Vec3::SqrMagnitude(change) > maxDelta * maxDelta) change = Vec3::Normalize(change) * maxDelta;
    // In the air without control the momentum is kept; on the ground the character brakes to a
    // stop.
    if (grounded || canControl) velocity += change;
    if (grounded) velocity.y = std::min(velocity.y, 0.0f);
    return velocity;
}

Vector3 FPScontroller::ApplyGravityAndJumping(Vector3 velocity) {
    const float dt = time().deltaTime;
    const float now = static_cast<float>(time().time);
    if (!inputJump || !canControl) {
        jumping.holdingJumpButton = false;
        jumping.lastButtonDownTime = -100;
    }
    // Records only the start of a press, so holding the key does not renew it. A press at 10.0
    // still jumps on landing at 10.1, but not at 10.3, and releasing the key cancels it.
    if (inputJump && jumping.lastButtonDownTime < 0 && canControl) jumping.lastButtonDownTime = now;
    if (grounded) {
        velocity.y = std::min(0.0f, velocity.y) - movement.gravity * dt;
    } else {
        velocity.y = movement.velocity.y - movement.gravity * dt;
        // While the key stays down, gravity is cancelled along the jump direction for a limited
        // time. With gravity 20, baseHeight 1 and extraHeight 1.15 that lasts about 0.18 s.
        if (jumping.jumping && jumping.holdingJumpButton &&
            now <
                jumping.lastStartTime + jumping.extraHeight / CalculateJumpVerticalSpeed(jumping.baseHeight))
            velocity += jumping.jumpDir * movement.gravity * dt;
        velocity.y = std::max(velocity.y, -movement.maxFallSpeed);
    }
    if (grounded) {
        if (jumping.enabled && canControl && now - jumping.lastButtonDownTime < 0.2f) {
            // Must be cleared before the move, or UpdateFunction() would apply its push-down and
            // hold the jump to the ground.
            grounded = false;
            jumping.jumping = true;
            jumping.lastStartTime = now;
            jumping.lastButtonDownTime = -100;
            jumping.holdingJumpButton = true;
            jumping.jumpDir = Vec3::Slerp(Vec3::up, groundNormal,
                                          TooSteep() ? jumping.steepPerpAmount : jumping.perpAmount);
            // Drops the gravity just added, so the launch speed is the same from any ground.
            velocity.y = 0;
            velocity += jumping.jumpDir * CalculateJumpVerticalSpeed(jumping.baseHeight);
            if (transfersPlatformVelocity()) {
                movement.frameVelocity = movingPlatform.platformVelocity;
                velocity += movingPlatform.platformVelocity;
            }
        } else {
            jumping.holdingJumpButton = false;
        }
    }
    return velocity;
}

Vector3 FPScontroller::GetDesiredHorizontalVelocity() {
    Vector3 desiredLocalDirection = transform()->InverseTransformDirection(inputMoveDirection);
    float maxSpeed = MaxSpeedInDirection(desiredLocalDirection);
    if (grounded) {
        // The slope is the climb angle of the current velocity, positive uphill, and picks the
        // speed factor from the curve. The clamp keeps rounding from pushing the value past 1,
        // where asin has no result.
        float slope =
            std::asin(Mathf::Clamp(Vec3::Normalize(movement.velocity).y, -1.0f, 1.0f)) * Mathf::Rad2Deg;
        maxSpeed *= movement.slopeSpeedMultiplier.Evaluate(slope);
    }
    return transform()->TransformDirection(desiredLocalDirection * maxSpeed);
}

Vector3 FPScontroller::AdjustGroundVelocityToNormal(const Vector3& hVelocity, const Vector3& normal) const {
    Vector3 sideways = Vec3::Cross(Vec3::up, hVelocity);
    // The two cross products turn the direction into the ground plane. Rescaling to the old length
    // keeps the speed, so a slope changes only the heading here.
    return Vec3::Normalize(Vec3::Cross(sideways, normal)) * Vec3::Magnitude(hVelocity);
}

// Speed limits form half an ellipse ahead and another behind. With forward 6 and sideways 4,
// straight ahead gives 6, straight sideways 4 and an even diagonal about 4.71. The sideways speed
// divides, so it must not be zero.
float FPScontroller::MaxSpeedInDirection(const Vector3& d) const {
    if (d == Vec3::zero) return 0;
    float e = (d.z > 0 ? movement.maxForwardSpeed : movement.maxBackwardsSpeed) / movement.maxSidewaysSpeed;
    Vector3 t = Vec3::Normalize(Vector3(d.x, 0, d.z / e));
    t.z *= e;
    return Vec3::Magnitude(Vector3(t.x, 0, t.z)) * movement.maxSidewaysSpeed;
}

void FPScontroller::FixedUpdate() {
    const float dt = time().deltaTime;
    if (movingPlatform.enabled && movingPlatform.activePlatform) {
        Transform* platform = movingPlatform.activePlatform.get();
        if (!movingPlatform.newPlatform && dt > 0) {
            // Puts the same local point through the old and new matrices, so a turning platform
            // yields the speed at the character's feet, not at its own centre.
            Vector3 now = platform->TransformPoint(movingPlatform.activeLocalPoint);
            Vector3 before =
                Vector3(movingPlatform.lastMatrix * Vector4(movingPlatform.activeLocalPoint, 1.0f));
            movingPlatform.platformVelocity = (now - before) / dt;
        }
        movingPlatform.lastMatrix = platform->localToWorldMatrix();
        movingPlatform.newPlatform = false;
    } else {
        movingPlatform.platformVelocity = Vec3::zero;
    }
    if (useFixedUpdate) {
        UpdateFunction();
        fallClock_ += dt;
    }

    // Fall tracking over the time the character actually moved since the last measurement, so the
    // same fall measures the same speed whatever the frame rate. Without a frame since the last
    // physics step nothing moved: there is nothing to measure.
    if (fallClock_ > 0) {
        float elapsed = static_cast<float>(fallClock_);
        float y = transform()->position().y;
        previousYSpeed_ = playerYSpeed;
        // Positive means descending: a drop of 0.3 in 0.02 s is 15.
        playerYSpeed = (previousPositionY - y) / elapsed;
        // Only a descent in the air is a fall: walking down a ramp is not.
        if (playerYSpeed > 0 && !grounded) timeInAir += elapsed;
        previousPositionY = y;
        fallClock_ = 0;
    }
    if (onLadder) timeInAir = 0;
    if (pd && grounded != previousGrounded) {
        if (grounded) {
            // The landing move is cut short by the ground, so its own drop says little of how fast the
            // character came down: the descent speed is the larger of it and the measurement before.
            float impact = std::max(playerYSpeed, previousYSpeed_);
            // The limit is compared with time spent falling, not with height. Past it, an impact
            // of 12 with a multiplier of 5 costs 60.
            if (timeInAir > fallDamage.fallLimit)
                pd->ApplyFallDamage(impact * fallDamage.fallDamageMultiplier);
            timeInAir = 0;
        }
    }
    previousGrounded = grounded;
}

void FPScontroller::OnControllerColliderHit(const ControllerColliderHit& hit) {
    // Of all upward-facing contacts in one move the flattest becomes the ground, since
    // groundNormal starts at zero for each move.
    if (hit.normal.y > 0 && hit.normal.y > groundNormal.y && hit.moveDirection.y < 0) {
        // A contact at practically the same point as last time, within about 0.03, reuses the
        // previous normal, so the ground direction does not flicker while standing still.
        if (Vec3::SqrMagnitude(hit.point - movement.lastHitPoint) > 0.001f || lastGroundNormal == Vec3::zero)
            groundNormal = hit.normal;
        else
            groundNormal = lastGroundNormal;
        movingPlatform.hitPlatform = hit.transform();
        movement.hitPoint = hit.point;
        movement.frameVelocity = Vec3::zero;
    }
    Rigidbody* body = hit.rigidbody();
    if (pushing.canPush && body) {
        // Kinematic bodies are not pushed, nor are those met while moving mostly downwards, so
        // standing on a crate does not shove it.
        if (body->isKinematic() || hit.moveDirection.y < -0.3f) return;
        body->setVelocity(Vector3(hit.moveDirection.x, 0, hit.moveDirection.z) * pushing.pushPower);
    }
    GameObject* touched = hit.gameObject();
    if (touched && touched->GetComponent<KillPlayerIfTouch>() && pd) pd->TotalDamage(10000);
}

}  // namespace sk
