// Name tags and name plates. The tag of a team-mate floats over his head with his health bar (green,
// yellow, red), rises with distance up to a cap and is not drawn behind the camera. The plates, on the
// real first map across clients: one per other player (two players with one name get two), the same
// plate after a respawn, gone after a departure, shown only in view and, by default, for team-mates.
#include <gtest/gtest.h>

#include "NamedMatch.h"
#include "game/GameComponents.h"
#include "game/match/MatchKeys.h"
#include "game/player/DrawPlayerName.h"
#include "game/player/NameplateBehaviour.h"
#include "game/player/NameplatesHandler.h"
#include "game/player/WhoKilledWho.h"
#include "platform/core/Content.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Str.h"
#include "platform/core/Transform.h"
#include "platform/gui/Display.h"
#include "platform/gui/GuiService.h"
#include "platform/gui/Image.h"
#include "platform/gui/Text.h"
#include "platform/render/Camera.h"

namespace sk::test {
namespace {

// ---- the name tag, in one world with a camera at the origin looking along +Z ----

struct TagScene {
    // The order of these two members matters. The scope is built from the world, so the world must
    // be declared first; members are destroyed in reverse, so the scope ends before its world
    // does.
    World w;
    World::Scope scope{w};
    GameObject* character = nullptr;
    PlayerDamage* pd = nullptr;

    TagScene() {
        GameObject* cam = w.createObject("Camera");
        cam->tag = "MainCamera";
        cam->AddComponent<Camera>();
        // Blanks, markup and a control character in the name. The label is expected as
        // "<i>Ann</i>", trimmed and rid of the control character but with its tags kept.
        character = w.createObject("  <i>Ann</i>\x01 ");
        pd = character->AddComponent<PlayerDamage>();
        auto* tag = character->AddComponent<DrawPlayerName>();
        // A bare name with no content loaded. The test only looks for the same string on the drawn
        // bar.
        tag->hpLine = "hpLine";
        w.step(0.02f);
    }
    // The tag's own items (the health component draws its overlays too).
    const DrawItem* item(DrawKind kind, const std::string& text = {}) {
        // Depth 2 picks out the tag's items. An empty text matches any text, the first match in
        // drawing order is returned, and null means that the tag drew nothing of that kind.
        for (const DrawItem& d : w.system<Gui>().displayList().items())
            if (d.kind == kind && (text.empty() || d.text == text) && d.depth == 2) return &d;
        return nullptr;
    }
};

TEST(NameTag, FloatsOverTheCharacterRisingWithDistanceUpToACapAndHidesBehindTheCamera) {
    struct Case {
        float z;
        float rise;  // expected pixels over the projected point
    };
    // The rise is 3 pixels per unit of depth, at most 50: 5 gives 15, 12 gives 36, and 40 would
    // give 120 but stops at 50. Depth counts, not straight-line distance: (1, 0.5, 5) is about
    // 5.12 away, which would give 15.4 and miss the tolerance below.
    for (const Case& c : std::vector<Case>{{5, 15}, {12, 36}, {40, 50}, {200, 50}}) {
        SCOPED_TRACE(c.z);
        TagScene s;
        s.character->transform()->setPosition({1, 0.5f, c.z});
        s.w.step(0.02f);
        const Camera* cam = Camera::main(s.w);
        // The expected place is projected with the scene's own camera, so the test does not depend
        // on a particular screen size or field of view.
        const Vector3 p = cam->WorldToScreenPoint({1, 0.5f, c.z});
        const float h = static_cast<float>(s.w.system<Display>().height());
        const DrawItem* label = s.item(DrawKind::Label, "<i>Ann</i>");
        ASSERT_NE(label, nullptr) << "the name, cleaned and drawn literally";
        EXPECT_FALSE(label->richText);
        EXPECT_NEAR(label->rect.x, p.x - 100, 0.01f);
        // The projected point is measured from the bottom of the screen and the label from the
        // top, hence h - p.y. At depth 12 the label starts 5 + 36 = 41 pixels above the point.
        EXPECT_NEAR(label->rect.y, h - p.y - 5 - c.rise, 0.01f);
        EXPECT_EQ(label->alignment, TextAnchor::MiddleCenter);
    }
    // A point behind a perspective camera still yields screen coordinates, so the tag has to rule
    // this case out explicitly or it would show up in front of the viewer.
    TagScene behind;
    behind.character->transform()->setPosition({0, 0.5f, -5});
    behind.w.step(0.02f);
    EXPECT_EQ(behind.item(DrawKind::Label), nullptr) << "nothing is drawn for a character behind the camera";
    EXPECT_EQ(behind.item(DrawKind::Box), nullptr);
}

TEST(NameTag, TheHealthBarIsColouredByHealthAndAsWideAsItInsideTheFullFrame) {
    struct Case {
        float currentHp;
        Color color;
        float width;
    };
    // The pairs sit at the edges of the colours: 61 is green but 60 already yellow, and 30 is
    // already red. The width equals the health in pixels, and -20 is held at 0 so that the bar
    // never gets a negative width.
    const std::vector<Case> cases{{100, {0, 1, 0, 1}, 100},        {61, {0, 1, 0, 1}, 61},
                                  {60, {1, 0.92f, 0.016f, 1}, 60}, {45, {1, 0.92f, 0.016f, 1}, 45},
                                  {30, {1, 0, 0, 1}, 30},          {-20, {1, 0, 0, 1}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.currentHp);
        TagScene s;
        s.character->transform()->setPosition({0, 0, 10});
        // Changed after the step in TagScene's constructor, so the next step has to draw from the
        // current health.
        s.pd->currentHp = c.currentHp;
        s.w.step(0.02f);
        const DrawItem* frame = s.item(DrawKind::Box);
        const DrawItem* bar = s.item(DrawKind::Texture);
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(bar, nullptr);
        // The frame keeps its width at every health value, so the part not covered by the bar
        // shows what has been lost.
        EXPECT_EQ(frame->rect.width, 100) << "the full-health frame";
        EXPECT_EQ(frame->rect.height, 5);
        EXPECT_EQ(bar->texture, "hpLine");
        // Both start at the same left edge, so the bar shrinks from the right.
        EXPECT_EQ(bar->rect.x, frame->rect.x);
        EXPECT_EQ(bar->rect.width, c.width);
        EXPECT_EQ(bar->color, c.color);
    }
    // The name-only tag draws no bar.
    World w;
    World::Scope scope(w);
    w.createObject("Camera")->AddComponent<Camera>();
    GameObject* o = w.createObject("Bob");
    o->transform()->setPosition({0, 0, 10});
    o->AddComponent<PlayerDamage>();
    o->AddComponent<DrawPlayerName1>();
    w.step(0.02f);
    w.step(0.02f);
    // Collects everything drawn at the tag's depth. A frame or bar would appear as a further entry
    // and break the comparison with the single label.
    std::vector<std::string> tagItems;
    for (const DrawItem& d : w.system<Gui>().displayList().items())
        if (d.depth == 2) tagItems.push_back(str(drawKindName(d.kind), " ", d.text));
    EXPECT_EQ(tagItems, std::vector<std::string>{"label Bob"});
}

// ---- the shipped content ----

TEST(NameTagContent, TheShippedPlateMapsAndPicturesAreInPlace) {
    // One content object is shared by the world below and by both map worlds, so the directory is
    // loaded once.
    auto content = std::make_shared<Content>();
    // Makes the game's component types known to the content before the directory that uses them is
    // loaded.
    registerGameComponents(content->registry());
    ASSERT_TRUE(content->loadDirectory(Content::defaultDirectory()).ok());
    World w(World::Options{.name = "content", .content = content});
    World::Scope scope(w);
    for (const char* name : {"playerPrefab", "playerPrefabTwo"}) {
        SCOPED_TRACE(name);
        GameObject* c = w.instantiate(name);
        ASSERT_NE(c, nullptr);
        // Instantiated outside any match, the character counts as the owner's own copy, which is
        // why no tag is expected on it.
        EXPECT_EQ(c->GetComponent<DrawPlayerName>(), nullptr) << "the owner's own copy drops its tag";
        const PlayerDamage* pd = c->GetComponent<PlayerDamage>();
        EXPECT_TRUE(content->hasSprite(pd->bloodyScreen));
        EXPECT_TRUE(content->hasSprite(pd->hitMarkTexture));
    }
    const auto ranks = GameResources::ranksFrom(*content);
    for (const GameRank& r : ranks) {
        // Two separate checks: the rank itself reports its picture as present, and the content
        // really holds a sprite of that name.
        EXPECT_TRUE(r.rankIco.exists()) << r.level;
        EXPECT_TRUE(content->hasSprite(r.rankIco.name)) << r.rankIco.name;
    }
    // A listed icon whose picture is missing is no picture.
    Content partial;
    ASSERT_TRUE(partial
                    .loadText(R"({"icons": ["icons/1", "icons/2"]})", "rankIcons.json",
                              GameResources::kRankIconsTable)
                    .ok());
    // Just the first of the two listed icons gets a sprite, so the second is in the table without
    // a picture behind it.
    partial.addSprite("icons/1");
    const auto some = GameResources::ranksFrom(partial);
    EXPECT_TRUE(some[0].rankIco.exists());
    EXPECT_FALSE(some[1].rankIco.exists());

    GameObject* plate = w.instantiate("Nameplate");
    ASSERT_NE(plate, nullptr);
    EXPECT_NE(plate->GetComponent<NameplateBehaviour>(), nullptr);
    const Text* text = plate->GetComponent<Text>();
    ASSERT_NE(text, nullptr);
    // The plate shows player names, so markup in them must stay plain text here too.
    EXPECT_FALSE(text->richText);
    // Asserted first because the next line takes the front child, which is where the plate's
    // picture sits.
    ASSERT_FALSE(plate->transform()->children().empty());
    EXPECT_NE(plate->transform()->children().front()->gameObject()->GetComponent<Image>(), nullptr);
    for (const char* map : {"Warehouse", "Outskirts"}) {
        SCOPED_TRACE(map);
        World m(World::Options{.name = map, .content = content});
        World::Scope mapScope(m);
        ASSERT_TRUE(m.scenes().loadScene(map));
        // The feed and the view are both expected on this one object. The kill feed tests take the
        // view from it to send their lines.
        GameObject* network = m.findWithTag("Network");
        ASSERT_NE(network, nullptr);
        EXPECT_NE(network->GetComponent<WhoKilledWho>(), nullptr);
        EXPECT_NE(network->GetComponent<NetworkView>(), nullptr) << "the feed's remote call needs the view";
        EXPECT_EQ(m.findObjectsOfType<NameplatesHandler>().size(), 1u);
    }
}

// ---- name plates and tags on the cluster ----

NameplatesHandler& platesOf(World& w) {
    // The clients' worlds share one process, so the handler instance is asked for per world.
    NameplatesHandler* h = NameplatesHandler::instance.in(w).get();
    EXPECT_NE(h, nullptr) << w.name();
    return *h;
}

// Client i's plates as "name@actor", in the order they were made.
std::vector<std::string> platesSeenBy(NamedMatch& f, int i) {
    // The actor number is part of the text because two players may share a name. A plate whose
    // widget or text is gone reads "?", which shows up as a mismatch in the comparison.
    std::vector<std::string> out;
    for (const auto& p : platesOf(f.m.world(i)).NamePlates) {
        const NameplateBehaviour* ui = p.plateUI.get();
        const Text* t = ui ? ui->GetComponent<Text>() : nullptr;
        out.push_back(str(t ? t->text : "?", "@", p.actorNumber));
    }
    return out;
}

// j is a client's index and is turned into his actor number, the key of the plates. The result is
// false both for a hidden plate and for a missing one, so tests that must tell these apart also
// check plateOf.
bool plateShown(NamedMatch& f, int i, int j) {
    const auto* p = platesOf(f.m.world(i)).plateOf(f.m.net(j).localActor());
    return p && p->plateUI && p->plateUI->gameObject()->activeSelf();
}

// Client 0 stands at the middle of the map looking north; the others stand in a row 8 units ahead.
void lineUp(NamedMatch& f) {
    // copy(i, j) is client i's copy of player j. Each character is moved on its owner's client,
    // and the wait at the end lets the others follow.
    GameObject* me = f.copy(0, 0)->gameObject();
    me->transform()->setPosition({0, 0.05f, -5});
    me->transform()->setRotation(Quat::Euler(0, 0, 0));
    // The row starts at x = -3 with steps of 2, so clients 1, 2 and 3 stand at -3, -1 and 1. Their
    // z of 3 against client 0's -5 makes the 8 units.
    for (int j = 1; j < f.m.cluster.size(); ++j)
        f.copy(j, j)->transform()->setPosition({-3.0f + 2.0f * static_cast<float>(j - 1), 0.05f, 3});
    f.m.seconds(1);
}

TEST(Nameplates, OnePlatePerOtherPlayerByActorShownForTeamMatesInViewAndNeverBehindTheCamera) {
    // The two Bobs are both team-mates of client 0, so name and team alike cannot tell them apart
    // and only the actor number can.
    NamedMatch f({"Ann", "Bob", "Cid", "Bob"}, {0, 0, 1, 0});
    lineUp(f);
    {
        World::Scope scope(f.m.world(1));
        f.m.net(1).SetPlayerProperties({{MatchKeys::Level, int32_t(7)}});
        // Text where a number is expected. Such a level must fall back to the first rank, icons/1,
        // while the 7 set above gives icons/7.
        f.m.net(3).SetPlayerProperties({{MatchKeys::Level, std::string("seven")}});
    }
    f.m.seconds(1);
    const int bob = f.m.net(1).localActor(), cid = f.m.net(2).localActor(), bob2 = f.m.net(3).localActor();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        std::vector<std::string> expected;
        for (int j = 0; j < 4; ++j)
            if (j != i)
                expected.push_back(str(f.names[static_cast<size_t>(j)], "@", f.m.net(j).localActor()));
        auto seen = platesSeenBy(f, i);
        // Plates are listed in the order they were made, which need not be the same on every
        // client, so both lists are sorted before comparing.
        std::sort(seen.begin(), seen.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(seen, expected) << "one plate per other player, none for himself";
    }
    // Client 0 sees both Bobs (team-mates) and not Cid (the other team).
    EXPECT_TRUE(plateShown(f, 0, 1));
    EXPECT_TRUE(plateShown(f, 0, 3));
    EXPECT_FALSE(plateShown(f, 0, 2)) << "only team-mates' plates by default";
    const auto* bobPlate = platesOf(f.m.world(0)).plateOf(bob);
    EXPECT_EQ(bobPlate->plateUI->rankSprite->sprite, "icons/7");
    EXPECT_EQ(platesOf(f.m.world(0)).plateOf(bob2)->plateUI->rankSprite->sprite, "icons/1")
        << "a level that is not a number shows the first rank";
    EXPECT_NE(cid, 0);
    // The plate sits over Bob's character, as the camera projects it.
    {
        const Camera* cam = Camera::main(f.m.world(0));
        ASSERT_NE(cam, nullptr);
        const Transform* target = f.copy(0, 1)->transform();
        // The plate is anchored five units above the character's origin. The centre of its text is
        // compared with that projected point, with y flipped because the rectangle is measured
        // from the top.
        const Vector3 p = cam->WorldToScreenPoint(target->position() + Vec3::up * 5.0f);
        const float h = static_cast<float>(f.m.world(0).system<Display>().height());
        const Rect r = bobPlate->plateUI->GetComponent<Text>()->screenRect();
        EXPECT_NEAR(r.x + r.width / 2, p.x, 1);
        EXPECT_NEAR(r.y + r.height / 2, h - p.y, 1);
    }
    // A setting of this client's handler alone, so a single step is enough and nothing has to
    // cross the network.
    platesOf(f.m.world(0)).OnlyViewTeammates = false;
    f.m.cluster.step();
    EXPECT_TRUE(plateShown(f, 0, 2)) << "every player's plate when not only team-mates are asked for";

    // Name tags: on a team-mate's copy only, over its head, with a bar that ships; the owner's copy
    // has none.
    EXPECT_EQ(f.copy(0, 0)->GetComponent<DrawPlayerName>(), nullptr);
    const DrawPlayerName* tag = f.copy(0, 1)->GetComponent<DrawPlayerName>();
    ASSERT_NE(tag, nullptr);
    EXPECT_TRUE(f.m.world(0).content().hasSprite(tag->hpLine)) << tag->hpLine;
    ASSERT_NE(tag->positionDisplay.get(), nullptr);
    // The tag is tied to the model's head, not to the character's origin.
    EXPECT_EQ(tag->positionDisplay->gameObject()->name, "Head");
    EXPECT_TRUE(f.copy(0, 1)->GetComponent<DrawPlayerName>()->enabled());
    // An opponent's copy keeps the component but has it switched off, unlike the owner's own copy,
    // which has none at all.
    EXPECT_FALSE(f.copy(0, 2)->GetComponent<DrawPlayerName>()->enabled());

    // Turned around, client 0 sees nobody's plate.
    f.copy(0, 0)->transform()->setRotation(Quat::Euler(0, 180, 0));
    f.m.cluster.step(2);
    // OnlyViewTeammates is still off here, so the view direction is the sole reason left for
    // hiding Cid's plate too.
    for (int j = 1; j < 4; ++j)
        EXPECT_FALSE(plateShown(f, 0, j)) << "player " << j << " is behind the camera";
}

TEST(Nameplates, APlateFollowsTheRespawnedCharacterAndGoesWithItsPlayer) {
    // Ann and Bob share a team, so she sees his plate by default. Cid is the opponent who can kill
    // him.
    NamedMatch f({"Ann", "Bob", "Cid"}, {0, 0, 1});
    lineUp(f);
    f.copy(2, 2)->SpawnProtectionTimer = 0;
    for (int i = 0; i < 3; ++i)
        f.copy(i, i)->SpawnProtectionTimer = 0;
    // The timers were cleared on the owners' copies. The damage is dealt on Cid's client, so the
    // end of Bob's protection has to reach the copy there first.
    ASSERT_TRUE(f.m.cluster.stepUntil([&] { return !f.copy(2, 1)->IsSpawnProtected; }));
    // Kept from while Bob is in the room, because his plate is still looked up by this number
    // after he has left.
    const int bob = f.m.net(1).localActor();
    // Held to compare identity later: a plate destroyed and made anew after the respawn would be a
    // different object.
    const NameplateBehaviour* plate = platesOf(f.m.world(0)).plateOf(bob)->plateUI.get();
    ASSERT_NE(plate, nullptr);
    ASSERT_TRUE(plateShown(f, 0, 1));

    // Cid kills Bob: the plate stays, hidden while Bob has no character.
    {
        World::Scope scope(f.m.world(2));
        // Five times the 100 of full health, so one hit kills.
        f.copy(2, 1)->GetComponent<PlayerDamage>()->TotalDamage(500);
    }
    ASSERT_TRUE(f.m.cluster.stepUntil([&] { return f.copy(0, 1) == nullptr; }, 3));
    // The copy has just vanished, so the handler gets two steps to react before the plate is
    // checked.
    f.m.cluster.step(2);
    ASSERT_NE(platesOf(f.m.world(0)).plateOf(bob), nullptr);
    EXPECT_EQ(platesOf(f.m.world(0)).plateOf(bob)->plateUI.get(), plate) << "the same plate";
    EXPECT_FALSE(plateShown(f, 0, 1)) << "no character to follow";

    // Bob respawns: the same plate follows the new character.
    ASSERT_TRUE(f.m.cluster.stepUntil([&] { return f.copy(0, 1) != nullptr; }, 10)) << "Bob respawns";
    // The respawn may put Bob out of Ann's view, so he is moved back to his place in the row. The
    // second that follows carries the move to her client.
    f.copy(1, 1)->transform()->setPosition({-3, 0.05f, 3});
    f.m.seconds(1);
    EXPECT_EQ(platesSeenBy(f, 0).size(), 2u);
    const auto* again = platesOf(f.m.world(0)).plateOf(bob);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->plateUI.get(), plate);
    // Two references have to move to the new character: the handler's entry holds its controller
    // and the widget holds its transform. If either stayed with the old one, the plate would lose
    // the player.
    EXPECT_EQ(again->controller.get(), f.copy(0, 1));
    EXPECT_EQ(plate->controller.get(), f.copy(0, 1)->transform());
    EXPECT_TRUE(plateShown(f, 0, 1));

    // Bob leaves: his plate goes, on every client that stays.
    ASSERT_TRUE(f.m.net(1).LeaveRoom());
    ASSERT_TRUE(f.m.cluster.stepUntil(
        [&] {
            // Only clients 0 and 2 are asked, as client 1 is the one who left.
            return platesOf(f.m.world(0)).plateOf(bob) == nullptr &&
                   platesOf(f.m.world(2)).plateOf(bob) == nullptr;
        },
        3));
    f.m.cluster.step(2);
    EXPECT_EQ(platesSeenBy(f, 0), std::vector<std::string>{str("Cid@", f.m.net(2).localActor())});
    size_t plateObjects = 0;
    // The world's objects are counted apart from the handler's list, since a widget could outlive
    // its entry. Objects already being destroyed are left out, and the one that remains is Cid's.
    for (auto& o : f.m.world(0).objects())
        plateObjects += !o->destroying() && o->GetComponent<NameplateBehaviour>() != nullptr;
    EXPECT_EQ(plateObjects, 1u) << "the departed player's plate widget is destroyed";
}

}  // namespace
}  // namespace sk::test
