// A small armed world for the weapon tests: the game's content (weapon templates and catalogue), a
// floor, a local player with a view and a weapon holder, scripted input, and damage receivers that
// record what reached them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/GameComponents.h"
#include "game/player/PlayerDamage.h"
#include "game/vehicles/VehicleDamage.h"
#include "game/weapons/Bullet.h"
#include "game/weapons/ExplosionDamage.h"
#include "game/weapons/Projectile.h"
#include "game/weapons/VehicleTeam.h"
#include "game/weapons/WeaponCatalogue.h"
#include "game/weapons/WeaponManager.h"
#include "game/weapons/WeaponScript.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/input/ScriptedInput.h"
#include "platform/physics/Physics.h"
#include "support/WorldStepper.h"
#include "support/game/ShippedContent.h"
#include "support/physics/PhysicsScene.h"

namespace sk::test {

// The repository's content, loaded once for the whole test binary.

// Counts every "ApplyDamage" that reaches its object.
class DamageRecorder : public Component {
public:
    std::vector<float> hits;
    void Awake() override {
        onMessage("ApplyDamage", [this](const MessageArg& a) {
            float v = 0;
            if (messageArgAs<float>(a, v)) hits.push_back(v);
        });
    }
    float total() const {
        float t = 0;
        for (float h : hits)
            t += h;
        return t;
    }
};

// A health stand-in: records what its hit boxes hand over instead of calling the network.
class RecordingHealth : public PlayerDamage {
public:
    std::vector<float> taken;
    void TotalDamage(float damage) override { taken.push_back(damage); }
};

// A vehicle stand-in with a team.
class TestVehicle : public VehicleDamage, public VehicleTeam {
public:
    std::string team = "Zombie";
    std::vector<float> taken;
    void ApplyDamage(float damage) override { taken.push_back(damage); }
    void ApplyDamage(float damage, const NetPlayer&) override { taken.push_back(damage); }
    std::string vehicleTeam() const override { return team; }
};

struct ArmedWorld {
    std::unique_ptr<World> world;
    GameObject* player = nullptr;
    GameObject* view = nullptr;
    GameObject* holder = nullptr;

    explicit ArmedWorld(uint64_t seed = 7) {
        World::Options o;
        o.seed = seed;
        o.content = shippedContent();
        world = std::make_unique<World>(o);
        scope_ = std::make_unique<World::Scope>(*world);
        addBox(*world, "Floor", {0, -0.5f, 0}, {200, 1, 200});
        player = world->createObject("Player");
        player->tag = "Player";
        auto* capsule = player->AddComponent<CharacterController>();
        capsule->height = 2;
        capsule->radius = 0.4f;
        capsule->center = {0, 1, 0};
        view = world->createObject("View", player->transform());
        view->tag = "MainCamera";
        view->transform()->localPosition = {0, 1.6f, 0};
        holder = world->createObject("Weapons", view->transform());
    }

    ScriptedInput& input() { return world->system<Input>().scripted(); }
    void step(int frames = 1, float dt = 0.02f) { stepFrames(*world, frames, dt); }

    // A weapon from its template under the holder, selected and started.
    WeaponScript* weapon(const std::string& templ) {
        GameObject* w = world->instantiate(templ, holder->transform()->position());
        w->transform()->SetParent(holder->transform(), true);
        auto* script = w->GetComponent<WeaponScript>();
        script->selectWeapon();
        return script;
    }

    // A box target with its own collider `distance` units straight ahead of the view.
    GameObject* target(const std::string& name, float distance, const Vector3& size = {1, 2, 1}) {
        GameObject* t =
            addBox(*world, name, view->transform()->position() + Vector3(0, 0, distance + size.z / 2), size);
        return t;
    }

    size_t countOf(const std::string& templ) const {
        size_t n = 0;
        for (auto& o : world->objects())
            if (!o->destroying() && o->templateName() == templ) ++n;
        return n;
    }

private:
    std::unique_ptr<World::Scope> scope_;
};

}  // namespace sk::test
