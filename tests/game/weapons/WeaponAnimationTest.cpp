// View animations of the first-person weapons: a fixture weapon with clips, driven by the weapon's
// own calls (draw, holster, shots and reloads).
#include <gtest/gtest.h>

#include "game/weapons/WeaponAnimation.h"
#include "platform/anim/Animation.h"
#include "support/game/WeaponFixture.h"

namespace sk::test {
namespace {

struct ViewModel {
    ArmedWorld a;
    WeaponScript* weapon = nullptr;
    Animation* player = nullptr;

    // The shipped weapon with a view model of the given clips (name, length) and animation kind.
    template <class Kind>
    Kind* build(const std::string& templ, std::initializer_list<std::pair<const char*, float>> clips) {
        weapon = a.weapon(templ);  // selected before it ever started, as a first draw is
        player = weapon->gameObject()->AddComponent<Animation>();
        for (auto [name, length] : clips)
            player->AddClip(AnimationClip{name, length});
        return weapon->gameObject()->AddComponent<Kind>();
    }
};

TEST(WeaponViewAnimation, TheFirstDrawPlaysTheTakeInThenShotsFireAndAReloadFillsItsTime) {
    ViewModel v;
    v.build<WeaponAnimation>(
        "M4", {{"Idle", 1}, {"Fire", 0.2f}, {"Reload", 1}, {"TakeIn", 0.5f}, {"TakeOut", 0.5f}});
    v.weapon->selectWeapon();  // the manager's first draw: before the view model started
    v.a.step(2);
    EXPECT_TRUE(v.player->IsPlaying("TakeIn")) << "not cut short by the idle at start";
    EXPECT_FALSE(v.player->IsPlaying("Idle"));
    v.a.step(30);
    v.a.input().mouseDown(0);
    v.a.step(2);
    v.a.input().mouseUp(0);
    EXPECT_GT(v.weapon->shotsFired, 0);
    EXPECT_TRUE(v.player->IsPlaying("Fire"));
    v.a.step(20);
    v.a.input().tap("r");
    v.a.step(1);
    ASSERT_TRUE(v.player->IsPlaying("Reload"));
    EXPECT_FLOAT_EQ(v.player->state("Reload")->speed, 1.0f / v.weapon->machineGun.reloadTime)
        << "the clip lasts exactly the reload";
    v.weapon->deselectWeapon();
    v.a.step(1);
    EXPECT_TRUE(v.player->IsPlaying("TakeOut"));
}

TEST(WeaponViewAnimation, ASniperReloadsInThreePartsWithTheMiddleRepeated) {
    // Parts of 0.5, 0.25 and 0.5 s, four middles, a 2 s reload: s = 1.
    EXPECT_FLOAT_EQ(SniperAnimation::reloadSpeed(0.5f, 0.25f, 0.5f, 4, 2), 1);
    EXPECT_FLOAT_EQ(SniperAnimation::reloadSpeed(0.5f, 0.25f, 0.5f, 4, 0), 1) << "no division by zero";
    ViewModel v;
    auto* anim = v.build<SniperAnimation>("Sniper", {{"Idle", 1},
                                                     {"Fire", 0.2f},
                                                     {"Reload_1_3", 0.5f},
                                                     {"Reload_2_3", 0.25f},
                                                     {"Reload_3_3", 0.5f},
                                                     {"TakeIn", 0.5f},
                                                     {"TakeOut", 0.5f}});
    v.a.step(40);
    anim->Reloading(2);
    // Begin, four middles and the end: one plays, the rest wait their turn.
    size_t parts = v.player->queued();
    for (const std::string& n : v.player->playing())
        parts += n.rfind("Reload_", 0) == 0;
    EXPECT_EQ(parts, 6u);
    EXPECT_TRUE(v.player->IsPlaying("Reload_1_3")) << "the first part at once";
    EXPECT_FLOAT_EQ(v.player->blendWeight("Reload_2_3"), 0) << "the middle waits";
    anim->ReloadMiddleRepeat = 1e9f;  // a broken template
    v.player->Stop();
    anim->Reloading(2);
    EXPECT_LE(v.player->queued(), 40u);
}

}  // namespace
}  // namespace sk::test
