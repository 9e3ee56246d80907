// MatchSpot: one room of the match list, and the way into it.
#include "game/lobby/MatchSpot.h"

#include "game/accounts/AccountUtility.h"
#include "game/lobby/ConnectMenu.h"
#include "game/lobby/LobbyInterface.h"
#include "game/match/MatchKeys.h"
#include "game/startup/VersionChecker.h"
#include "game/ui/Feedback.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/gui/InputField.h"
#include "platform/gui/Text.h"
#include "platform/gui/Widget.h"

namespace sk {

namespace {
// Keeps one room of the list on screen and starts the join when its entry is clicked. Feed stores
// the room record and fills the texts from it; JoinMatch later works from that stored record, so
// Feed has to come first. JoinMatch goes through its refusals in order, asks for a password where
// needed and hands the join to the connection menu. The joining_ flag then links the network's
// answer to the entry that asked.
constexpr float kEmptyLoadoutSeconds = 2;
constexpr float kRefusalSeconds = 5;

// A "Version" the room lists that is no whole number (nor a text holding one).
bool unreadableVersion(const RoomInfo& room) {
    auto it = room.customProperties.find(MatchKeys::Version);
    // A room that lists no version is not refused here.
    if (it == room.customProperties.end()) return false;
    if (std::holds_alternative<int32_t>(it->second)) return false;
    // The text "12" parses and so counts as readable; "abc" does not.
    if (const auto* s = std::get_if<std::string>(&it->second)) return !AccountUtility::ParseInt32(*s);
    return true;
}
}  // namespace

void MatchSpot::Deserialize(Fields& f) {
    f.getComponentRef("MatchName", MatchName);
    f.getComponentRef("MapName", MapName);
    f.getComponentRef("Players", Players);
    f.getRef("PassObject", PassObject);
    f.getRef("LockMark", LockMark);
    f.getComponentRef("PasswordInput", PasswordInput);
    f.getComponentRef("PasswordAdvice", PasswordAdvice);
    Vector4 c;
    // HoverColor is written only when the scene gives a colour, so the default from the header
    // survives otherwise.
    if (f.get("HoverColor", c)) HoverColor = c;
}

Widget* MatchSpot::background() const {
    return gameObject()->GetComponent<Widget>();
}

void MatchSpot::Awake() {
    // The colour has to be taken before the first hover, because OnPointerExit restores it.
    if (Widget* w = background()) originalColor = w->color;
    if (GameObject* row = PassObject.get()) row->SetActive(false);
    onMessage("JoinMatch", &MatchSpot::JoinMatch);
}

void MatchSpot::LateUpdate() {
    // Undoes, every frame, any scale the entry was given earlier in that frame.
    gameObject()->transform()->localScale = Vector3(1);
}

void MatchSpot::Feed(const RoomInfo& info) {
    // The whole record is kept because JoinMatch needs the name, the password flag and the
    // properties long after this call.
    room = info;
    // Names come from other players: shown on one line, capped, as plain text.
    if (Text* t = MatchName.get()) {
        t->richText = false;
        t->text = displayText(trim(room.name), LobbyInterface::kMaxShownName);
    }
    if (Text* t = MapName.get()) {
        // Stays empty when the property is missing or is not a text, which also clears a name
        // shown before.
        std::string map;
        if (auto it = room.customProperties.find(MatchKeys::MapName); it != room.customProperties.end())
            if (const auto* s = std::get_if<std::string>(&it->second)) map = *s;
        t->richText = false;
        t->text = displayText(trim(map), LobbyInterface::kMaxShownName);
    }
    if (Text* t = Players.get()) t->text = str(room.playerCount, "/", room.maxPlayers);
    if (GameObject* mark = LockMark.get()) mark->SetActive(room.hasPassword);
}

void MatchSpot::JoinMatch() {
    World& w = world();
    ConnectMenu* menu = ConnectMenu::instance.in(w).get();
    if (!menu) {
        log().warning("MatchSpot: no connection manager to join with");
        return;
    }
    if (menu->Loadout.empty()) {
        Feedback::ShowPopup(w, ConnectMenu::kEmptyLoadoutJoin, kEmptyLoadoutSeconds);
        return;
    }
    // Tested ahead of needsNewer, so that comparison is reached only with a version that is absent
    // or readable.
    if (unreadableVersion(room)) {
        Feedback::ShowPopup(w, kUnreadableVersion, kRefusalSeconds);
        log().info(str("lobby: not joining \"", room.name, "\": its version cannot be read"));
        return;
    }
    if (VersionChecker::needsNewer(room, VersionChecker::current(w))) {
        if (VersionChecker* v = VersionChecker::instance.in(w).get()) v->ShowPopup();
        if (LobbyInterface* lobby = LobbyInterface::instance.in(w).get()) lobby->HideLobby();
        log().info(str("lobby: not joining \"", room.name, "\": it needs a newer version of the game"));
        return;
    }
    std::string typed;
    if (room.hasPassword) {
        GameObject* row = PassObject.get();
        // The first click on a room with a password only opens the row and focuses the input; the
        // next click, with the row open, reads the text and joins. An entry without a row object
        // goes straight on.
        if (row && !row->activeSelf()) {
            row->SetActive(true);
            if (InputField* input = PasswordInput.get()) input->activate();
            return;
        }
        if (InputField* input = PasswordInput.get()) typed = input->text();
        // Only the relay knows the password: whether the typed one is right comes back as its answer.
        if (Text* advice = PasswordAdvice.get()) advice->text.clear();
    }
    // Stays true until OnJoinedRoom or OnJoinRoomFailed clears it; a join the menu did not start
    // leaves it false.
    joining_ = menu->JoinListedRoom(room.name, typed);
}

void MatchSpot::OnJoinRoomFailed(NetError code, const std::string&) {
    // A failure that answers another entry's request, or a join started elsewhere, must not touch
    // this row.
    if (!joining_) return;
    joining_ = false;
    if (code == NetError::WrongPassword) {
        if (Text* advice = PasswordAdvice.get()) advice->text = kIncorrectPassword;
        // Opens the row even if it was closed meanwhile, since the next click reads the password
        // only from an open row.
        if (GameObject* row = PassObject.get()) row->SetActive(true);
    }
}

void MatchSpot::OnPointerEnter() {
    if (Widget* w = background()) w->color = HoverColor;
}

void MatchSpot::OnPointerExit() {
    if (Widget* w = background()) w->color = originalColor;
}

}  // namespace sk
