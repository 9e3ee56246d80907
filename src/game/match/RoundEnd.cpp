// The end of a round and the restart: the result screen, the room's one verdict, the result line and
// sound, the progress push, then ten seconds later the counters cleared, the master's new round clock
// and zero scores, and every character spawned again into its team.
#include <algorithm>
#include <exception>

#include "game/accounts/Authentication.h"
#include "game/match/GameModes.h"
#include "game/match/IngameInterface.h"
#include "game/match/MatchKeys.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "game/match/ScorePlayerSlot.h"
#include "game/player/RagdollController.h"
#include "game/ui/Audio.h"
#include "game/vehicles/VehicleDamage.h"
#include "game/vehicles/VehicleDetector.h"
#include "platform/core/GameObject.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/net/NetworkClient.h"

namespace sk {

namespace {
// Damage that destroys any vehicle.
constexpr float kVehicleCleanUpDamage = 100000;
// Between the old character's removal and the new one.
constexpr double kRespawnPause = 0.2;

NetValue roomValue(const NetRoom& room, const char* key) {
    auto it = room.customProperties.find(key);
    return it == room.customProperties.end() ? NetValue{} : it->second;
}
}  // namespace

bool RoomMultiplayerMenu::guarded(const char* step, const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        log().error(str("RoomMultiplayerMenu: round end: ", step, " failed: ", e.what()));
    } catch (...) {
        log().error(str("RoomMultiplayerMenu: round end: ", step, " failed"));
    }
    return false;
}

void RoomMultiplayerMenu::refreshLeader() {
    allPlayers.clear();
    for (const NetPlayer& p : net().playerList()) {
        std::string team;
        // A player without a team has no share in the round.
        if (p.get(MatchKeys::TeamName, team) && team != TeamNames::Spectators) allPlayers.push_back(p);
    }
    // Most kills first; equal kills by actor number, so every client names the same leader.
    std::sort(allPlayers.begin(), allPlayers.end(), [](const NetPlayer& a, const NetPlayer& b) {
        const int order = SortPlayers(a, b);
        return order != 0 ? order < 0 : a.actorNumber < b.actorNumber;
    });
    leadingPlayer = allPlayers.empty() ? std::string() : allPlayers.front().nickName;
    leadingActor = allPlayers.empty() ? 0 : allPlayers.front().actorNumber;
}

void RoomMultiplayerMenu::roundEnd() {
    // Marked before anything that can fail: whatever happens below, this round ends once.
    roundEnded = true;
    ++roundEndCount;
    verdictWritten_ = false;
    resetWritten_ = false;
    verdict_ = RoundVerdict{};
    endedRound_ = NetValue{};
    if (const NetRoom* room = net().room()) endedRound_ = roomValue(*room, MatchKeys::RefTime);

    guarded("the result screen", [this] {
        // The line waits for the verdict; the last round's must not show meanwhile.
        winText.clear();
        SetScreen(4);
    });
    // The leader as the round left it, in either mode (between menus team mode does not refresh it).
    guarded("the leader", [this] {
        refreshLeader();
        leaderText = leadingPlayer;
    });
    isPaused = false;
    log().info(str("Round over: ", team_1.teamName, " ", team1Score, ", ", team_2.teamName, " ", team2Score,
                   ", leader ", leadingPlayer));
    guarded("the round-end hook", [this] {
        if (onRoundEnd) onRoundEnd(*this);
    });
    if (net().isMasterClient()) guarded("the verdict", [this] { writeVerdict(); });
    startSequence(Restart(), "RoomMultiplayerMenu.restart");
}

void RoomMultiplayerMenu::writeVerdict() {
    verdictWritten_ = true;
    const NetRoom* room = net().room();
    if (!room) return;
    // Only for the round still running in the room, and only while nobody judged it yet (a master that
    // took over may find its predecessor's verdict on the way).
    const PropertyTable expected{{MatchKeys::RefTime, endedRound_},
                                 {MatchKeys::ResultRefTime, roomValue(*room, MatchKeys::ResultRefTime)}};
    net().SetRoomProperties({{MatchKeys::ResultRefTime, endedRound_},
                             {MatchKeys::ResultTeam1Score, int32_t(team1Score)},
                             {MatchKeys::ResultTeam2Score, int32_t(team2Score)},
                             {MatchKeys::ResultLeader, int32_t(leadingActor)},
                             {MatchKeys::ResultLeaderName, leadingPlayer}},
                            &expected);
}

bool RoomMultiplayerMenu::readVerdict() {
    const NetRoom* room = net().room();
    if (!room || std::holds_alternative<std::monostate>(endedRound_)) return false;
    if (!sameValue(roomValue(*room, MatchKeys::ResultRefTime), endedRound_)) return false;
    RoundVerdict v;
    int32_t n = 0;
    if (!room->get(MatchKeys::ResultTeam1Score, n)) return false;
    v.team1Score = n;
    if (!room->get(MatchKeys::ResultTeam2Score, n)) return false;
    v.team2Score = n;
    if (!room->get(MatchKeys::ResultLeader, n)) return false;
    v.leaderActor = n;
    room->get(MatchKeys::ResultLeaderName, v.leaderName);
    v.fromRoom = true;
    verdict_ = v;
    return true;
}

void RoomMultiplayerMenu::showResult() {
    std::string myTeam;
    if (net().inRoom()) net().localPlayer().get(MatchKeys::TeamName, myTeam);
    const bool spectator = myTeam.empty() || myTeam == TeamNames::Spectators;
    const RoundVerdict& v = verdict_;
    bool sound = false;
    bool won = false;
    if (gameMode == GameModes::TDM) {
        leaderText = leadingPlayer;
        const std::string* winner = v.team1Score > v.team2Score   ? &team_1.teamName
                                    : v.team2Score > v.team1Score ? &team_2.teamName
                                                                  : nullptr;
        won = winner && myTeam == *winner;
        winText = !winner ? "Draw!" : won ? "Your Team Won!" : "Your Team Lost";
        sound = winner && !spectator;
    } else if (gameMode == GameModes::DM) {
        leadingPlayer = v.leaderName;
        leadingActor = v.leaderActor;
        leaderText = leadingPlayer;
        winText = v.leaderActor != 0
                      ? ScorePlayerSlot::shown(leadingPlayer, ScorePlayerSlot::kNameChars) + " won!"
                      : "Draw!";
        won = v.leaderActor != 0 && net().inRoom() && net().localPlayer().actorNumber == v.leaderActor;
        sound = v.leaderActor != 0 && !spectator;
    }
    if (IngameInterface* ui = IngameInterface::instance.in(world()).get()) ui->ShowResult(winText);
    if (sound) Audio::PlaySound(world(), won ? WinSound : LoseSound, 1, Vector3{0, 0, 0}, true);
}

Sequence RoomMultiplayerMenu::Restart() {
    const double started = time().time;
    // One verdict per room: the master's, written at its round end; a client that becomes master while
    // it is missing writes it. Without one in time this client judges from its own copies.
    auto verdictWait = until([this, started] {
        if (readVerdict()) return true;
        if (net().isMasterClient() && !verdictWritten_) writeVerdict();
        return time().time - started >= kVerdictWait;
    });
    co_await std::move(verdictWait);
    if (!verdict_.fromRoom) {
        log().warning(
            "RoomMultiplayerMenu: no verdict from the master; the round is judged from this client");
        verdict_ = RoundVerdict{team1Score, team2Score, leadingActor, leadingPlayer, false};
    }
    guarded("the result", [this] { showResult(); });
    ++progressPushCount;
    guarded("the progress push", [this] {
        // Games played and won are counted by the verdict shown, then the account's totals are pushed.
        Authentication::RoundEndedIn(*this);
        if (pushProgress) pushProgress(*this);
    });

    co_await seconds(std::max(0.0, kRestartDelay - (time().time - started)));

    guarded("the vehicle clean-up", [this] { vehicleCleanUp(); });
    writePlayer(MatchKeys::Kills, int32_t(0));
    writePlayer(MatchKeys::Deaths, int32_t(0));
    guarded("the pending respawn", [this] { endPendingRespawn(); });

    // The new round: the master writes it; everyone (the master too) goes on once the room holds it. A
    // client that becomes master while the room still holds the old round writes it instead.
    auto newRound = until([this] {
        const NetRoom* room = net().room();
        if (!room) return true;
        if (!sameValue(roomValue(*room, MatchKeys::RefTime), endedRound_)) return true;
        if (net().isMasterClient() && !resetWritten_) resetRound();
        return false;
    });
    co_await std::move(newRound);
    followReferenceTime();

    if (Player) net().Destroy(Player.get());
    co_await seconds(kRespawnPause);
    std::string team;
    if (net().inRoom()) net().localPlayer().get(MatchKeys::TeamName, team);
    if (!team.empty() && team != TeamNames::Spectators) {
        SpawnPlayer(team);
    } else if (gameMode == GameModes::TDM || gameMode == GameModes::DM) {
        // A spectator goes back to the team choice.
        SetScreen(1);
        isPaused = true;
    }
    roundEnded = false;
    ++restartCount;
}

void RoomMultiplayerMenu::resetRound() {
    resetWritten_ = true;
    referenceTime = static_cast<float>(net().time());
    // One write, so no client ever sees the new clock with the old scores; it lands only on the round
    // that ended, so two masters (one leaving, one taking over) never reset twice.
    const PropertyTable expected{{MatchKeys::RefTime, endedRound_}};
    net().SetRoomProperties({{MatchKeys::RefTime, referenceTime},
                             {MatchKeys::Team1Score, int32_t(0)},
                             {MatchKeys::Team2Score, int32_t(0)}},
                            &expected);
}

void RoomMultiplayerMenu::endPendingRespawn() {
    // A countdown still running would spawn a second character after the restart's own spawn.
    for (RagdollController* corpse : world().findObjectsOfType<RagdollController>())
        if (corpse->gui) corpse->EndRespawn();
}

void RoomMultiplayerMenu::vehicleCleanUp() {
    VehicleDetector* detector = VehicleDetector::instance.in(world()).get();
    GameObject* vehicle = detector ? detector->CurrentVehicle.get() : nullptr;
    if (!vehicle) return;
    // The player gets out first, so the vehicle's destruction takes nobody with it.
    detector->ReleaseCurrentVehicle();
    detector->CurrentVehicle = Ref<GameObject>();
    if (auto* damage = vehicle->GetComponent<VehicleDamage>()) damage->ApplyDamage(kVehicleCleanUpDamage);
    if (!net().isMasterClient()) return;
    for (VehicleDamage* d : world().findObjectsOfType<VehicleDamage>())
        net().Destroy(d->gameObject());
}

}  // namespace sk
