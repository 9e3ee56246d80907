// Bullet flight and impact.
#include "game/weapons/Bullet.h"

#include <algorithm>

#include "game/player/PlayerNetworkController.h"
#include "game/player/SpawnProtection.h"
#include "game/ui/Audio.h"
#include "game/weapons/DamageDelivery.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Time.h"
#include "platform/core/Transform.h"
#include "platform/core/World.h"
#include "platform/physics/Physics.h"

namespace sk {

// Flies a bullet in a straight line until its first contact or the end of its range. Start derives
// velocity and range from the template's speed and life; Update advances, casts a ray along the
// path and hands a contact to onHit, which applies the effects and passes damage to
// DamageDelivery. The spawner has to set doDamage and sourceWeapon before the hit.
void Bullet::Deserialize(Fields& f) {
    f.get("speed", speed);
    f.get("life", life);
    f.get("damage", damage);
    f.get("impactForce", impactForce);
    f.get("impactHoles", impactHoles);
    f.get("impactObjects", impactObjects);
    readClip(f, "HitSound", HitSound);
    readClip(f, "VehicleHitSound", VehicleHitSound);
}

void Bullet::Start() {
    newPos = oldPos = transform()->position();
    velocity = static_cast<float>(speed) * transform()->forward();
    range_ = static_cast<float>(speed) * life;
    world().destroy(gameObject(), life);
    begun_ = true;
}

void Bullet::Update() {
    // Before Start, the positions and range are not set; after a hit, an Update that still comes
    // must not strike a second time.
    if (hasHit || !begun_) return;
    const Vector3 before = transform()->position();
    // A bullet flies `speed` x `life` at most, however the frames fall: a long frame must not carry
    // a short-lived hit (the knife's) beyond its reach before its removal.
    Vector3 move = velocity * time().deltaTime;
    const float moveLength = Vec3::Magnitude(move);
    // The last move is cut to what is left: with a range of 1500, 1495 travelled and a move of 8,
    // it is scaled by 5/8.
    if (travelled_ + moveLength > range_)
        move = moveLength > 0 ? move * (std::max(0.0f, range_ - travelled_) / moveLength) : move;
    travelled_ += Vec3::Magnitude(move);
    newPos += move;
    const Vector3 segment = newPos - oldPos;
    const float length = Vec3::Magnitude(segment);
    RaycastHit hit;
    // A zero length has no direction and would divide by zero, as on a frame with no elapsed time.
    if (length > 0 && physics().raycast(oldPos, segment / length, hit, length)) onHit(hit);
    // This is the position before the move, so the next ray covers two moves: after steps to 8 and
    // then 16, the second ray runs from 0 to 16.
    oldPos = before;
    transform()->setPosition(newPos);
}

void Bullet::onHit(const RaycastHit& hit) {
    // Update places the bullet at newPos after this returns; until then the transform still holds
    // the position before the move.
    newPos = hit.point;
    hasHit = true;
    GameObject* hitObj = hit.gameObject();
    hitObject = hitObj;
    const Quaternion decalRotation = Quat::FromToRotation(Vec3::up, hit.normal);
    const Vector3 forward = transform()->forward();

    // The push, the decals and the shield's GetHit do not depend on doDamage; the damage and hit
    // sounds do.
    if (Rigidbody* body = hit.rigidbody())
        body->AddForce(forward * static_cast<float>(impactForce), ForceMode::Impulse);

    if (impactHoles)
        for (const std::string& decal : impactObjects)
            if (decal == hitObj->tag && world().content().hasTemplate(decal)) {
                world().instantiate(decal, hit.point, decalRotation);
                ++decalsSpawned;
            }

    // The rest of this method still uses the object, so it relies on the removal not happening
    // within this call.
    world().destroy(gameObject());

    // The local player's own character is never damaged by his own client's bullets.
    if (hitObj->tag != "Player" && doDamage) {
        const auto outcome = DamageDelivery::deliver(*hitObj, static_cast<float>(damage), sourceWeapon);
        if (outcome == DamageDelivery::Outcome::Vehicle && !VehicleHitSound.empty())
            Audio::PlaySound(world(), VehicleHitSound, 1, transform()->position());
        if (hit.collider->GetComponentInParent<PlayerNetworkController>()) {
            if (!HitSound.empty()) Audio::PlaySound(world(), HitSound, 1, hit.point);
            // Set for a damaging hit on a character even when HitSound is empty.
            hitSoundPlayed = true;
        }
    }
    if (auto* shield = hit.collider->GetComponent<SpawnProtection>()) shield->GetHit();
}

}  // namespace sk
