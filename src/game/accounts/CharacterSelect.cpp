/*
 * Lets the player pick a character for each team and shows the account's figures on screen. The
 * pick lives only in PlayerPrefs, one key per team: Awake fills in a default, Select overwrites
 * it, and FixedUpdate reads it back to draw the icon, so the buttons need no links to each other.
 * Levels and totals come from the world's `MyAccount`, which is only read here. The statistics are
 * written when UpdateExp runs, while the room and player counts refresh on their own loop.
 */
#include "game/accounts/CharacterSelect.h"

#include "game/accounts/AccountUtility.h"
#include "game/accounts/Authentication.h"
#include "game/accounts/GameResources.h"
#include "game/accounts/StoredKeys.h"
#include "game/lobby/SceneNames.h"
#include "game/ui/Feedback.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/gui/Image.h"
#include "platform/gui/Slider.h"
#include "platform/gui/Text.h"
#include "platform/net/NetworkClient.h"
#include "platform/store/PlayerPrefs.h"

namespace sk {

void CharacterSelect::Deserialize(Fields& f) {
    f.get("characterPrefab", characterPrefab);
    f.get("characterTeam", characterTeam);
    f.get("isDefault", isDefault);
    f.get("levelReq", levelReq);
    f.get("selected", selected);
    f.get("unselected", unselected);
    f.getComponentRef("Ico", Ico);
    f.getRef("Lock", Lock);
}

// Any team number other than 1 falls to the second team's key.
const char* CharacterSelect::teamKey() const {
    return characterTeam == 1 ? StoredKeys::Team1SelectedCharacter : StoredKeys::Team2SelectedCharacter;
}

void CharacterSelect::Awake() {
    PlayerPrefs& prefs = world().system<PlayerPrefs>();
    // A stored choice wins over the default. If two defaults share a team, the first to wake is
    // kept, because the key then exists.
    if (isDefault && !prefs.hasKey(teamKey())) prefs.setString(teamKey(), characterPrefab);
}

void CharacterSelect::FixedUpdate() {
    const Account& a = Authentication::MyAccount.in(world());
    const bool locked = !AccountUtility::IsEnoughLevel(a, levelReq);
    if (GameObject* lock = Lock.get()) lock->SetActive(locked);
    // A locked entry leaves here, so its icon keeps the sprite it last had.
    if (locked) return;
    PlayerPrefs& prefs = world().system<PlayerPrefs>();
    const bool chosen = characterPrefab == prefs.getString(StoredKeys::Team1SelectedCharacter) ||
                        characterPrefab == prefs.getString(StoredKeys::Team2SelectedCharacter);
    if (Image* ico = Ico.get()) ico->sprite = chosen ? selected : unselected;
}

void CharacterSelect::Select() {
    PlayerPrefs& prefs = world().system<PlayerPrefs>();
    // Tested before the level, so picking a current choice again shows no popup. Both keys are
    // compared, although only this entry's own team key is written below.
    if (characterPrefab == prefs.getString(StoredKeys::Team1SelectedCharacter) ||
        characterPrefab == prefs.getString(StoredKeys::Team2SelectedCharacter))
        return;
    if (!AccountUtility::IsEnoughLevel(Authentication::MyAccount.in(world()), levelReq)) {
        Feedback::ShowPopup(world(), str("Requirement:\nRank ", levelReq), 1);
        return;
    }
    prefs.setString(teamKey(), characterPrefab);
    if (world().scenes().activeSceneName() != SceneNames::Main)
        Feedback::ShowPopup(world(), "Your changes will take effect after you respawn.", 1);
}

void Stats::Deserialize(Fields& f) {
    f.getComponentRef("experianceBar", experianceBar);
    f.getComponentRef("rankImage", rankImage);
    f.getComponentRef("level", level);
    f.getComponentRef("rank", rank);
    f.getComponentRef("kills", kills);
    f.getComponentRef("deaths", deaths);
    f.getComponentRef("openRooms", openRooms);
    f.getComponentRef("playersOnline", playersOnline);
    f.getComponentRef("experiance", experiance);
}

void Stats::Start() {
    UpdateExp();
}

void Stats::UpdateExp() {
    const Account& a = Authentication::MyAccount.in(world());
    GameResources* res = GameResources::instance.in(world()).get();
    // Without the resource holder the bar still gets a scale from 1.5, but the rank image stays as
    // it is.
    const float step = res ? res->baseExp : 1.5f;
    auto set = [](Ref<Text>& t, const std::string& s) {
        if (Text* text = t.get()) text->text = s;
    };
    set(level, str(a.level));
    if (Image* img = rankImage.get(); img && res) img->sprite = res->GetRankSpriteByLevel(a.level).name;
    set(rank, str("Rank: #", a.level));
    set(kills, str("Kills: ", a.kills));
    set(deaths, str("Deaths: ", a.deaths));
    set(experiance, str("Experiance: ", a.experience));
    // UpdateExp may be called again; without this check each call would start another endless
    // refresh loop.
    if (!refreshing_.running()) refreshing_ = startSequence(RefreshPlayers(), "Stats.players");
    if (Slider* bar = experianceBar.get()) {
        // The full bar grows with the level: at a step of 1.5, level 4 gives a maximum of 6.
        bar->maxValue = step * static_cast<float>(a.level);
        bar->setValue(a.experience);
    }
}

Sequence Stats::RefreshPlayers() {
    while (true) {
        UpdatePlayers();
        co_await seconds(2);
    }
}

void Stats::UpdatePlayers() {
    NetworkClient& net = world().system<NetworkClient>();
    if (Text* t = openRooms.get()) t->text = str("Open rooms: ", net.countOfRooms());
    if (Text* t = playersOnline.get()) t->text = str("Online: ", net.countOfPlayersOnline());
}

}  // namespace sk
