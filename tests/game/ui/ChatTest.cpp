// The match chat on the real first map: lines reach every client in the room in the sender's real team
// colour and drawn literally, late joiners get none of them, the list keeps eight and expires them,
// and typing into the open line never moves the character.
#include <gtest/gtest.h>

#include "game/ui/MultiplayerChat.h"
#include "platform/core/GameObject.h"
#include "platform/core/Str.h"
#include "platform/gui/GuiService.h"
#include "platform/input/Input.h"
#include "platform/input/ScriptedInput.h"
#include "platform/net/NetworkView.h"
#include "support/game/MatchCluster.h"

namespace sk {
namespace {

using test::MatchCluster;

MultiplayerChat& chatOf(World& w) {
    MultiplayerChat* c = MultiplayerChat::SP.in(w).get();
    EXPECT_NE(c, nullptr);
    return *c;
}

// Opens the line with T, types the text and sends it with Enter, as a player does.
void say(MatchCluster& m, int client, const std::string& text) {
    ScriptedInput& in = m.world(client).system<Input>().scripted();
    in.press("t");
    m.cluster.step();
    in.release("t");
    m.seconds(0.1);  // the "t" that opened the line is taken back
    in.type(text);
    m.cluster.step();
    in.tap("return");
    m.cluster.step();
}

const DrawItem* labelWithText(World& w, const std::string& text) {
    for (const DrawItem& d : w.system<Gui>().displayList().items())
        if (d.kind == DrawKind::Label && d.text == text) return &d;
    return nullptr;
}

TEST(Chat, LinesReachTheRoomInTheSendersRealColourDrawnLiterallyAndLateJoinersGetNone) {
    MatchCluster m(2, LinkConditions{60, 30, 10});
    ASSERT_TRUE(m.startMatch("TDM", 5));
    m.seconds(0.5);
    m.menu(0).JoinTeam(0);  // Soldier
    m.menu(1).JoinTeam(1);  // Zombie
    m.seconds(1);

    say(m, 0, "hi");
    // B forges the call: markup, control characters, a line break and the other team's name.
    NetworkView* view = chatOf(m.world(1)).GetComponent<NetworkView>();
    ASSERT_NE(view, nullptr);
    view->RPC("SendChatMessage", RpcTarget::All, std::string(" <color=red>gg</color>\x1b[2J\nwp\x07"),
              std::string("Soldier"));
    // Nothing but blanks: dropped.
    view->RPC("SendChatMessage", RpcTarget::All, std::string(" \x01\x02 "), std::string("Zombie"));
    m.seconds(1);

    const RoomMultiplayerMenu& rmm = m.menu(0);
    const std::string forged = " <color=red>gg</color>[2J wp";
    for (int i = 0; i < 2; ++i) {
        MultiplayerChat& chat = chatOf(m.world(i));
        ASSERT_EQ(chat.messages.size(), 2u) << "client " << i;
        // The two senders' lines may arrive in either order.
        const bool aFirst = chat.messages[0].text == " hi";
        const ChatData& a = chat.messages[aFirst ? 0 : 1];
        const ChatData& b = chat.messages[aFirst ? 1 : 0];
        EXPECT_EQ(a.text, " hi");
        EXPECT_EQ(a.name, "  " + m.net(0).localPlayer().ToString() + ": ");
        EXPECT_EQ(a.color, rmm.team_1_Color);
        EXPECT_EQ(b.text, forged);
        EXPECT_EQ(b.name, "  " + m.net(1).localPlayer().ToString() + ": ");
        EXPECT_EQ(b.color, rmm.team_2_Color) << "the colour of B's real team, not his claim";
        const DrawItem* drawn = labelWithText(m.world(i), forged);
        ASSERT_NE(drawn, nullptr) << "client " << i;
        EXPECT_FALSE(drawn->richText);
    }
    EXPECT_TRUE(chatOf(m.world(0)).chatInput.empty());

    const int late = m.cluster.addClient();
    ASSERT_TRUE(m.cluster.connect(late));
    ASSERT_TRUE(m.cluster.joinRoom(late, test::kRoom));
    m.loadMap(late);
    m.seconds(1);
    EXPECT_TRUE(chatOf(m.world(late)).messages.empty()) << "chat is not replayed to late joiners";

    MultiplayerChat& bChat = chatOf(m.world(1));
    ASSERT_TRUE(m.cluster.net(1).LeaveRoom());
    m.cluster.step(2);  // the left-room event arrives with the next dispatch
    if (MultiplayerChat* still = MultiplayerChat::SP.in(m.world(1)).get()) {
        EXPECT_EQ(still, &bChat);
        EXPECT_TRUE(still->messages.empty()) << "leaving the room clears the lines";
        EXPECT_FALSE(still->enabled());
    }
}

TEST(Chat, TheNinthLineDropsTheOldestAndLinesExpireAfterThirtySecondsAtAnyFrameRate) {
    for (float dt : {0.005f, 0.05f}) {
        World w;
        GameObject* o = w.createObject("Network");
        o->AddComponent<NetworkView>();
        MultiplayerChat* chat = o->AddComponent<MultiplayerChat>();
        w.step(dt);
        for (int i = 1; i <= 9; ++i)
            chat->AddMessage("  'Ann' : ", str(" line ", i), "Soldier");
        ASSERT_EQ(chat->messages.size(), 8u);
        EXPECT_EQ(chat->messages.front().text, " line 2");
        EXPECT_EQ(chat->messages.back().text, " line 9");
        double t = 0;
        while (t < 29.9)
            w.step(dt), t += dt;
        EXPECT_EQ(chat->messages.size(), 8u) << "dt " << dt;
        while (t < 30.1)
            w.step(dt), t += dt;
        EXPECT_TRUE(chat->messages.empty()) << "dt " << dt;
    }
}

TEST(Chat, TypingIntoTheOpenLineMovesNothingAndBIsALetter) {
    MatchCluster m(1);
    ASSERT_TRUE(m.startMatch("TDM", 5));
    m.seconds(0.5);
    m.menu(0).JoinTeam(0);
    m.seconds(2);  // landed and settled
    GameObject* character = m.menu(0).Player.get();
    ASSERT_NE(character, nullptr);
    const Vector3 before = character->transform()->position();

    ScriptedInput& in = m.world(0).system<Input>().scripted();
    in.press("t");
    m.cluster.step();
    in.release("t");
    m.seconds(0.1);
    for (const char* k : {"w", "a", "b", "d"})
        in.press(k);  // typed, and held down while typing
    m.seconds(1);
    EXPECT_NEAR(Vec3::Distance(character->transform()->position(), before), 0.f, 0.05f);
    MultiplayerChat& chat = chatOf(m.world(0));
    EXPECT_TRUE(chat.isChatting) << "b must not send the line";
    EXPECT_EQ(chat.chatInput, "wabd");
    in.releaseAll();
    in.tap("return");
    m.seconds(0.5);
    ASSERT_EQ(chat.messages.size(), 1u);
    EXPECT_EQ(chat.messages[0].text, " wabd");
    EXPECT_FALSE(chat.isChatting);
}

}  // namespace
}  // namespace sk
