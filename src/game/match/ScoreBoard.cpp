// The team and death-match scoreboards.
#include "game/match/ScoreBoard.h"

#include "game/match/GameModes.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "game/match/ScorePlayerSlot.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"

namespace sk {

// Fills, lists and empties the row containers of two boards. Both boards build rows through
// ScorePlayerSlot::Create and share the two free functions here for removal and listing. Neither
// keeps a list of its rows: the container's children are the record, and a child counts as a row
// only if it carries a ScorePlayerSlot, so other objects in the container survive a clear.
void clearScoreRows(GameObject* container) {
    if (!container) return;
    // The loop walks a copy of the child list, because SetParent below takes the row out of the
    // container's own list while the loop is still running.
    for (Transform* child : std::vector<Transform*>(container->transform()->children())) {
        GameObject* row = child->gameObject();
        if (!row->GetComponent<ScorePlayerSlot>()) continue;
        row->transform()->SetParent(nullptr, false);
        row->SetActive(false);
        container->world().destroy(row);
    }
}

std::vector<ScorePlayerSlot*> scoreRows(const GameObject* container) {
    std::vector<ScorePlayerSlot*> out;
    if (!container) return out;
    // A row already marked for destruction but still attached is passed over: three rows with one
    // of them being destroyed give two.
    for (Transform* child : container->transform()->children())
        if (auto* slot = child->gameObject()->GetComponent<ScorePlayerSlot>();
            slot && !child->gameObject()->destroying())
            out.push_back(slot);
    return out;
}

void ScoreBoard::Deserialize(Fields& f) {
    f.getComponentRef("TeamAName", TeamAName);
    f.getComponentRef("TeamBName", TeamBName);
    f.get("ScorePlayerSlot", ScorePlayerSlot);
    f.getRef("TeamAContent", TeamAContent);
    f.getRef("TeamBContent", TeamBContent);
}

::sk::ScorePlayerSlot* ScoreBoard::AddPlayerSlot(const std::string& team, int32_t level,
                                                 const std::string& name, const std::string& kills,
                                                 const std::string& deaths, const std::string& ping) {
    const RoomMultiplayerMenu* menu = RoomMultiplayerMenu::instance.in(world()).get();
    // The conditional yields a temporary string in both cases, and binding it to the const
    // reference keeps it alive to the end of the function. Without a menu in this world the
    // default team name decides the column.
    const std::string& team1 = menu ? menu->team_1.teamName : std::string(TeamNames::Team1);
    GameObject* column = (team == team1 ? TeamAContent : TeamBContent).get();
    if (!column) {
        log().error("ScoreBoard: no row container for the team; the row is left out");
        return nullptr;
    }
    // The string member ScorePlayerSlot hides the class of the same name here. Before "::" the
    // compiler looks only for types and namespaces and so finds the class, while the plain
    // argument is the template name.
    return ScorePlayerSlot::Create(world(), ScorePlayerSlot, column->transform(), level, name, kills, deaths,
                                   ping);
}

void ScoreBoard::Clear() {
    clearScoreRows(TeamAContent.get());
    clearScoreRows(TeamBContent.get());
}

// A column other than 0 reads TeamBContent, and a container that does not resolve gives an empty
// list.
std::vector<::sk::ScorePlayerSlot*> ScoreBoard::rows(int column) const {
    return scoreRows((column == 0 ? TeamAContent : TeamBContent).get());
}

void ScoreboardDM::Deserialize(Fields& f) {
    f.get("ScorePlayerSlot", ScorePlayerSlot);
    f.getRef("ScrollContent", ScrollContent);
}

::sk::ScorePlayerSlot* ScoreboardDM::AddPlayerSlot(const std::string& /*team*/, int32_t level,
                                                   const std::string& name, const std::string& kills,
                                                   const std::string& deaths, const std::string& ping) {
    GameObject* list = ScrollContent.get();
    if (!list) {
        log().error("ScoreboardDM: no row container; the row is left out");
        return nullptr;
    }
    return ScorePlayerSlot::Create(world(), ScorePlayerSlot, list->transform(), level, name, kills, deaths,
                                   ping);
}

void ScoreboardDM::Clear() {
    clearScoreRows(ScrollContent.get());
}

std::vector<::sk::ScorePlayerSlot*> ScoreboardDM::rows() const {
    return scoreRows(ScrollContent.get());
}

}  // namespace sk
