// Computer players: turning at a bounded rate, firing only at what they see, keeping a weapon that can
// fire in hand, searching when nobody is in sight, and the same play from the same seed only.
#include "game/bots/BotInput.h"
#include "game/bots/CharacterArming.h"
#include "game/player/FPSMouseLook.h"
#include "game/player/FPScontroller.h"
#include "game/player/FPSinput.h"
#include "support/game/WeaponFixture.h"

namespace sk::test {
namespace {

struct BotWorld {
    ArmedWorld a;
    std::shared_ptr<BotInput> bot;
    GameObject* me = nullptr;
    WeaponManager* manager = nullptr;

    // A bot that `walks` moves its character too; the others only turn, aim and fire.
    explicit BotWorld(uint64_t seed, const std::vector<std::string>& loadout = {"M4", "Shotgun"},
                      bool walks = false)
        : a(seed) {
        EXPECT_TRUE(WeaponCatalogue::setLoadout(*a.world, loadout).ok());
        me = a.player;
        // The fixture's view becomes the movement controller's look object, as in a character.
        auto* motor = me->AddComponent<FPScontroller>();
        motor->lookObj = a.view;
        if (walks) me->AddComponent<FPSinput>();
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
    WeaponScript* selected() const { return manager->SelectedWeapon.get(); }
    Vector3 at() const { return me->transform()->position(); }
};

const std::vector<std::string> kShippedLoadout{"M4", "Shotgun", "GrenadeLauncher", "Knife"};

void empty(WeaponScript& w) {
    w.machineGun.bulletsLeft = w.machineGun.clips = 0;
    w.ShotGun.bulletsLeft = w.ShotGun.clips = 0;
    w.grenadeLauncher.ammoCount = 0;
}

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

// What a copy's health shows is its client's sum of the hits it saw, and may reach 0 while its owner
// lives on; only a death on this copy makes it no target.
TEST(BotAim, ACopyIsATargetUntilItDies) {
    struct Case {
        const char* name;
        float shownHp;
        bool died;
        bool target;
    };
    const Case cases[] = {
        {"full health", 100, false, true},
        {"shown health gone, owner alive", -20, false, true},
        {"died on this copy", 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BotWorld w(7);
        GameObject* e = w.enemy({0, 0, 12});
        auto* health = e->GetComponent<PlayerDamage>();
        health->currentHp = c.shownHp;
        health->weKilled = c.died;
        w.a.step(100);
        EXPECT_EQ(w.bot->target.get() == e, c.target);
        EXPECT_EQ(w.bot->shotsWanted > 0, c.target);
    }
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

// With weapons run dry (no reserve, no pick-up), the bot draws one that can still fire, the knife
// when nothing else is left; it never draws an empty weapon, nor keeps one in hand.
TEST(BotWeapons, DrawsAWeaponThatCanStillFire) {
    struct Case {
        const char* name;
        std::vector<size_t> emptied;  // positions in the loadout
        const char* first;            // the weapon it must draw first
    };
    const Case cases[] = {
        {"the rifle is dry", {0}, nullptr},
        {"both guns are dry", {0, 1}, "GrenadeLauncher"},
        {"guns and launcher are dry", {0, 1, 2}, "Knife"},
    };
    auto canFire = [](const WeaponScript& w) {
        return w.GunType == gunType::KNIFE || w.magazine() + w.reserve() > 0;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BotWorld w(21, kShippedLoadout);
        w.enemy({0, 0, 15});
        w.a.step(2);
        ASSERT_EQ(w.manager->allWeapons.size(), 4u);
        for (size_t i : c.emptied)
            empty(*w.manager->allWeapons[i]);
        w.a.step(60);  // time to holster the dry weapon and draw another
        if (c.first) {
            EXPECT_EQ(w.selected()->weaponName, c.first);
        }
        // Twenty seconds of fighting, long enough to use up more and for changes of weapon for variety.
        int emptyInHand = 0;
        for (int s = 0; s < 40; ++s) {
            w.a.step(25);
            const WeaponScript& held = *w.selected();
            for (size_t i : c.emptied)
                EXPECT_NE(&held, w.manager->allWeapons[i].get()) << held.weaponName << " was drawn empty";
            bool otherCanFire = false;
            for (auto& other : w.manager->allWeapons)
                otherCanFire = otherCanFire ||
                               (other.get() != &held && other->GunType != gunType::KNIFE && canFire(*other));
            const bool sensible = held.GunType == gunType::KNIFE ? !otherCanFire : canFire(held);
            emptyInHand = sensible ? 0 : emptyInHand + 1;
            EXPECT_LT(emptyInHand, 3) << held.weaponName << " kept in hand for over a second, though "
                                      << (otherCanFire ? "another weapon can fire" : "it is empty");
        }
    }
}

TEST(BotWeapons, PutsTheKnifeAwayForALoadedGunWhenTheEnemyIsFar) {
    BotWorld w(22, {"Knife", "M4"});
    w.enemy({0, 0, 25});
    w.a.step(2);
    ASSERT_EQ(w.selected()->weaponName, "Knife");
    w.a.step(100);
    EXPECT_EQ(w.selected()->weaponName, "M4");
}

// Nobody in sight: the bot walks and looks about instead of standing; a wall ahead does not hold it.
TEST(BotSearch, WalksAndLooksAboutWhenNobodyIsInSight) {
    BotWorld w(23, {"M4", "Shotgun"}, true);
    addBox(*w.a.world, "Wall", {0, 2, 2.5f}, {12, 6, 1});
    w.a.step(2);
    const Vector3 start = w.at();
    const float startYaw = w.yaw();
    float turned = 0;
    for (int i = 0; i < 500; ++i) {
        w.a.step();
        turned = std::max(turned, std::abs(Mathf::DeltaAngle(startYaw, w.yaw())));
    }
    EXPECT_GT(Vec3::Distance(start, w.at()), 4.0f);
    EXPECT_GT(turned, 30.0f);
    EXPECT_EQ(w.bot->shotsWanted, 0);
}

// An enemy hidden behind a wall is found: the bot walks round it, sees him and hits him.
TEST(BotSearch, FindsAnEnemyBehindAWall) {
    BotWorld w(24, {"M4", "Shotgun"}, true);
    GameObject* e = w.enemy({0, 0, 20});
    addBox(*w.a.world, "Wall", {0, 2, 10}, {6, 6, 1});
    w.a.step(2);
    ASSERT_FALSE(w.bot->targetVisible);
    ASSERT_TRUE(stepUntil(
        *w.a.world, [&] { return !e->GetComponent<DamageRecorder>()->hits.empty(); }, 30));
}

TEST(BotRepeatable, SameSeedSamePlayAnotherSeedAnotherPlay) {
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
    EXPECT_NE(play(11), play(12)) << "another seed plays another game";
}

}  // namespace
}  // namespace sk::test
