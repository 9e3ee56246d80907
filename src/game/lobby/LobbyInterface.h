// LobbyInterface: the lobby scene's screens. Exactly one screen is shown at a time (loadout, match
// creation, match list, ranking, settings, region change, how to play, credits). It fills the player
// panel, counts the players in matches, builds the match list from the connection manager's copy of
// the room list and drives the creation form's map choice.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "game/accounts/Account.h"
#include "platform/core/Component.h"
#include "platform/core/WorldStatic.h"

namespace sk {

class ConnectMenu;
class Image;
class InputField;
class IntegerSettingController;
class Slider;
class Text;

class LobbyInterface : public Component {
public:
    SK_COMPONENT(LobbyInterface)

    static inline WorldStatic<Ref<LobbyInterface>> instance;

    // Screen numbers of SetScreen.
    static constexpr int kLoadout = -1, kCreate = 0, kFind = 1, kPlayers = 2, kSettings = 3,
                         kChangeRegion = 4, kHowToPlay = 5, kCredits = 6;
    // How much of a name from outside (a room, a map, an account) a screen shows.
    static constexpr size_t kMaxShownName = 40;

    // ---- scene data ----
    Ref<GameObject> Loadout, Create, Find, Players, Settings, ChangeRegion, HowToPlay, Credits;
    // What the version refusal hides: the whole lobby (this object when the scene names none).
    Ref<GameObject> LobbyRoot;
    Ref<InputField> PlayerNameField;
    Ref<Slider> ExperienceBar;
    Ref<Text> Level, Rank;
    Ref<Image> RankSprite;
    Ref<Text> OnlinePlayers;
    Ref<Text> LobbyInfo;
    std::string MatchSlot;  // template of one match-list entry (carries a MatchSpot)
    Ref<GameObject> FindMatchScrollRectContent;
    std::string RankingSlot;  // template of one ranking entry
    Ref<GameObject> RankingScrollRectContent;
    Ref<IntegerSettingController> RoundTime, MaxPlayers;
    Ref<InputField> MatchName, MatchPassword;
    Ref<Text> MapName;
    Ref<Image> MapPreview;
    // Filled by the settings.
    Ref<Text> QualityLevel;
    Ref<Slider> Sensitivity;

    int curScreen = kFind;

    // Fills one ranking row from an account. The ranking row's own component sets this when it is
    // there; until then the row's texts "Rank", "LevelAndUsername", "Kills" and "Deaths" are written here.
    static inline WorldStatic<std::function<void(GameObject& row, const Account&)>> rankingRowFeeder;

    void Deserialize(Fields& f) override;
    void Awake() override;
    void LateUpdate() override;
    void OnDestroy() override;

    // The player panel: name (up to the at sign), experience bar, level, ranking position, badge.
    void Feed();
    void FeedRanking(const std::vector<Account>& accounts);
    void FeedMatchList();
    void SetScreen(int screen);
    void NextMap();
    void PreviousMap();
    void UpdateMapPreview();
    // The name field's end of edit: an empty field gets the current network name back.
    void SetCustomPlayerName(InputField& input);
    // The version refusal of a listed match: the lobby goes away behind the version popup.
    void HideLobby();

    // The screen object of a number, or null.
    GameObject* screen(int number) const;
    // The match list's entries, in order.
    std::vector<GameObject*> matchRows() const;

private:
    ConnectMenu* menu() const;
    std::string rankingSeen_;
};

}  // namespace sk
