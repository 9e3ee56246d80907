// MenuButton: press, selection and the call behind each action.
#include "game/ui/MenuButton.h"

#include <algorithm>

#include "game/accounts/AccountUtility.h"
#include "game/lobby/ConnectMenu.h"
#include "game/lobby/LobbyInterface.h"
#include "game/match/IngameInterface.h"
#include "game/match/MatchKeys.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "game/ui/MenuButtonHandler.h"
#include "game/ui/TeamPicker.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/gui/Button.h"
#include "platform/gui/Widget.h"
#include "platform/net/NetworkClient.h"

namespace sk {

namespace {
// The menu button's part of its button's click.
struct ClickListener {
    // The reference reads as null once the menu button is destroyed, so a click that reaches the
    // widget afterwards does nothing.
    Ref<MenuButton> button;
    void operator()() const {
        // The listener stays on the widget while the component is disabled, so the state is
        // checked at each click.
        if (MenuButton* m = button.get(); m && m->isActiveAndEnabled()) m->click();
    }
};
}  // namespace

// Replaces the route the action had in this world. An empty function may be stored, but RunAction
// treats it as no route and makes the built-in call.
void MenuButton::setRoute(World& world, ButtonAction a, Route route) {
    routes.in(world)[a] = std::move(route);
}

// Erases by action, whoever set the route, so a screen that goes must clear its route before a
// successor sets one for the same action. Clearing an action without a route does nothing.
void MenuButton::clearRoute(World& world, ButtonAction a) {
    routes.in(world).erase(a);
}

// Fields that are absent keep the values the button already has. An action that cannot be read is
// reported and leaves `action` as it was.
void MenuButton::Deserialize(Fields& f) {
    if (f.has("action")) {
        std::optional<ButtonAction> parsed;
        // Text is tried first and a number only when the field is not text. A field that is
        // neither leaves `parsed` empty and ends in the same error as an unknown name.
        if (std::string name; f.isText("action")) {
            f.get("action", name);
            parsed = buttonActionFromName(name);
        } else if (int number = -1; f.get("action", number)) {
            parsed = buttonActionFromNumber(number);
        }
        if (parsed)
            action = *parsed;
        else
            f.error("action", "expected a button action: a name such as \"ShowFind\" or a number 0 to 26");
    }
    f.get("kind", kind);
    Vector4 c;
    // Read into a plain vector first, so the colour changes only when the field could be read.
    if (f.get("SelectedColor", c)) SelectedColor = c;
    f.get("SetSelectedOnStart", SetSelectedOnStart);
}

Widget* MenuButton::image() const {
    return gameObject()->GetComponent<Widget>();
}

// Records the scale and colour the object has at this moment as its rest state. Presses and colour
// changes return to these values, so they must be taken before the first click or Update alters
// them.
void MenuButton::Awake() {
    originalScale = gameObject()->transform()->localScale;
    if (Widget* w = image()) NormalColor = w->color;
    // Zero alpha, the default, stands for "not set" and becomes white. A fully transparent
    // selected colour can therefore not be chosen.
    if (SelectedColor.a <= 0) SelectedColor = Colors::white;
    // Beside a button the click comes first among its listeners, before the messages its data sends:
    // a message that hides the button's own panel must not take the press and the selection away.
    if (Button* b = gameObject()->GetComponent<Button>()) {
        // A copy of an object brings the original's listener along: only this button's own stays.
        std::erase_if(b->onClick, [](const std::function<void()>& l) { return l.target<ClickListener>(); });
        b->onClick.insert(b->onClick.begin(), ClickListener{Ref<MenuButton>(this)});
    }
}

// The normal colour goes in first, because the selection overwrites curColor; the other way round
// the button would lose its selected look. The handler publishes its instance in its own Awake, so
// the selection waits for Start.
void MenuButton::Start() {
    curColor = NormalColor;
    if (SetSelectedOnStart) selectThroughHandler();
}

void MenuButton::Update() {
    const float dt = world().time().deltaTime;
    // Covers a share of the remaining distance each frame, so the change is fast at first and then
    // slows: with a frame of 0.02 s the share is 25 * 0.02 = 0.5.
    if (Widget* w = image()) w->color = Colors::Lerp(w->color, curColor, kColorRate * dt);
    Transform* t = gameObject()->transform();
    // Same easing at a lower rate. From a pressed scale of 0.5 toward a rest of 1, frames of 0.02
    // s cover 0.3 of the gap each: 0.65, then 0.755.
    t->localScale = Vec3::Lerp(t->localScale, originalScale, kScaleRate * dt);
}

// The early return keeps an object that has both a button and this component from running its
// action twice for one press.
void MenuButton::OnPointerClick() {
    // A button runs the click itself (Awake); an image alone gets it here.
    if (gameObject()->GetComponent<Button>()) return;
    click();
}

// The action comes last because it may hide or destroy the screen this button is on; nothing here
// touches the button after it.
void MenuButton::click() {
    // The press starts from the rest scale each time: quick clicks never shrink the button further.
    const Vector3 pressed = originalScale - Vector3(kPressShrink);
    // The shrink is subtracted, not multiplied: a rest scale of 2 drops to 1.5, and one of 0.3
    // would drop to -0.2. The floor of 0 keeps a small button from being mirrored by a negative
    // scale.
    gameObject()->transform()->localScale = glm::max(pressed, Vector3(0));
    selectThroughHandler();
    RunAction();
}

// With a handler in the scene, SetButton also turns the group's former button back to normal.
// Without one, this button only takes its own selected colour and the others keep theirs.
void MenuButton::selectThroughHandler() {
    if (MenuButtonHandler* h = MenuButtonHandler::instance.in(world()).get()) {
        h->SetButton(*this);
        return;
    }
    SetButtonSelected();
}

namespace {

// Returns null after logging which action failed, so callers only test the pointer and skip their
// work. The lobby's screens exist only while its scene is loaded, hence the lookup at each click.
LobbyInterface* lobby(World& w, ButtonAction a) {
    LobbyInterface* l = LobbyInterface::instance.in(w).get();
    if (!l)
        w.log().warning(str("MenuButton: ", buttonActionName(a), " needs the lobby, which is not loaded"));
    return l;
}

// Same contract as lobby(): null means the warning has already been written.
ConnectMenu* connection(World& w, ButtonAction a) {
    ConnectMenu* c = ConnectMenu::instance.in(w).get();
    if (!c) w.log().warning(str("MenuButton: ", buttonActionName(a), " needs the connection manager"));
    return c;
}

// Same contract again, for actions that make sense only during a match.
RoomMultiplayerMenu* match(World& w, ButtonAction a) {
    RoomMultiplayerMenu* m = RoomMultiplayerMenu::instance.in(w).get();
    if (!m) w.log().warning(str("MenuButton: ", buttonActionName(a), " needs a match, and none runs"));
    return m;
}

void lobbyScreen(World& w, ButtonAction a, int screen) {
    if (LobbyInterface* l = lobby(w, a)) l->SetScreen(screen);
}

}  // namespace

// A route set for the action wins over the switch below and replaces the built-in call entirely.
void MenuButton::RunAction() {
    World& w = world();
    const ButtonAction a = action;
    // The second test matters because calling an empty std::function throws; such an entry falls
    // through to the switch.
    if (auto it = routes.in(w).find(a); it != routes.in(w).end() && it->second) {
        // Copied: the route may clear itself (its screen goes) while it runs.
        Route route = it->second;
        // The route may destroy this button or erase its own map entry, so neither the button nor
        // the iterator is used after the call.
        route(*this);
        return;
    }
    switch (a) {
        case ButtonAction::GoLoginMain:
        case ButtonAction::ShowRegister:
        case ButtonAction::Login:
        case ButtonAction::Register:
            // These four actions work only through a route, so arriving here means that no screen
            // has set one.
            log().warning(
                str("MenuButton: ", buttonActionName(a), " needs the login screen, which is not loaded"));
            break;
        case ButtonAction::PlayAsGuest:
            // The login screen, when loaded, takes this action over and also switches its panels.
            AccountUtility::GenerateGuest(w);
            break;
        case ButtonAction::JoinRegionUS:
            if (ConnectMenu* c = connection(w, a)) c->JoinRegionUS();
            break;
        case ButtonAction::JoinRegionEU:
            if (ConnectMenu* c = connection(w, a)) c->JoinRegionEU();
            break;
        case ButtonAction::JoinRegionAS:
            if (ConnectMenu* c = connection(w, a)) c->JoinRegionAS();
            break;
        case ButtonAction::ShowLoadout:
            lobbyScreen(w, a, LobbyInterface::kLoadout);
            break;
        case ButtonAction::ShowCreate:
            if (LobbyInterface* l = lobby(w, a)) {
                l->SetScreen(LobbyInterface::kCreate);
                // The preview is refreshed at each opening of the screen, after the switch to it.
                l->UpdateMapPreview();
            }
            break;
        case ButtonAction::ShowFind:
            if (LobbyInterface* l = lobby(w, a)) {
                l->SetScreen(LobbyInterface::kFind);
                // Opening the screen fills the list at once; RefreshServerList feeds it again
                // later without changing screens.
                l->FeedMatchList();
            }
            break;
        case ButtonAction::ShowPlayers:
            lobbyScreen(w, a, LobbyInterface::kPlayers);
            break;
        case ButtonAction::GetTop:
        case ButtonAction::GetWorst:
        case ButtonAction::JoinRoom:
        case ButtonAction::None:
            // Without a route these actions do nothing and log nothing.
            break;
        case ButtonAction::CreateRoom:
            if (ConnectMenu* c = connection(w, a)) c->CreateRoom();
            break;
        case ButtonAction::OpenMenuSettings:
            lobbyScreen(w, a, LobbyInterface::kSettings);
            break;
        case ButtonAction::OpenChangeRegion:
            lobbyScreen(w, a, LobbyInterface::kChangeRegion);
            // Independent of the lobby lookup above: the connection is ended even when no lobby
            // was found. A state other than Disconnected counts, so an attempt still under way is
            // ended too.
            if (w.system<NetworkClient>().state() != ClientState::Disconnected)
                w.system<NetworkClient>().Disconnect();
            break;
        case ButtonAction::IngameResume:
            if (RoomMultiplayerMenu* m = match(w, a)) m->SetScreen(-1);
            break;
        case ButtonAction::IngameChangeTeam:
            if (RoomMultiplayerMenu* m = match(w, a)) {
                std::string mine;
                w.system<NetworkClient>().localPlayer().get(MatchKeys::TeamName, mine);
                // A player on team 1 goes to team 2; any other value, such as no published team,
                // goes to team 1. With teams "A" and "B", "A" gives "B", while "B" or an empty
                // name gives "A".
                m->SwapTeams(mine == m->team_1.teamName ? m->team_2.teamName : m->team_1.teamName);
            }
            break;
        case ButtonAction::IngameSettings:
            if (RoomMultiplayerMenu* m = match(w, a)) m->SetScreen(2);
            break;
        case ButtonAction::IngameDisconnect:
            // The way out takes over a second, so it runs on the match manager or the handler and
            // does not depend on this button living on.
            MenuButtonHandler::StartLeaving(w);
            break;
        case ButtonAction::JoinTeam:
            if (RoomMultiplayerMenu* m = match(w, a)) {
                const TeamPicker* picker = gameObject()->GetComponent<TeamPicker>();
                if (!picker)
                    log().warning(str("MenuButton on \"", gameObject()->name,
                                      "\": JoinTeam without a TeamPicker joins team 1"));
                // The manager refuses with "Exit your Vehicle first!" while the player drives. The match
                // screen's choice also gives the death match's one Join button whichever team is open.
                const int team = picker ? picker->TeamID : 0;
                // The match was already required above, so the match screen is used only while a
                // match manager exists. Team numbers start at 0, which is why a missing picker
                // means team 1.
                if (IngameInterface* screen = IngameInterface::instance.in(w).get())
                    screen->JoinTeam(team);
                else
                    m->JoinTeam(team);
            }
            break;
        case ButtonAction::HowToPlay:
            lobbyScreen(w, a, LobbyInterface::kHowToPlay);
            break;
        case ButtonAction::Credits:
            lobbyScreen(w, a, LobbyInterface::kCredits);
            break;
        case ButtonAction::RefreshServerList:
            if (LobbyInterface* l = lobby(w, a)) l->FeedMatchList();
            break;
    }
}

}  // namespace sk
