// The match screen: the screen switch, the scoreboard refill, the result line and the controls' calls.
#include "game/match/IngameInterface.h"

#include <charconv>
#include <optional>

#include "game/accounts/GameResources.h"
#include "game/match/GameModes.h"
#include "game/match/InGameWinScreen.h"
#include "game/match/MatchKeys.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "game/match/ScoreBoard.h"
#include "game/match/ScorePlayerSlot.h"
#include "game/ui/MenuButtonHandler.h"
#include "game/ui/SettingsPanel.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/gui/Display.h"
#include "platform/input/Input.h"
#include "platform/net/NetworkClient.h"

namespace sk {

namespace {

// Most characters of the result line (a leader's name and " won!").
constexpr size_t kResultChars = 64;

void setActive(const Ref<GameObject>& o, bool on) {
    if (GameObject* object = o.get(); object && object->activeSelf() != on) object->SetActive(on);
}

void lockCursor(World& world, bool locked) {
    Display& display = world.system<Display>();
    display.setCursorLock(locked ? CursorLockMode::Locked : CursorLockMode::None);
    // The resources apply their flag whenever it changes; kept in step so they never undo this.
    if (GameResources* resources = GameResources::instance.in(world).get()) resources->CursorLocked = locked;
}

// What the screens change outside the panels: the manager's pause and the cursor.
void applyPlayState(World& world, int screen) {
    RoomMultiplayerMenu* menu = RoomMultiplayerMenu::instance.in(world).get();
    if (menu) menu->curScreen = screen;
    if (screen == IngameInterface::kPlay) {
        if (menu) menu->isPaused = false;
        lockCursor(world, true);
    } else if (screen == IngameInterface::kMenu) {
        if (menu) menu->isPaused = true;
        lockCursor(world, false);
    } else if (screen == IngameInterface::kScoreboard) {
        lockCursor(world, false);
    }
}

// A published property as the board shows it: a text as it stands, a number in decimals; nothing for
// a property that is missing or of another kind.
std::optional<std::string> textOf(const NetPlayer& p, const char* key) {
    auto it = p.customProperties.find(key);
    if (it == p.customProperties.end()) return std::nullopt;
    if (const auto* s = std::get_if<std::string>(&it->second)) return *s;
    return numberAsText(it->second);
}

// The level a text names; 1 (the first rank's icon) for anything that is not a whole number.
int32_t levelOf(const std::string& text) {
    int32_t level = 0;
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, level);
    return error == std::errc{} && at == end ? level : 1;
}

}  // namespace

void IngameInterface::Deserialize(Fields& f) {
    const std::pair<const char*, Ref<GameObject>*> panels[] = {{"Menu", &Menu},
                                                               {"Scores", &Scores},
                                                               {"ScoresDM", &ScoresDM},
                                                               {"Settings", &Settings},
                                                               {"WinScreen", &WinScreen},
                                                               {"TimeAndScoresTDM", &TimeAndScoresTDM},
                                                               {"TimeAndScoresDM", &TimeAndScoresDM}};
    for (auto [key, ref] : panels)
        f.getRef(key, *ref);
    f.getComponentRef("ScoreBoard", ScoreBoard);
    f.getComponentRef("DMBoard", DMBoard);
    const std::pair<const char*, Ref<Text>*> texts[] = {
        {"Time", &Time},      {"TeamAScore", &TeamAScore},           {"TeamBScore", &TeamBScore},
        {"TimeDM", &TimeDM},  {"BestPlayerScore", &BestPlayerScore}, {"QualityLevel", &QualityLevel},
        {"WinText", &WinText}};
    for (auto [key, ref] : texts)
        f.getComponentRef(key, *ref);
    f.getComponentRef("Sensitivity", Sensitivity);
    f.getComponentRef("TeamResult", TeamResult);
    readClip(f, "WinSound", WinSound);
    readClip(f, "LoseSound", LoseSound);
    readClip(f, "DrawSound", DrawSound);
}

void IngameInterface::Awake() {
    instance.in(world()) = Ref<IngameInterface>(this);
    log().info("Initialized");
    onMessage("SetScreen", &IngameInterface::SetScreen);
    onMessage("FeedScoreboard", &IngameInterface::FeedScoreboard);
    onMessage("Resume", &IngameInterface::Resume);
    onMessage("JoinTeam", &IngameInterface::JoinTeam);
    onMessage("SwapTeam", &IngameInterface::SwapTeam);
    onMessage("LeaveMatch", &IngameInterface::LeaveMatch);
    // The settings panel is the shared settings screen (its own template): its widgets are these.
    if (GameObject* panel = Settings.get())
        if (auto* screen = panel->GetComponentInChildren<SettingsPanel>(true)) {
            if (!QualityLevel) QualityLevel = screen->QualityLevel;
            if (!Sensitivity) Sensitivity = screen->Sensitivity;
        }
    // Names and counts come from other players: drawn as they are, never as markup.
    for (Text* t : {WinText.get(), BestPlayerScore.get()})
        if (t) t->richText = false;
}

void IngameInterface::Start() {
    FeedScoreboard();
    SetScreen(kScoreboard);
}

void IngameInterface::OnDestroy() {
    if (instance.in(world()).get() == this) instance.in(world()) = Ref<IngameInterface>();
}

std::string IngameInterface::gameMode() const {
    if (const RoomMultiplayerMenu* menu = RoomMultiplayerMenu::instance.in(world()).get())
        return menu->gameMode;
    std::string mode;
    if (const NetRoom* room = world().system<NetworkClient>().room()) room->get(MatchKeys::GameMode, mode);
    return mode;
}

void IngameInterface::Update() {
    if (!world().system<Input>().keyDown("tab")) return;
    RoomMultiplayerMenu* menu = RoomMultiplayerMenu::instance.in(world()).get();
    if (curScreen == kScoreboard) {
        if (menu) menu->isPaused = false;
        lockCursor(world(), true);
        SetScreen(kPlay);
    } else {
        FeedScoreboard();
        if (menu) menu->isPaused = true;
        SetScreen(kScoreboard);
    }
}

void IngameInterface::SwitchScreen(World& world, int screen) {
    if (IngameInterface* ui = instance.in(world).get())
        ui->SetScreen(screen);
    else
        applyPlayState(world, screen);
}

void IngameInterface::SetScreen(int screen) {
    curScreen = screen;
    const std::string mode = gameMode();
    const bool tdm = mode == GameModes::TDM, dm = mode == GameModes::DM, modes = tdm || dm;
    auto modePanelsOff = [&] {
        if (!modes) return;
        for (const Ref<GameObject>* o : {&Scores, &ScoresDM, &TimeAndScoresTDM, &TimeAndScoresDM})
            setActive(*o, false);
    };
    switch (screen) {
        case kPlay:
            setActive(Menu, false);
            if (modes) {
                setActive(Scores, false);
                setActive(ScoresDM, false);
                setActive(TimeAndScoresTDM, tdm);
                setActive(TimeAndScoresDM, dm);
            }
            setActive(Settings, false);
            setActive(WinScreen, false);
            break;
        case kMenu:
        case kSettings:
        case kBlank:
        case kResult:
            setActive(Menu, screen == kMenu);
            setActive(Scores, false);
            modePanelsOff();
            setActive(Settings, screen == kSettings);
            setActive(WinScreen, screen == kResult);
            break;
        case kScoreboard:
            setActive(Menu, true);
            if (modes) {
                setActive(Scores, tdm);
                setActive(ScoresDM, dm);
                setActive(TimeAndScoresTDM, false);
                setActive(TimeAndScoresDM, false);
            } else {
                setActive(Scores, true);
            }
            setActive(Settings, false);
            setActive(WinScreen, false);
            break;
        default:
            break;
    }
    if (screen == kResult) {
        const RoomMultiplayerMenu* menu = RoomMultiplayerMenu::instance.in(world()).get();
        ShowResult(menu ? menu->winText : std::string());
    }
    applyPlayState(world(), screen);
}

void IngameInterface::ShowResult(const std::string& winText) {
    if (Text* line = WinText.get()) {
        line->richText = false;
        line->text = ScorePlayerSlot::shown(winText, kResultChars);
    }
    showResultBlock();
}

void IngameInterface::showResultBlock() {
    InGameWinScreen* block = TeamResult.get();
    if (!block) return;
    const RoomMultiplayerMenu* menu = RoomMultiplayerMenu::instance.in(world()).get();
    NetworkClient& net = world().system<NetworkClient>();
    // Only a judged team round has a block to show; before the verdict and in a death match it stays
    // hidden, and so it does for a spectator, who is in neither column.
    if (!menu || menu->gameMode != GameModes::TDM || menu->winText.empty() || !net.inRoom())
        return block->DisableAll();
    std::string team;
    net.localPlayer().get(MatchKeys::TeamName, team);
    const int playerTeam = team == menu->team_1.teamName ? 1 : team == menu->team_2.teamName ? 2 : 0;
    const auto& v = menu->verdict();
    const int winner = v.team1Score > v.team2Score ? 1 : v.team2Score > v.team1Score ? 2 : 0;
    block->Configure(winner, playerTeam);
}

void IngameInterface::FeedScoreboard() {
    ++feedCount;
    ::sk::ScoreBoard* board = ScoreBoard.get();
    ::sk::ScoreboardDM* dmBoard = DMBoard.get();
    if (board) board->Clear();
    if (dmBoard) dmBoard->Clear();

    const RoomMultiplayerMenu* menu = RoomMultiplayerMenu::instance.in(world()).get();
    const std::string team1 = menu ? menu->team_1.teamName : std::string(TeamNames::Team1);
    const std::string team2 = menu ? menu->team_2.teamName : std::string(TeamNames::Team2);
    const std::string mode = gameMode();
    NetworkClient& net = world().system<NetworkClient>();
    int count1 = 0, count2 = 0;
    if (net.inRoom()) {
        for (const NetPlayer& p : net.playerList()) {
            std::string team;
            if (!p.get(MatchKeys::TeamName, team)) continue;
            count1 += team == team1;
            count2 += team == team2;
            if (team == TeamNames::Spectators) continue;
            const auto level = textOf(p, MatchKeys::Level);
            const auto kills = textOf(p, MatchKeys::Kills);
            const auto deaths = textOf(p, MatchKeys::Deaths);
            const auto ping = textOf(p, MatchKeys::Ping);
            // Someone who has not published everything yet gets his row at a later refill.
            if (!level || !kills || !deaths || !ping) continue;
            if (mode == GameModes::TDM && board)
                board->AddPlayerSlot(team, levelOf(*level), p.nickName, *kills, *deaths, *ping);
            else if (mode == GameModes::DM && dmBoard)
                dmBoard->AddPlayerSlot(team, levelOf(*level), p.nickName, *kills, *deaths, *ping);
        }
    }
    if (board) {
        if (Text* a = board->TeamAName.get()) a->text = str(team1, ": ", count1);
        if (Text* b = board->TeamBName.get()) b->text = str(team2, ": ", count2);
    }
}

void IngameInterface::Resume() {
    SetScreen(kPlay);
}

void IngameInterface::JoinTeam(int teamNumber) {
    RoomMultiplayerMenu* menu = RoomMultiplayerMenu::instance.in(world()).get();
    if (!menu) return;
    // The death match's one Join button takes whichever team the balance rule leaves open: everyone
    // fights everyone, and a click that does nothing would leave the player watching.
    if (menu->gameMode == GameModes::DM) teamNumber = menu->IsDisbalanced(menu->team_1.teamName) ? 1 : 0;
    menu->JoinTeam(teamNumber);
}

void IngameInterface::SwapTeam() {
    if (RoomMultiplayerMenu* menu = RoomMultiplayerMenu::instance.in(world()).get()) menu->SwapToOtherTeam();
}

void IngameInterface::LeaveMatch() {
    // The menu's one way out: out of the vehicle, a second, then out of the room.
    MenuButtonHandler::StartLeaving(world());
}

void IngameInterface::OnPlayerPropertiesChanged(const NetPlayer&, const PropertyTable& changed) {
    if (curScreen == kScoreboard && changed.count(MatchKeys::TeamName)) FeedScoreboard();
}

void IngameInterface::OnPlayerLeftRoom(const NetPlayer&) {
    if (curScreen == kScoreboard) FeedScoreboard();
}

}  // namespace sk
