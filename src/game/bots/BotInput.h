// BotInput: a computer player as an input source. Each frame it looks at its own world only (its own
// character and the copies of the others that its client sees), picks the nearest enemy it can see,
// turns towards it at a bounded rate with the look axes, walks and strafes with the movement keys,
// aims and fires in bursts. Like a person it reloads an empty magazine at once, draws a weapon that
// can still fire when one runs dry (the knife when nothing else is left), side-steps what blocks its
// way, and walks and looks about when nobody is in sight. Seeded: the same seed and the same world
// give the same play, another seed another.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Math.h"
#include "platform/core/Random.h"
#include "platform/core/Ref.h"
#include "platform/input/InputSource.h"

namespace sk {

class GameObject;
class WeaponManager;
class WeaponScript;
class World;

class BotInput : public InputSource {
public:
    struct Settings {
        float turnRate = 240;    // degrees per second at most
        float aimTolerance = 6;  // degrees off the target within which it fires
        float sightRange = 60;
        float knifeReach = 1.8f;
        float switchEvery = 9;  // seconds between changes of weapon for variety
    };

    BotInput(World& world, uint64_t seed);
    BotInput(World& world, uint64_t seed, Settings settings);

    void sample(const InputSnapshot& previous, InputSnapshot& next) override;

    // What it is doing, for the demo's summary and tests.
    Ref<GameObject> target;
    bool targetVisible = false;
    int shotsWanted = 0;  // frames on which it pressed or held fire
    int switches = 0;
    int reloads = 0;

private:
    template <typename Tap>
    void chooseWeapon(WeaponManager& manager, WeaponScript& weapon, GameObject* enemy, bool enemyInSight,
                      double now, Tap&& tap);
    void trackProgress(GameObject& me, double now);
    bool unstick(InputSnapshot& next, double now);
    void search(GameObject& me, InputSnapshot& next, double now);
    // The nearest crate that would refill a carried gun running short, if any.
    GameObject* ammoToFetch(GameObject& me) const;
    GameObject* ownCharacter() const;
    GameObject* pickTarget(GameObject& me, const Vector3& eye, bool& visible) const;
    bool canSee(const Vector3& eye, GameObject& other) const;

    World& world_;
    Random random_;
    Settings settings_;
    double burstEnds_ = 0, pauseEnds_ = 0;
    double strafeUntil_ = 0;
    float strafe_ = 0;
    double nextSwitch_ = 0;
    bool firePressedLast_ = false;
    bool keyTapped_ = false;
    bool targetVisibleLast_ = false;
    std::string keyName_;  // the number key tapped this frame
    // Whether walking gets it anywhere: the ground distance covered in the last second.
    Vector3 progressFrom_{0, 0, 0};
    double progressCheck_ = 0;
    float movedLately_ = 1e9f;
    bool progressFresh_ = false;
    double sidestepUntil_ = 0;
    float sidestep_ = 0;
    double searchTurnUntil_ = 0;
    float searchTurn_ = 0;
};

}  // namespace sk
