// A shipped character template standing on a floor, offline (so it is the local player's own), with
// the weapons of a loadout from the shipped catalogue.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/player/FPSMouseLook.h"
#include "game/player/FPScontroller.h"
#include "platform/core/Transform.h"
#include "platform/render/Camera.h"
#include "support/game/WeaponFixture.h"

namespace sk::test {

struct Character {
    std::unique_ptr<World> world;
    std::unique_ptr<World::Scope> scope;
    GameObject* root = nullptr;

    explicit Character(const std::string& templ = "playerPrefab", uint64_t seed = 5,
                       const std::vector<std::string>& loadout = {}) {
        World::Options o;
        o.seed = seed;
        o.content = shippedContent();
        world = std::make_unique<World>(o);
        scope = std::make_unique<World::Scope>(*world);
        if (!loadout.empty()) {
            EXPECT_TRUE(WeaponCatalogue::setLoadout(*world, loadout).ok());
        }
        addBox(*world, "Floor", {0, -0.5f, 0}, {200, 1, 200});
        world->createObject("Playing")->tag = "EnableHelper";  // the match's menu is closed
        root = world->instantiate(templ, {0, 0.05f, 0});
        step(5);
    }
    ScriptedInput& input() { return world->system<Input>().scripted(); }
    void step(int frames = 1, float dt = 0.02f) { stepFrames(*world, frames, dt); }
    GameObject* find(const std::string& path) const {
        Transform* t = root->transform()->Find(path);
        return t ? t->gameObject() : nullptr;
    }
    GameObject* look() const { return find("LookObject"); }
    GameObject* camera() const { return find("LookObject/CameraBob/MainCamera"); }
    FPScontroller* motor() const { return root->GetComponent<FPScontroller>(); }
    float yaw() const { return root->transform()->eulerAngles().y; }
    float pitch() const { return look()->GetComponent<FPSMouseLook>()->rotationY; }
    // Moves the mouse by `pixels` spread evenly over `seconds` at `fps` frames per second.
    void moveMouse(Vector2 pixels, float seconds, int fps) {
        const int frames = static_cast<int>(std::lround(seconds * fps));
        for (int i = 0; i < frames; ++i) {
            input().moveMouseBy(pixels * (1.0f / frames));
            step(1, 1.0f / static_cast<float>(fps));
        }
    }
    WeaponManager* manager() const { return root->GetComponentInChildren<WeaponManager>(true); }
    Camera* view() const { return camera()->GetComponent<Camera>(); }
};

}  // namespace sk::test
