// LobbyInterface: the lobby's screens, player panel, match list and map choice.
#include "game/lobby/LobbyInterface.h"

#include <algorithm>

#include "game/accounts/AccountUtility.h"
#include "game/accounts/Authentication.h"
#include "game/accounts/GameResources.h"
#include "game/accounts/RankingPlayerSpot.h"
#include "game/accounts/StoredKeys.h"
#include "game/lobby/ConnectMenu.h"
#include "game/lobby/IntegerSettingController.h"
#include "game/lobby/MatchSpot.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/gui/Image.h"
#include "platform/gui/InputField.h"
#include "platform/gui/Slider.h"
#include "platform/gui/Text.h"
#include "platform/net/NetworkClient.h"
#include "platform/store/PlayerPrefs.h"

namespace sk {

namespace {

// Shows the lobby's screens and carries the player's input from them to the connection manager,
// the network client and the stored preferences. Awake publishes the instance and hooks up fields
// and messages; SetScreen switches screens and refreshes the creation form or match list it opens,
// while LateUpdate polls the player count and the ranking. Match rows, map choice and form fields
// go through the ConnectMenu that menu() finds, which may be absent, so its users test for null.
void setText(const Ref<Text>& t, const std::string& s) {
    if (Text* text = t.get()) text->text = s;
}

// Looks at direct children only and stops at the first one with the name, so the result is null if
// that child has no Text.
Text* childText(GameObject& row, const char* name) {
    for (Transform* c : row.transform()->children())
        if (c->gameObject()->name == name) return c->gameObject()->GetComponent<Text>();
    return nullptr;
}

// Without the ranking row's own component: the row's texts by name.
void fillRankingRow(GameObject& row, const Account& a) {
    const std::string name = displayText(trim(a.displayName()), LobbyInterface::kMaxShownName);
    if (Text* t = childText(row, "Rank")) t->text = str("# ", a.PositionInRanking);
    if (Text* t = childText(row, "LevelAndUsername")) t->text = str(a.level, ". ", name);
    if (Text* t = childText(row, "Kills")) t->text = str(a.kills);
    if (Text* t = childText(row, "Deaths")) t->text = str(a.deaths);
}

// Joins the ranking's kind and its accounts' values into one string, so that one comparison tells
// whether the rows are out of date. One more kill on one account changes the key. A further value
// shown in the rows has to be added here, or its changes would not trigger a rebuild.
std::string rankingKey(const Authentication& auth) {
    std::string key = auth.rankingKind;
    for (const Account& a : auth.rankingList)
        key += str('\n', a.username, ' ', a.level, ' ', a.kills, ' ', a.deaths, ' ', a.PositionInRanking);
    return key;
}

}  // namespace

void LobbyInterface::Deserialize(Fields& f) {
    f.getRef("Loadout", Loadout);
    f.getRef("Create", Create);
    f.getRef("Find", Find);
    f.getRef("Players", Players);
    f.getRef("Settings", Settings);
    f.getRef("ChangeRegion", ChangeRegion);
    f.getRef("HowToPlay", HowToPlay);
    f.getRef("Credits", Credits);
    f.getRef("LobbyRoot", LobbyRoot);
    f.getComponentRef("PlayerNameField", PlayerNameField);
    f.getComponentRef("ExperienceBar", ExperienceBar);
    f.getComponentRef("Level", Level);
    f.getComponentRef("Rank", Rank);
    f.getComponentRef("RankSprite", RankSprite);
    f.getComponentRef("OnlinePlayers", OnlinePlayers);
    f.getComponentRef("LobbyInfo", LobbyInfo);
    f.get("MatchSlot", MatchSlot);
    f.getRef("FindMatchScrollRectContent", FindMatchScrollRectContent);
    f.get("RankingSlot", RankingSlot);
    f.getRef("RankingScrollRectContent", RankingScrollRectContent);
    f.getComponentRef("RoundTime", RoundTime);
    f.getComponentRef("MaxPlayers", MaxPlayers);
    f.getComponentRef("MatchName", MatchName);
    f.getComponentRef("MatchPassword", MatchPassword);
    f.getComponentRef("MapName", MapName);
    f.getComponentRef("MapPreview", MapPreview);
    f.getComponentRef("QualityLevel", QualityLevel);
    f.getComponentRef("Sensitivity", Sensitivity);
}

ConnectMenu* LobbyInterface::menu() const {
    return ConnectMenu::instance.in(world()).get();
}

void LobbyInterface::Awake() {
    instance.in(world()) = Ref<LobbyInterface>(this);
    if (!LobbyRoot) LobbyRoot = gameObject();
    // The creation form's fields are what the connection manager creates the room from.
    Ref<LobbyInterface> self(this);
    // The callbacks hold a Ref and test it, because a field could still call them after this
    // component is gone, when a plain this would dangle.
    if (InputField* name = MatchName.get())
        name->onValueChanged.push_back([self](const std::string& text) {
            if (self)
                if (ConnectMenu* m = self->menu()) m->matchNameField = text;
        });
    if (InputField* pass = MatchPassword.get())
        pass->onValueChanged.push_back([self](const std::string& text) {
            if (self)
                if (ConnectMenu* m = self->menu()) m->passwordField = text;
        });
    // Waits for the end of the edit, not each keystroke, since SetCustomPlayerName stores the name
    // and may rewrite the field.
    if (InputField* field = PlayerNameField.get())
        field->onEndEdit.push_back([self, f = Ref<InputField>(field)](const std::string&) {
            if (self && f) self->SetCustomPlayerName(*f);
        });
    onMessage("SetScreen", &LobbyInterface::SetScreen);
    onMessage("NextMap", &LobbyInterface::NextMap);
    onMessage("PreviousMap", &LobbyInterface::PreviousMap);
    onMessage("FeedMatchList", &LobbyInterface::FeedMatchList);
}

void LobbyInterface::OnDestroy() {
    // Clears the instance only while it still names this object, so a lobby that registered later
    // is not removed by the older one's destruction.
    if (instance.in(world()).get() == this) instance.in(world()) = Ref<LobbyInterface>();
}

void LobbyInterface::LateUpdate() {
    if (GameResources* r = GameResources::instance.in(world()).get()) r->CursorLocked = false;
    setText(OnlinePlayers, str("<color=yellow>", world().system<NetworkClient>().countOfPlayersInRooms(),
                               "</color> Players Playing"));
    // A ranking the account client brought in since the last look is shown.
    if (Authentication* auth = Authentication::instance.in(world()).get()) {
        // Rows are destroyed and built anew only when the key differs, which spares that work on
        // the other frames.
        if (std::string key = rankingKey(*auth); key != rankingSeen_) {
            rankingSeen_ = std::move(key);
            FeedRanking(auth->rankingList);
        }
    }
}

// Unlike the ranking, the account is not watched here: the panel keeps its old values until this
// is called again.
void LobbyInterface::Feed() {
    const Account& a = Authentication::MyAccount.in(world());
    if (InputField* f = PlayerNameField.get()) f->setText(displayText(trim(a.displayName()), kMaxShownName));
    if (Slider* bar = ExperienceBar.get()) {
        const GameResources* r = GameResources::instance.in(world()).get();
        const float baseExp = r ? r->baseExp : 1.5f;
        // The full bar grows with the level: at the fallback 1.5, level 4 gives a range of 0 to 6.
        // The max keeps level 0 from giving an empty range. The range is set first so that the
        // value is placed on the new scale.
        bar->setRange(0, baseExp * static_cast<float>(std::max(1, a.level)));
        bar->setValueWithoutNotify(a.experience);
    }
    setText(Level, str(a.level));
    setText(Rank, str("Rank: #", a.PositionInRanking));
    if (Image* badge = RankSprite.get())
        if (const GameResources* r = GameResources::instance.in(world()).get())
            badge->sprite = r->GetRankSpriteByLevel(a.level).name;
}

// Removes the old rows, then adds one per account in the given order. Each row is filled by the
// first means available: the feeder set for this world, the row's own RankingPlayerSpot, or its
// texts by name.
void LobbyInterface::FeedRanking(const std::vector<Account>& accounts) {
    GameObject* content = RankingScrollRectContent.get();
    if (!content) return;
    for (Transform* c : content->transform()->children())
        world().destroy(c->gameObject());
    if (RankingSlot.empty()) return;
    const auto& feeder = rankingRowFeeder.in(world());
    for (const Account& a : accounts) {
        GameObject* row = world().instantiate(RankingSlot, {}, Quaternion{1, 0, 0, 0}, content->transform());
        if (!row) return;
        if (feeder) {
            feeder(*row, a);
        } else if (auto* spot = row->GetComponent<RankingPlayerSpot>()) {
            // The ranking row of the account screens: the same texts, the rank icon and a steady scale.
            spot->account = a;
            spot->Feed();
        } else {
            fillRankingRow(*row, a);
        }
    }
}

// Builds the rows from the ConnectMenu's room list and requests nothing, so they are as fresh as
// that copy. Old rows go before the manager is tested, so without one the list ends up empty, not
// stale.
void LobbyInterface::FeedMatchList() {
    GameObject* content = FindMatchScrollRectContent.get();
    ConnectMenu* m = menu();
    if (m) setText(LobbyInfo, "> Lobby -> " + m->regionConnected);
    if (!content) return;
    for (Transform* c : content->transform()->children())
        world().destroy(c->gameObject());
    if (!m || MatchSlot.empty()) return;
    for (const RoomInfo& room : m->allRooms) {
        GameObject* row = world().instantiate(MatchSlot, {}, Quaternion{1, 0, 0, 0}, content->transform());
        if (!row) return;
        if (MatchSpot* spot = row->GetComponent<MatchSpot>()) spot->Feed(room);
    }
}

// Skips rows already marked for destruction, since a rebuild can leave old and new rows under the
// same content for a while.
std::vector<GameObject*> LobbyInterface::matchRows() const {
    std::vector<GameObject*> rows;
    if (GameObject* content = FindMatchScrollRectContent.get())
        for (Transform* c : content->transform()->children())
            if (!c->gameObject()->destroying()) rows.push_back(c->gameObject());
    return rows;
}

// SetScreen walks the numbers from kLoadout to kCredits through this switch, so a new screen needs
// a case here and a number inside those bounds.
GameObject* LobbyInterface::screen(int number) const {
    switch (number) {
        case kLoadout:
            return Loadout.get();
        case kCreate:
            return Create.get();
        case kFind:
            return Find.get();
        case kPlayers:
            return Players.get();
        case kSettings:
            return Settings.get();
        case kChangeRegion:
            return ChangeRegion.get();
        case kHowToPlay:
            return HowToPlay.get();
        case kCredits:
            return Credits.get();
        default:
            return nullptr;
    }
}

void LobbyInterface::SetScreen(int i) {
    // Stored before the range test, so a number without a screen, such as 9, is remembered but
    // leaves the shown screen alone.
    curScreen = i;
    if (i < kLoadout || i > kCredits) return;
    // Touches only objects whose state is wrong, so choosing the open screen again does not switch
    // it off and on.
    for (int s = kLoadout; s <= kCredits; ++s)
        if (GameObject* o = screen(s); o && o->activeSelf() != (s == i)) o->SetActive(s == i);
    if (i == kCreate) {
        if (ConnectMenu* m = menu())
            if (InputField* name = MatchName.get()) name->setText(m->newRoomName);
        // The steppers draw only when fed, so they pick up the manager's current indexes as the
        // form opens.
        if (IntegerSettingController* c = RoundTime.get()) c->Feed();
        if (IntegerSettingController* c = MaxPlayers.get()) c->Feed();
    } else if (i == kFind) {
        FeedMatchList();
    }
}

void LobbyInterface::NextMap() {
    ConnectMenu* m = menu();
    if (!m || m->allMaps.empty()) return UpdateMapPreview();
    const int count = static_cast<int>(m->allMaps.size());
    // Wraps at the end: with 3 maps, 1 goes to 2 and 2 goes to 0. An index outside the list, such
    // as -1 or 7, also lands on 0.
    m->selectedMap = m->selectedMap + 1 < count && m->selectedMap >= 0 ? m->selectedMap + 1 : 0;
    UpdateMapPreview();
}

void LobbyInterface::PreviousMap() {
    ConnectMenu* m = menu();
    if (!m || m->allMaps.empty()) return UpdateMapPreview();
    const int count = static_cast<int>(m->allMaps.size());
    // With 3 maps, 0 wraps to 2 and 2 goes to 1; an index past the end, such as 5, comes back to
    // 2.
    m->selectedMap = m->selectedMap - 1 < 0 || m->selectedMap >= count ? count - 1 : m->selectedMap - 1;
    UpdateMapPreview();
}

void LobbyInterface::UpdateMapPreview() {
    ConnectMenu* m = menu();
    // Tested again because NextMap and PreviousMap also come here without a manager or maps, and
    // the index is a public field.
    const bool valid = m && m->selectedMap >= 0 && static_cast<size_t>(m->selectedMap) < m->allMaps.size();
    if (!valid) {
        setText(MapName, "Map: none");
        if (Image* p = MapPreview.get()) p->sprite.clear();
        return;
    }
    const AllMaps& map = m->allMaps[static_cast<size_t>(m->selectedMap)];
    setText(MapName, "Map: " + displayText(map.mapName, kMaxShownName));
    if (Image* p = MapPreview.get()) p->sprite = map.mapPreview;
}

void LobbyInterface::SetCustomPlayerName(InputField& input) {
    NetworkClient& net = world().system<NetworkClient>();
    PlayerPrefs& prefs = world().system<PlayerPrefs>();
    // What others see is cleaned the way every network name is: trimmed, capped, no markup.
    const std::string typed = AccountUtility::NetworkName(input.text());
    // Tests the entered text, so a field of spaces alone counts as empty. The current network name
    // then returns to the field and is stored as the custom name.
    if (trim(input.text()).empty()) {
        prefs.setString(StoredKeys::CustomName, net.nickName());
        input.setText(net.nickName());
        return;
    }
    prefs.setString(StoredKeys::CustomName, typed);
    net.setNickName(typed);
    // Rewrites the field only if cleaning changed the text, so the player sees the name that was
    // stored and sent to the network client.
    if (input.text() != typed) input.setText(typed);
}

// If Awake fell back to this component's own object, that object is switched off. Nothing in this
// class switches the root on again.
void LobbyInterface::HideLobby() {
    if (GameObject* root = LobbyRoot.get()) root->SetActive(false);
}

}  // namespace sk
