// The result panel's team block.
#include "game/match/InGameWinScreen.h"

#include "game/match/MatchKeys.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/gui/Text.h"
#include "platform/net/NetworkClient.h"

namespace sk {

namespace {
// Turns a team round's result into the set of texts to show. Configure maps the winner and the
// player's team to one of six named cases, and each case calls the private configure with three
// outcomes and the player's column. That clears the block, then switches on and fills the chosen
// objects through showWith. It changes only the objects inside the block; the block itself is
// shown and hidden by Show and Hide.
void showWith(const Ref<GameObject>& o, const std::string* text) {
    GameObject* object = o.get();
    if (!object) return;
    // A null text leaves the object's own wording, as the victory, defeat and draw lines need.
    if (text)
        if (auto* t = object->GetComponent<Text>()) t->text = *text;
    if (!object->activeSelf()) object->SetActive(true);
}

// The local player's counter as text; "0" before it is published.
std::string localCount(World& world, const char* key) {
    NetworkClient& net = world.system<NetworkClient>();
    // Starts at 0 because the result of get is not checked; outside a room it stays 0 as well.
    int32_t n = 0;
    if (net.inRoom()) net.localPlayer().get(key, n);
    return std::to_string(n);
}
}  // namespace

void InGameWinScreen::Deserialize(Fields& f) {
    // Pairs each data key with the address of its member, so the loop writes straight into the
    // members. A new text object needs an entry here and one in DisableAll.
    const std::pair<const char*, Ref<GameObject>*> refs[] = {
        {"teamAVictoryTextObj", &teamAVictoryTextObj}, {"teamADeafeatTextObj", &teamADeafeatTextObj},
        {"teamADrawTextObj", &teamADrawTextObj},       {"mainVictoryTextObj", &mainVictoryTextObj},
        {"mainDeafeatTextObj", &mainDeafeatTextObj},   {"mainDrawTextObj", &mainDrawTextObj},
        {"teamBVictoryTextObj", &teamBVictoryTextObj}, {"teamBDeafeatTextObj", &teamBDeafeatTextObj},
        {"teamBDrawTextObj", &teamBDrawTextObj},       {"killsIfOnTeamAText", &killsIfOnTeamAText},
        {"deathsIfOnTeamAText", &deathsIfOnTeamAText}, {"totalTeamAKills", &totalTeamAKills},
        {"killsIfOnTeamBText", &killsIfOnTeamBText},   {"deathsIfOnTeamBText", &deathsIfOnTeamBText},
        {"totalTeamBKills", &totalTeamBKills}};
    for (auto [key, ref] : refs)
        f.getRef(key, *ref);
}

void InGameWinScreen::Awake() {
    // Controls of the scene reach the operations by message.
    onMessage("Show", &InGameWinScreen::Show);
    onMessage("Hide", &InGameWinScreen::Hide);
    onMessage("DisableAll", &InGameWinScreen::DisableAll);
}

void InGameWinScreen::Show() {
    if (!gameObject()->activeSelf()) gameObject()->SetActive(true);
}

void InGameWinScreen::Hide() {
    if (gameObject()->activeSelf()) gameObject()->SetActive(false);
}

// Looks at the parents too, unlike the own flag that Show and Hide test: after Show the block
// still counts as inactive under an inactive parent.
bool InGameWinScreen::ActiveInHierarchy() const {
    return gameObject()->activeInHierarchy();
}

// Leaves the block's own object alone, so a later configure can fill it without another Show.
// References that are not set are skipped.
void InGameWinScreen::DisableAll() {
    for (const Ref<GameObject>* o :
         {&teamAVictoryTextObj, &teamADeafeatTextObj, &teamADrawTextObj, &mainVictoryTextObj,
          &mainDeafeatTextObj, &mainDrawTextObj, &teamBVictoryTextObj, &teamBDeafeatTextObj,
          &teamBDrawTextObj, &killsIfOnTeamAText, &deathsIfOnTeamAText, &totalTeamAKills, &killsIfOnTeamBText,
          &deathsIfOnTeamBText, &totalTeamBKills})
        if (GameObject* object = o->get(); object && object->activeSelf()) object->SetActive(false);
}

// The main outcome is the local player's view, while the other two belong to the team columns. If
// team 2 wins and the player is on team 1, main and team A show defeat and team B victory; with
// his kills and deaths in column A and both totals, seven of the fifteen objects are on.
void InGameWinScreen::configure(Outcome main, Outcome teamA, Outcome teamB, bool playerOnTeamA) {
    // Has to come first: the steps below only switch objects on, so the texts of an earlier case
    // would otherwise stay visible beside the new ones.
    DisableAll();
    auto pick = [](Outcome o, const Ref<GameObject>& v, const Ref<GameObject>& d,
                   const Ref<GameObject>& x) -> const Ref<GameObject>& {
        // Whatever is neither victory nor defeat takes the draw object.
        return o == Outcome::Victory ? v : o == Outcome::Defeat ? d : x;
    };
    showWith(pick(main, mainVictoryTextObj, mainDeafeatTextObj, mainDrawTextObj), nullptr);
    showWith(pick(teamA, teamAVictoryTextObj, teamADeafeatTextObj, teamADrawTextObj), nullptr);
    showWith(pick(teamB, teamBVictoryTextObj, teamBDeafeatTextObj, teamBDrawTextObj), nullptr);
    const std::string kills = "Kills: " + localCount(world(), MatchKeys::Kills);
    const std::string deaths = "Deaths " + localCount(world(), MatchKeys::Deaths);
    // Only the player's own column gets his counters; the other column's pair stays off from
    // DisableAll.
    showWith(playerOnTeamA ? killsIfOnTeamAText : killsIfOnTeamBText, &kills);
    showWith(playerOnTeamA ? deathsIfOnTeamAText : deathsIfOnTeamBText, &deaths);
    const RoomMultiplayerMenu* menu = RoomMultiplayerMenu::instance.in(world()).get();
    // After a round end the totals are the room's verdict, the scores the result line was judged by.
    const bool ended = menu && menu->roundEnded;
    // If the verdict says 10 and the running score has since become 11, an ended round still shows
    // 10. Without a match manager both totals are 0.
    const int scoreA = !menu ? 0 : ended ? menu->verdict().team1Score : menu->team1Score;
    const int scoreB = !menu ? 0 : ended ? menu->verdict().team2Score : menu->team2Score;
    const std::string totalA = str("Total team Kills: ", scoreA);
    const std::string totalB = str("Total team Kills: ", scoreB);
    showWith(totalTeamAKills, &totalA);
    showWith(totalTeamBKills, &totalB);
}

void InGameWinScreen::ConfigureTeamOneVictoryAndCurrentPlayerOnTeamOne() {
    configure(Outcome::Victory, Outcome::Victory, Outcome::Defeat, true);
}
// Team A's column still shows the victory; only the main line turns to defeat, because the player
// is on the losing side.
void InGameWinScreen::ConfigureTeamOneVictoryAndCurrentPlayerOnTeamTwo() {
    configure(Outcome::Defeat, Outcome::Victory, Outcome::Defeat, false);
}
void InGameWinScreen::ConfigureTeamTwoVictoryAndCurrentPlayerOnTeamOne() {
    configure(Outcome::Defeat, Outcome::Defeat, Outcome::Victory, true);
}
void InGameWinScreen::ConfigureTeamTwoVictoryAndCurrentPlayerOnTeamTwo() {
    configure(Outcome::Victory, Outcome::Defeat, Outcome::Victory, false);
}
void InGameWinScreen::ConfigureDrawAndCurrentPlayerOnTeamOne() {
    configure(Outcome::Draw, Outcome::Draw, Outcome::Draw, true);
}
// Differs from the team one draw only in the column that receives the player's kills and deaths.
void InGameWinScreen::ConfigureDrawAndCurrentPlayerOnTeamTwo() {
    configure(Outcome::Draw, Outcome::Draw, Outcome::Draw, false);
}

void InGameWinScreen::Configure(int winner, int playerTeam) {
    // A spectator arrives here as team 0 and has no column, so the block is emptied before the
    // winner is looked at.
    if (playerTeam != 1 && playerTeam != 2) return DisableAll();
    const bool one = playerTeam == 1;
    switch (winner) {
        // Equal scores arrive as 0, which is a draw and not a missing result.
        case 0:
            return one ? ConfigureDrawAndCurrentPlayerOnTeamOne() : ConfigureDrawAndCurrentPlayerOnTeamTwo();
        case 1:
            return one ? ConfigureTeamOneVictoryAndCurrentPlayerOnTeamOne()
                       : ConfigureTeamOneVictoryAndCurrentPlayerOnTeamTwo();
        case 2:
            return one ? ConfigureTeamTwoVictoryAndCurrentPlayerOnTeamOne()
                       : ConfigureTeamTwoVictoryAndCurrentPlayerOnTeamTwo();
        // A winner outside 0 to 2 also clears the texts, so none of an earlier result remain.
        default:
            return DisableAll();
    }
}

}  // namespace sk
