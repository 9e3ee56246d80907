// Computer players: turning at a bounded rate, firing only at what they see, switching a dry weapon,
// and the same play from the same seed.
#include "game/bots/BotInput.h"
#include "game/bots/CharacterArming.h"
#include "game/player/FPSMouseLook.h"
#include "game/player/FPScontroller.h"
#include "game/weapons/WeaponFixture.h"

namespace sk::test {
namespace {

struct BotWorld {
    ArmedWorld a;
    std::shared_ptr<BotInput> bot;
    GameObject* me = nullptr;
    WeaponManager* manager = nullptr;

    explicit BotWorld(uint64_t seed, const std::vector<std::string>& loadout = {"M4", "Shotgun"}) : a(seed) {
        EXPECT_TRUE(WeaponCatalogue::setLoadout(*a.world, loadout).ok());
        me = a.player;
        // The fixture's view becomes the movement controller's look object, as in a character.
        auto* motor = me->AddComponent<FPScontroller>();
        motor->lookObj = a.view;
        a.view->tag = "Untagged";
        // The look and the weapon holder as the character templates carry them.
        me->AddComponent<FPSMouseLook>()->axes = FPSMouseLook::RotationAxes::MouseX;
        a.view->AddComponent<FPSMouseLook>()->axes = FPSMouseLook::RotationAxes::MouseY;
        manager = a.holder->AddComponent<WeaponManager>();
        CharacterArming::armOwn(*me);
        bot = std::make_shared<BotInput>(*a.world, seed);
        a.world->system<Input>().setSource(bot);
    }
    GameObject* enemy(const Vector3& at) {
        GameObject* e = addBox(*a.world, "Enemy", at + Vector3(0, 1, 0), {0.8f, 2, 0.8f});
        e->transform()->setPosition(at);
        e->GetComponent<BoxCollider>()->center = {0, 1, 0};
        e->AddComponent<PlayerDamage>();
        e->AddComponent<DamageRecorder>();
        return e;
    }
    float yaw() const { return me->transform()->eulerAngles().y; }
};

TEST(BotAim, TurnsAtABoundedRateAndThenHits) {
    BotWorld w(3);
    GameObject* e = w.enemy({20, 0, 0});  // 90 degrees to the right
    w.a.step(2);
    const float start = w.yaw();
    w.a.step(10);
    const float turned = std::abs(Mathf::DeltaAngle(start, w.yaw()));
    EXPECT_GT(turned, 10.0f);
    EXPECT_LE(turned, 240 * 0.2f + 1) << "no faster than the turn rate";
    w.a.step(150);
    EXPECT_NEAR(Mathf::DeltaAngle(w.yaw(), 90), 0, 6);
    EXPECT_TRUE(w.bot->targetVisible);
    EXPECT_GT(w.bot->shotsWanted, 0);
    EXPECT_FALSE(e->GetComponent<DamageRecorder>()->hits.empty()) << "its bullets reach the target";
}

TEST(BotAim, HoldsFireWhenAWallHidesTheTarget) {
    BotWorld w(4);
    GameObject* e = w.enemy({0, 0, 20});
    addBox(*w.a.world, "Wall", {0, 2, 10}, {10, 6, 1});
    w.a.step(150);
    EXPECT_FALSE(w.bot->targetVisible);
    EXPECT_EQ(w.bot->shotsWanted, 0);
    EXPECT_TRUE(e->GetComponent<DamageRecorder>()->hits.empty());
}

TEST(BotWeapons, SwitchesAwayFromAnEmptyWeapon) {
    BotWorld w(5);
    w.a.step(2);
    WeaponScript* gun = w.manager->SelectedWeapon.get();
    ASSERT_NE(gun, nullptr);
    gun->machineGun.bulletsLeft = 0;
    gun->machineGun.clips = 0;
    w.a.step(40);
    EXPECT_EQ(w.manager->index, 1);
    EXPECT_GE(w.bot->switches, 1);
}

TEST(BotWeapons, ReloadsWhenTheMagazineRunsDryWithAReserve) {
    BotWorld w(6);
    w.a.step(2);
    WeaponScript* gun = w.manager->SelectedWeapon.get();
    ASSERT_NE(gun, nullptr);
    gun->machineGun.bulletsLeft = 0;
    w.a.step(3);
    EXPECT_TRUE(gun->isReload);
    EXPECT_EQ(w.bot->reloads, 1);
}

TEST(BotRepeatable, SameSeedSamePlay) {
    auto play = [](uint64_t seed) {
        BotWorld w(seed);
        w.enemy({8, 0, 12});
        w.enemy({-10, 0, 5});
        std::vector<float> trace;
        for (int i = 0; i < 200; ++i) {
            w.a.step();
            trace.push_back(w.yaw());
            trace.push_back(static_cast<float>(w.bot->shotsWanted));
        }
        return trace;
    };
    EXPECT_EQ(play(11), play(11));
}

}  // namespace
}  // namespace sk::test
