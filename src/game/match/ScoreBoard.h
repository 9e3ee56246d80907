// ScoreBoard: the team scoreboard of the match screen: two columns of rows under their headers, team 1's
// players on the left and everyone else's on the right. ScoreboardDM: the death-match board, one list.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Component.h"
#include "platform/gui/Text.h"

namespace sk {

class ScorePlayerSlot;

class ScoreBoard : public Component {
public:
    SK_COMPONENT(ScoreBoard)

    // Template data: the two header texts, the row template's name and the two row containers.
    Ref<Text> TeamAName;
    Ref<Text> TeamBName;
    std::string ScorePlayerSlot = "ScorePlayerSlot";
    Ref<GameObject> TeamAContent;
    Ref<GameObject> TeamBContent;

    void Deserialize(Fields& f) override;

    // One row, last under team 1's column when `team` is team 1's name, else last under team 2's.
    ::sk::ScorePlayerSlot* AddPlayerSlot(const std::string& team, int32_t level, const std::string& name,
                                         const std::string& kills, const std::string& deaths,
                                         const std::string& ping);
    // Takes every row off the board at once (they are destroyed at the end of the frame).
    void Clear();
    // The rows in a column, in order (0: team 1, 1: team 2).
    std::vector<::sk::ScorePlayerSlot*> rows(int column) const;
};

class ScoreboardDM : public Component {
public:
    SK_COMPONENT(ScoreboardDM)

    // Template data: the row template's name and the row container.
    std::string ScorePlayerSlot = "ScorePlayerSlot";
    Ref<GameObject> ScrollContent;

    void Deserialize(Fields& f) override;

    ::sk::ScorePlayerSlot* AddPlayerSlot(const std::string& team, int32_t level, const std::string& name,
                                         const std::string& kills, const std::string& deaths,
                                         const std::string& ping);
    void Clear();
    std::vector<::sk::ScorePlayerSlot*> rows() const;
};

// Detaches every row under a container and destroys it: rows taken off in the frame they are replaced
// never stand beside the new ones, however often the board is refilled within a frame.
void clearScoreRows(GameObject* container);
std::vector<ScorePlayerSlot*> scoreRows(const GameObject* container);

}  // namespace sk
