// The match manager: set-up at scene start, the round clock, leader and scores, spawning and team choice.
#include "game/match/RoomMultiplayerMenu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/accounts/Authentication.h"
#include "game/accounts/StoredKeys.h"
#include "game/lobby/SceneNames.h"
#include "game/match/GameModes.h"
#include "game/match/IngameInterface.h"
#include "game/match/MatchKeys.h"
#include "game/match/ScorePlayerSlot.h"
#include "game/ui/Feedback.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/gui/Display.h"
#include "platform/gui/Text.h"
#include "platform/input/Input.h"
#include "platform/net/NetworkClient.h"
#include "platform/store/PlayerPrefs.h"

namespace sk {

void RoomMultiplayerMenu::Deserialize(Fields& f) {
    f.get("playerPrefab", playerPrefab);
    f.get("playerPrefabTwo", playerPrefabTwo);
    // Scene objects outside this object's tree are named by their scene path and found at creation.
    f.get("roomCamera", roomCameraPath_);
    Fields t1 = f.child("team_1");
    t1.get("spawnPoints", team1SpawnPaths_);
    Fields t2 = f.child("team_2");
    t2.get("spawnPoints", team2SpawnPaths_);
    f.get("guiEnabled", guiEnabled);
    f.get("updateRate", updateRate);
    f.get("AllowVehicleStealing", AllowVehicleStealing);
    readClip(f, "WinSound", WinSound);
    readClip(f, "LoseSound", LoseSound);
    resolutionIndexGiven_ = f.has("resolutionIndex");
    f.get("resolutionIndex", resolutionIndex);
    readSkin(f, "guiSkin", guiSkin);
    std::vector<std::string> vehicles;
    f.get("ActiveVehicles", vehicles);
    for (auto& v : vehicles)
        ActiveVehicles.push_back(VehicleKind{v, nullptr});
    if (updateRate <= 0) f.error("updateRate", "must be more than 0 seconds");
}

NetworkClient& RoomMultiplayerMenu::net() const {
    return world().system<NetworkClient>();
}

void RoomMultiplayerMenu::writePlayer(const char* key, NetValue value) {
    if (net().inRoom()) net().SetPlayerProperties({{key, std::move(value)}});
}

void RoomMultiplayerMenu::Awake() {
    // This world's slot, whichever world happens to be current (a scene built by a test, say).
    instance.in(world()) = Ref<RoomMultiplayerMenu>(this);
    net().isMessageQueueRunning = true;
    onMessage("SpawnPlayer", &RoomMultiplayerMenu::SpawnPlayer);

    isPaused = true;
    enableHelper = world().findWithTag("EnableHelper");
    if (!roomCameraPath_.empty()) {
        roomCamera = world().find(roomCameraPath_);
        if (!roomCamera)
            log().error(str("RoomMultiplayerMenu: no room camera \"", roomCameraPath_, "\" in the scene"));
    }
    auto resolve = [this](const std::vector<std::string>& paths, AllTeams& team) {
        if (paths.empty()) return;  // a scene built in code sets the points itself
        team.spawnPoints.clear();
        for (auto& p : paths) {
            if (GameObject* o = world().find(p))
                team.spawnPoints.emplace_back(o->transform());
            else
                log().error(str("RoomMultiplayerMenu: no spawn point \"", p, "\" in the scene"));
        }
    };
    resolve(team1SpawnPaths_, team_1);
    resolve(team2SpawnPaths_, team_2);

    team_1.teamName = TeamNames::Team1;
    team_2.teamName = TeamNames::Team2;
    team_1_Color = TeamColors::Team1;
    team_2_Color = TeamColors::Team2;

    if (const NetRoom* room = net().room()) {
        roundDuration = readRoundDuration(*room);
        room->get(MatchKeys::GameMode, gameMode);
    } else {
        log().warning("RoomMultiplayerMenu: the map scene started outside of a room");
    }

    writePlayer(MatchKeys::TeamName, std::string(TeamNames::Spectators));
    writePlayer(MatchKeys::Kills, int32_t(0));
    writePlayer(MatchKeys::Deaths, int32_t(0));

    // A round already running (a master that took over from a creator who left) is read, not restarted;
    // a room without a clock waits for the master to start one (see followReferenceTime).
    followReferenceTime();

    allSpawnPoints.clear();
    allSpawnPoints.insert(allSpawnPoints.end(), team_1.spawnPoints.begin(), team_1.spawnPoints.end());
    allSpawnPoints.insert(allSpawnPoints.end(), team_2.spawnPoints.begin(), team_2.spawnPoints.end());

    startSequence(SettleWait(), "RoomMultiplayerMenu.settle");
}

Sequence RoomMultiplayerMenu::SettleWait() {
    delayAction = true;
    co_await seconds(0.3);
    delayAction = false;
}

int RoomMultiplayerMenu::readRoundDuration(const NetRoom& room) {
    int32_t minutes = 0;
    const bool readable = room.get(MatchKeys::RoundDuration, minutes);
    const int32_t clamped = std::clamp(minutes, kMinRoundMinutes, kMaxRoundMinutes);
    if (!readable)
        log().warning(str("RoomMultiplayerMenu: the room has no readable \"", MatchKeys::RoundDuration,
                          "\"; the round lasts ", kMaxRoundMinutes, " minutes"));
    else if (clamped != minutes)
        log().warning(str("RoomMultiplayerMenu: \"", MatchKeys::RoundDuration, "\" of ", minutes,
                          " minutes is outside ", kMinRoundMinutes, "..", kMaxRoundMinutes,
                          "; the round lasts ", clamped, " minutes"));
    return readable ? clamped : kMaxRoundMinutes;
}

void RoomMultiplayerMenu::followReferenceTime() {
    const NetRoom* room = net().room();
    if (!room) return;
    auto it = room->customProperties.find(MatchKeys::RefTime);
    if (it != room->customProperties.end()) {
        float refTime = 0;
        if (netValueAs(it->second, refTime) && std::isfinite(refTime)) {
            referenceTime = refTime;
            haveReferenceTime_ = true;
            scores_.setRound(it->second);
        } else if (!badReferenceTimeLogged_) {
            badReferenceTimeLogged_ = true;
            log().error(str("RoomMultiplayerMenu: the room's \"", MatchKeys::RefTime,
                            "\" is not a finite float; the round clock keeps its last value"));
        }
        return;
    }
    if (net().isMasterClient() && !roundClockAsked_) startRoundClock();
}

void RoomMultiplayerMenu::startRoundClock() {
    roundClockAsked_ = true;
    referenceTime = static_cast<float>(net().time());
    haveReferenceTime_ = true;
    // One write that only lands while the room still has no clock: a running round (and its scores)
    // that this client has not heard of yet is never reset by it.
    const PropertyTable expected{{MatchKeys::RefTime, NetValue{}}};
    net().SetRoomProperties({{MatchKeys::RefTime, referenceTime},
                             {MatchKeys::Team1Score, int32_t(0)},
                             {MatchKeys::Team2Score, int32_t(0)}},
                            &expected);
    log().info("RoomMultiplayerMenu: the room had no round clock; this client started it");
}

void RoomMultiplayerMenu::Start() {
    PlayerPrefs& prefs = world().system<PlayerPrefs>();
    if (prefs.hasKey(StoredKeys::Sens)) sens.in(world()) = prefs.getFloat(StoredKeys::Sens);
    // The match screen opens on the scoreboard with the team choice.
    // (The match screen fills the team headers, with the team sizes, at its own start.)
    if (gameMode == GameModes::TDM || gameMode == GameModes::DM) SetScreen(1);
    const Display& display = world().system<Display>();
    resolutions = display.resolutions();
    QualityNames = display.qualityNames();
    if (!resolutions.empty() && !resolutionIndexGiven_)
        resolutionIndex = (static_cast<int>(resolutions.size()) - 1) / 2;
    if (const NetRoom* room = net().room()) servnamefix = roomTitle(room->name);
}

void RoomMultiplayerMenu::OnDestroy() {
    if (instance.in(world()).get() == this) instance.in(world()) = Ref<RoomMultiplayerMenu>();
}

void RoomMultiplayerMenu::Update() {
    if (world().system<Input>().keyDown("p")) {
        Display& display = world().system<Display>();
        display.setFullScreen(!display.fullScreen());
        // The toggle shows from the next frame; read now, the flag still holds the mode we leave.
        if (!display.fullScreen() && !display.resolutions().empty()) {
            const auto& list = display.resolutions();
            const Resolution& r =
                list[static_cast<size_t>(std::clamp(resolutionIndex, 0, int(list.size()) - 1))];
            display.setResolution(r.width, r.height, true);
        }
    }

    if (GameObject* helper = enableHelper.get(); helper && helper->activeSelf() == isPaused)
        helper->SetActive(!isPaused);

    // "Ping" every updateRate seconds; after a stall the schedule restarts instead of catching up.
    const double now = time().time;
    if (now - nextUpdateTime > updateRate) nextUpdateTime = static_cast<float>(now - time().deltaTime);
    while (nextUpdateTime < now) {
        writePlayer(MatchKeys::Ping, int32_t(net().GetPing()));
        nextUpdateTime += updateRate;
    }
}

void RoomMultiplayerMenu::OnGUI() {
    teamClockText = clockText(currentRoundTime);
    dmClockText = teamClockText;
    team1ScoreText = str(team_1.teamName, ": ", team1Score);
    team2ScoreText = str(team_2.teamName, ": ", team2Score);
    // The widgets are recorded after every OnGUI of the pass, so they show this frame's values.
    if (IngameInterface* ui = IngameInterface::instance.in(world()).get()) {
        const std::pair<Text*, const std::string*> texts[] = {{ui->Time.get(), &teamClockText},
                                                              {ui->TimeDM.get(), &dmClockText},
                                                              {ui->TeamAScore.get(), &team1ScoreText},
                                                              {ui->TeamBScore.get(), &team2ScoreText}};
        for (auto [text, value] : texts)
            if (text) text->text = *value;
        if (Text* leader = ui->BestPlayerScore.get())
            leader->text = ScorePlayerSlot::shown(leaderText, ScorePlayerSlot::kNameChars);
    }
    if (guiEnabled) drawOverlay();
}

std::string RoomMultiplayerMenu::clockText(float remainingSeconds) {
    const double x = std::ceil(static_cast<double>(remainingSeconds));
    const int minutes = static_cast<int>(std::floor(std::fmod(x / 60.0, 60.0)));
    const int secs = static_cast<int>(std::floor(std::fmod(x, 60.0)));
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", minutes, secs);
    return text;
}

void RoomMultiplayerMenu::FixedUpdate() {
    // After the round end the leader stays the verdict's until the restart.
    if (!roundEnded && (isPaused || gameMode == GameModes::DM)) refreshLeader();
    if (gameMode == GameModes::DM) leaderText = leadingPlayer;

    followReferenceTime();
    if (!delayAction && haveReferenceTime_) {
        // In double: server seconds keep their fraction however long the relay has been up.
        const double elapsed = net().time() - static_cast<double>(referenceTime);
        const double remaining = static_cast<double>(roundDuration * 60) - elapsed;
        if (remaining > 0) {
            currentRoundTime = static_cast<float>(remaining);
        } else {
            currentRoundTime = 0;
            if (!roundEnded) roundEnd();
        }
    }

    if (const NetRoom* room = net().room()) {
        int32_t score = 0;
        if (room->get(MatchKeys::Team1Score, score)) team1Score = score;
        if (room->get(MatchKeys::Team2Score, score)) team2Score = score;
        scores_.flush(net());
    }
}

void RoomMultiplayerMenu::SetScreen(int screen) {
    IngameInterface::SwitchScreen(world(), screen);
}

int RoomMultiplayerMenu::SortPlayers(const NetPlayer& a, const NetPlayer& b) {
    int32_t killsA = 0, killsB = 0;
    a.get(MatchKeys::Kills, killsA);
    b.get(MatchKeys::Kills, killsB);
    // Compared, not subtracted: any two int32 counts (INT_MIN included) give the right sign.
    return (killsB > killsA) - (killsB < killsA);
}

bool RoomMultiplayerMenu::IsDisbalanced(const std::string& teamName) const {
    int team1 = 0, team2 = 0;
    for (const NetPlayer& p : net().playerList()) {
        std::string team;
        if (!p.get(MatchKeys::TeamName, team)) continue;
        if (team == team_1.teamName) ++team1;
        if (team == team_2.teamName) ++team2;
    }
    return teamName == team_1.teamName ? team1 > team2 : team2 > team1;
}

void RoomMultiplayerMenu::JoinTeam(int teamNumber) {
    const std::string teamName = teamNumber == 0 ? team_1.teamName : team_2.teamName;
    if (isInVehicle && isInVehicle()) {
        Feedback::ShowPopup(world(), "Exit your Vehicle first!", 1);
        return;
    }
    log().info("Trying to enter team: " + teamName);
    if (IsDisbalanced(teamName)) {
        log().info("Disbalanced!");
        return;
    }
    SpawnPlayer(teamName);
    gameObject()->SendMessage("PlayerJoinedTeam", teamName, SendMessageOptions::DontRequireReceiver);
    if (!Player) SwapTeams(teamName);
}

void RoomMultiplayerMenu::SwapToOtherTeam() {
    std::string team;
    net().localPlayer().get(MatchKeys::TeamName, team);
    SwapTeams(team == team_1.teamName ? team_2.teamName : team_1.teamName);
}

void RoomMultiplayerMenu::SpawnPlayer(const std::string& teamName) {
    SetScreen(-1);
    if (Player) net().Destroy(Player.get());
    if (enableHelper) enableHelper->SetActive(true);
    int level = 1;
    if (accountLevel)
        level = accountLevel();
    else
        level = StoredKeys::readLevel(world().system<PlayerPrefs>());
    if (net().inRoom())
        net().SetPlayerProperties({{MatchKeys::TeamName, teamName}, {MatchKeys::Level, int32_t(level)}});

    if (teamName == team_1.teamName)
        spawnAt(gameMode == GameModes::TDM ? team_1.spawnPoints : allSpawnPoints, playerPrefab);
    else
        spawnAt(team_2.spawnPoints, playerPrefabTwo);

    if (roomCamera) roomCamera->SetActive(false);
    isPaused = false;
}

void RoomMultiplayerMenu::SpawnPlayerTwo(const std::string& teamName) {
    if (Player) net().Destroy(Player.get());
    if (enableHelper) enableHelper->SetActive(true);
    writePlayer(MatchKeys::TeamName, teamName);
    if (teamName == team_2.teamName)
        spawnAt(gameMode == GameModes::TDM ? team_2.spawnPoints : allSpawnPoints, playerPrefabTwo);
    else
        spawnAt(team_1.spawnPoints, playerPrefab);
    if (roomCamera) roomCamera->SetActive(false);
}

void RoomMultiplayerMenu::spawnAt(const std::vector<Ref<Transform>>& points,
                                  const std::string& templateName) {
    if (points.empty()) {
        log().error(
            "RoomMultiplayerMenu: the map has no spawn point for this team; no character was created");
        return;
    }
    Transform* point = points[static_cast<size_t>(random().Range(0, static_cast<int>(points.size())))].get();
    if (!point) {
        log().error("RoomMultiplayerMenu: the chosen spawn point is gone; no character was created");
        return;
    }
    GameObject* character = net().Instantiate(templateName, point->position(), point->rotation(), 0);
    Player = character;
    if (character) character->name = net().nickName();
}

void RoomMultiplayerMenu::SwapTeams(const std::string& teamName) {
    writePlayer(MatchKeys::TeamName, teamName);
    // Without a character in play (a swap while dead) there is nobody to tell; the rest still happens.
    if (GameObject* character = Player.get()) character->SendMessage("SwapTeams");
    gameObject()->SendMessage("PlayerJoinedTeam", teamName, SendMessageOptions::DontRequireReceiver);
    if (IngameInterface* ui = IngameInterface::instance.in(world()).get()) ui->FeedScoreboard();
}

void RoomMultiplayerMenu::RemoveActiveVehicle(const std::string& kindName) {
    std::erase_if(ActiveVehicles, [&](const VehicleKind& v) { return v.name == kindName; });
}

void RoomMultiplayerMenu::LeaveRoom() {
    if (net().connected()) net().LeaveRoom();
}

void RoomMultiplayerMenu::RaiseTeamScore(const std::string& teamName) {
    if (teamName == team_1.teamName)
        scores_.raise(MatchKeys::Team1Score);
    else if (teamName == team_2.teamName)
        scores_.raise(MatchKeys::Team2Score);
    else
        return log().warning(str("RoomMultiplayerMenu: no team score for \"", teamName, "\""));
    scores_.flush(net());
}

Sequence RoomMultiplayerMenu::LoadMap(std::string sceneName) {
    net().isMessageQueueRunning = false;
    fadeDir = 1;
    co_await seconds(1);
    std::shared_ptr<AsyncOperation> op =
        world().scenes().loadSceneAsync(sceneName, SceneManager::kHighLoadingPriority);
    if (!op) co_return;
    // The wait holds a plain pointer: GCC 12 may destroy a lambda inside co_await twice, and a second
    // release of a captured shared_ptr would free the load's record while the scene manager still uses it.
    const AsyncOperation* loading = op.get();
    co_await until([loading] { return loading->isDone; });
}

void RoomMultiplayerMenu::OnLeftRoom() {
    isPaused = false;
    if (roomCamera) roomCamera->SetActive(true);
    // Losing the connection reports leaving the room and then the disconnection: one load is enough.
    if (!loadingMap_) {
        loadingMap_ = true;
        startSequence(LoadMap(SceneNames::Main), "RoomMultiplayerMenu.load");
    }
}

void RoomMultiplayerMenu::OnDisconnected(const std::string& reason) {
    log().info("Disconnected from the networking service: " + reason);
    isPaused = false;
    if (!loadingMap_) {
        loadingMap_ = true;
        startSequence(LoadMap(SceneNames::Main), "RoomMultiplayerMenu.load");
    }
}

void RoomMultiplayerMenu::OnOperationRefused(NetOperation op, NetError code, const std::string& message) {
    if (op != NetOperation::SetProperties || code != NetError::CompareFailed) return;
    if (scores_.refused(message)) return;
    // Someone started the round clock (or the next round) first, or a point came after its round was
    // over; the room's "RefTime" is followed from then on.
    if (message.find(str("\"", MatchKeys::RefTime, "\"")) != std::string::npos)
        log().info("RoomMultiplayerMenu: the room's round clock had moved on; following it");
}

}  // namespace sk
