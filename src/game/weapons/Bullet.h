// Bullet: a fast point that moves every frame and tests the segment it travelled with a ray. Its first
// hit leaves decals, pushes the body it struck and, when it is a damaging bullet, damages an enemy
// vehicle or delivers "ApplyDamage" to the hit object. Machine-gun bullets, pellets and knife hits.
#pragma once

#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace sk {

class Bullet : public Component {
public:
    SK_COMPONENT(Bullet)

    // ---- template data ----
    int speed = 500;
    float life = 3;
    int damage = 20;
    int impactForce = 10;
    bool impactHoles = true;
    // Decal templates; one is used where its name equals the tag of the hit object.
    std::vector<std::string> impactObjects;
    AudioClip HitSound, VehicleHitSound;

    // ---- set by the spawner and at run time ----
    bool doDamage = false;
    std::string sourceWeapon;  // the weapon that fired it, for the kill records
    Vector3 velocity{0, 0, 0};
    Vector3 newPos{0, 0, 0};
    Vector3 oldPos{0, 0, 0};
    bool hasHit = false;
    // What the hit did, for the HUD and tests.
    Ref<GameObject> hitObject;
    int decalsSpawned = 0;
    bool hitSoundPlayed = false;

    void Deserialize(Fields& f) override;
    void Start() override;
    void Update() override;

private:
    void onHit(const struct RaycastHit& hit);
    bool begun_ = false;
    float range_ = 0;      // speed x life
    float travelled_ = 0;  // along the flight so far
};

}  // namespace sk
