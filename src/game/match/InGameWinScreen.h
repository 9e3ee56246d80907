// InGameWinScreen: the result panel's team block: which team won, lost or drew, both teams' kill totals
// and the local player's kills and deaths in his team's column. Each configure operation shows exactly
// the objects of its case and fills them.
#pragma once

#include "platform/core/Component.h"

namespace sk {

class InGameWinScreen : public Component {
public:
    SK_COMPONENT(InGameWinScreen)

    // Template data: the fifteen text objects (paths; each holds a Text).
    Ref<GameObject> teamAVictoryTextObj, teamADeafeatTextObj, teamADrawTextObj;
    Ref<GameObject> mainVictoryTextObj, mainDeafeatTextObj, mainDrawTextObj;
    Ref<GameObject> teamBVictoryTextObj, teamBDeafeatTextObj, teamBDrawTextObj;
    Ref<GameObject> killsIfOnTeamAText, deathsIfOnTeamAText, totalTeamAKills;
    Ref<GameObject> killsIfOnTeamBText, deathsIfOnTeamBText, totalTeamBKills;

    void Deserialize(Fields& f) override;
    void Awake() override;

    void Show();
    void Hide();
    bool ActiveInHierarchy() const;
    void DisableAll();

    void ConfigureTeamOneVictoryAndCurrentPlayerOnTeamOne();
    void ConfigureTeamOneVictoryAndCurrentPlayerOnTeamTwo();
    void ConfigureTeamTwoVictoryAndCurrentPlayerOnTeamOne();
    void ConfigureTeamTwoVictoryAndCurrentPlayerOnTeamTwo();
    void ConfigureDrawAndCurrentPlayerOnTeamOne();
    void ConfigureDrawAndCurrentPlayerOnTeamTwo();

    // The case of a team round's result: the winner (0 none, 1 or 2) and the local player's team (1 or
    // 2); anything else hides the block.
    void Configure(int winner, int playerTeam);

private:
    enum class Outcome { Victory, Defeat, Draw };
    void configure(Outcome main, Outcome teamA, Outcome teamB, bool playerOnTeamA);
};

}  // namespace sk
