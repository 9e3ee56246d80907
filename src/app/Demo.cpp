// The demo's match: clients joining one room, bots fighting, the round clock, the summary and the books.
#include "app/Demo.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/DemoAccounts.h"
#include "app/DemoPlayerInput.h"
#include "app/DemoVehicles.h"
#include "game/GameComponents.h"
#include "game/bots/BotSquad.h"
#include "game/match/GameModes.h"
#include "game/match/MatchKeys.h"
#include "game/match/PlayerTeam.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "game/player/KillPlayerIfTouch.h"
#include "game/player/PlayerNetworkController.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/net/LocalNetwork.h"
#include "platform/net/Messages.h"
#include "platform/net/NetworkClient.h"
#include "services/relay/Relay.h"
#include "services/relay/RelayHost.h"
#include "services/relay/RelayRoom.h"

namespace sk::app {

namespace {

constexpr float kDt = 0.02f;
constexpr const char* kRegion = "eu";
constexpr const char* kVersion = "1";
constexpr const char* kRoomName = "Demo match: TDM";

// The map is loaded only after the joined-room event, never between "in the room" and it: a pause set
// by the event after the map's manager resumed delivery would never be lifted.
struct HoldMessagesOnJoin : Component, INetworkCallbacks {
    SK_COMPONENT(HoldMessagesOnJoin)
    bool joined = false;
    void OnJoinedRoom() override {
        world().system<NetworkClient>().isMessageQueueRunning = false;
        joined = true;
    }
    void OnLeftRoom() override { joined = false; }
};

// One client of the demo: its world and where it is on the way into the match.
struct DemoClient {
    enum class Stage { Connecting, InLobby, Joining, InMap, Choosing, Playing };
    std::unique_ptr<World> world;
    std::shared_ptr<DemoPlayerInput> input;
    std::shared_ptr<BotInput> bot;
    std::string name;
    Stage stage = Stage::Connecting;
    Ref<HoldMessagesOnJoin> hold;
    double chooseAt = 0;  // world time of its team choice
    bool announcedSpawn = false;
    // How far its own character walked (on the ground plane) and rose above its spawn height.
    double distance = 0;
    float highest = 0;
    float spawnY = 0;
    Vector3 lastPosition{0, 0, 0};
    Ref<GameObject> tracked;
    size_t logSeen = 0;  // the world's log lines already looked at for deaths
    bool left = false;   // has left the room (the master, when asked to)

    NetworkClient& net() const { return world->system<NetworkClient>(); }
    RoomMultiplayerMenu* menu() const { return RoomMultiplayerMenu::instance.in(*world).get(); }
};

// As the lobby does: the room's messages wait from the moment of joining until the map has loaded, so
// the objects already in the room (cars, pick-ups) are built into the map, not before it.

std::string clock(double seconds) {
    const int s = static_cast<int>(seconds + 0.5);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", s / 60, s % 60);
    return text;
}

int intOf(const NetPlayer& p, const char* key) {
    int32_t v = 0;
    p.get(key, v);
    return v;
}

class Demo {
public:
    Demo(const DemoOptions& o, std::FILE* out, std::FILE* err)
        : o_(o), out_(out), err_(err), network_(o.seed) {
        network_.setConditions(LinkConditions{o.delayMs, o.jitterMs, o.lossPercent});
    }

    DemoResult run() {
        result_.exitCode = play();
        return result_;
    }

private:
    void say(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        std::vfprintf(out_, format, args);
        va_end(args);
    }
    void complain(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        std::fputs(text, err_);
        if (result_.failure.empty()) result_.failure = text;
    }

    int play() {
        auto content = std::make_shared<Content>();
        registerGameComponents(content->registry());
        Status loaded = content->loadDirectory(Content::defaultDirectory());
        if (!loaded) {
            complain("content could not be loaded:\n%s\n", loaded.error().c_str());
            return 1;
        }
        if (!content->hasScene(o_.map)) {
            complain("there is no map \"%s\" in %s\n", o_.map.c_str(),
                     Content::defaultDirectory().string().c_str());
            return 1;
        }
        // Leaving the match goes back to the lobby scene; the demo's lobby is empty.
        if (!content->hasScene("Main")) content->addScene("Main", [](GameObject&) {});

        if (Status up = accounts_.start(); !up) {
            complain("%s\n", up.error().c_str());
            return 1;
        }
        relayLog_.setEchoLevel(LogLevel::Error);
        relay_ = std::make_unique<RelayHost>(network_.server(), RelayConfig{}, relayLog_);
        for (int i = 0; i < o_.players; ++i) {
            DemoClient c;
            c.name = str("Bot", i + 1);
            c.world = std::make_unique<World>(
                World::Options{.name = c.name, .seed = o_.seed * 1000 + i, .content = content});
            c.world->log().setEchoLevel(LogLevel::Error);
            c.input = std::make_shared<DemoPlayerInput>(*c.world, o_.seed * 7919 + i);
            // The fight is played by computer players; each sees only its own world.
            c.bot = squad_.enlist(*c.world, o_.seed * 7919 + i);
            GameObject* lobby = c.world->createObject("Lobby");
            lobby->dontDestroyOnLoad = true;
            c.hold = lobby->AddComponent<HoldMessagesOnJoin>();
            accounts_.signUp(*c.world, c.name);
            c.net().setConnector(network_.connector());
            c.net().setNickName(c.name);
            if (o_.streamRate > 0) c.net().serializationRate = o_.streamRate;
            clients_.push_back(std::move(c));
        }
        say("Skirmish demo: %d players, map %s, %d %s round%s of %d minute%s, seed %llu (headless)\n",
            o_.players, o_.map.c_str(), o_.rounds, GameModes::TDM, o_.rounds == 1 ? "" : "s", o_.minutes,
            o_.minutes == 1 ? "" : "s", static_cast<unsigned long long>(o_.seed));
        if (o_.delayMs > 0 || o_.jitterMs > 0 || o_.lossPercent > 0)
            say("  network: %.0f ms delay, %.0f ms jitter, %.1f %% loss of unreliable traffic\n", o_.delayMs,
                o_.jitterMs, o_.lossPercent);
        if (int failed = signIn()) return failed;
        for (auto& c : clients_)
            c.net().Connect(kRegion, kVersion);

        for (int round = 1; round <= o_.rounds; ++round) {
            // Generous: the round plus the time it takes everybody to get in (or through the restart).
            const int maxFrames = static_cast<int>((o_.minutes * 60 + 60) / kDt);
            const bool over = playUntil(maxFrames, [&] { return roundOver(round); });
            if (watchEnded_) return 0;
            if (!over) {
                complain("round %d did not end in time (stages:", round);
                for (auto& c : clients_)
                    complain(" %s=%d", c.name.c_str(), static_cast<int>(c.stage));
                complain(")\n");
                return 1;
            }
            if (!settle()) return 1;
            if (int failed = endOfRound(round)) return failed;
            if (round == o_.rounds) {
                if (int failed = readServiceBoards()) return failed;
                break;
            }
            // The players wait out the result screen; the restart spawns them into the next round.
            const int restartFrames = static_cast<int>((RoomMultiplayerMenu::kRestartDelay + 20) / kDt);
            const bool next = playUntil(restartFrames, [&] { return restarted(round); });
            if (watchEnded_) return 0;
            if (!next) {
                complain("the restart after round %d did not happen in time\n", round);
                return 1;
            }
            squad_.newRound();
            roundRecorded_ = false;
            roundDeathsLogged_ = 0;
            roundDepartedDeaths_ = 0;
            nextClockReport_ = 0;
            for (auto& c : clients_)
                if (!c.left) c.world->system<Input>().setSource(c.bot);
            say("[%s] round %d begins on every client: %s 0 : 0 %s\n", clock(matchTime()).c_str(), round + 1,
                anchor().menu()->team_1.teamName.c_str(), anchor().menu()->team_2.teamName.c_str());
        }
        return summary();
    }

    // Steps every world until `done` holds; false when it did not within the frames.
    template <class Done>
    bool playUntil(int maxFrames, Done done) {
        for (int frame = 0; frame < maxFrames; ++frame) {
            network_.advance(kDt * 1000.0);
            relay_->update();
            for (auto& c : clients_) {
                c.world->step(kDt);
                advance(c);
            }
            squad_.update();
            carEpisode();
            if (o_.onFrame) {
                std::vector<World*> worlds;
                for (auto& c : clients_)
                    worlds.push_back(c.world.get());
                if (!o_.onFrame(worlds)) {  // the window was closed, or its frames ran out
                    watchEnded_ = true;
                    return true;
                }
            }
            if (o_.masterLeavesAt >= 0 && !result_.masterLeft && !masterIdle_ &&
                matchTime() >= o_.masterLeavesAt - kPutDownBeforeLeaving)
                masterPutsDownHisControls();
            if (o_.masterLeavesAt >= 0 && !result_.masterLeft && matchTime() >= o_.masterLeavesAt)
                masterLeaves();
            reportClock();
            reportTables();
            measureTraffic();
            if (done()) return true;
        }
        return false;
    }

    bool watchEnded_ = false;  // the watching window stopped the demo

    bool restarted(int round) const {
        for (auto& c : clients_) {
            if (c.left) continue;
            RoomMultiplayerMenu* m = c.menu();
            if (!m || m->restartCount < round || !m->Player) return false;
        }
        return true;
    }

    // One round's entry, its self-checks, and the totals it adds to.
    int endOfRound(int round) {
        const DemoClient& a = anchor();
        RoomMultiplayerMenu& m = *a.menu();
        nlohmann::ordered_json results = nlohmann::ordered_json::object();
        std::vector<std::pair<std::string, std::string>> lines;
        std::map<std::string, std::string> resultOfTeam;
        for (auto& c : clients_) {
            if (c.left) continue;
            RoomMultiplayerMenu* cm = c.menu();
            const std::string team = teamOf(c.net().localPlayer());
            results[c.name] = cm->winText;
            lines.emplace_back(c.name, cm->winText);
            // As the account client counts them: a game for a player on a side, won when it scored more.
            if (team == cm->team_1.teamName || team == cm->team_2.teamName) {
                ++played_[c.name];
                const bool first = team == cm->team_1.teamName;
                if (first ? cm->team1Score > cm->team2Score : cm->team2Score > cm->team1Score) ++won_[c.name];
            }
            if (cm->progressPushCount != round || cm->roundEndCount != round) {
                complain("round %d: %s ended %d rounds and pushed its progress %d times\n", round,
                         c.name.c_str(), cm->roundEndCount, cm->progressPushCount);
                return 1;
            }
            // One verdict per room: team mates read the same line.
            auto [it, first] = resultOfTeam.emplace(team, cm->winText);
            if (!first && it->second != cm->winText) {
                complain("round %d: %s reads \"%s\", its team mates \"%s\"\n", round, c.name.c_str(),
                         cm->winText.c_str(), it->second.c_str());
                return 1;
            }
        }
        result_.results.push_back(std::move(lines));
        roundRecorded_ = true;
        result_.roundsPlayed = round;
        int deaths = roundDepartedDeaths_;
        for (const NetPlayer& p : a.net().playerList()) {
            deaths += intOf(p, MatchKeys::Deaths);
            kills_[p.nickName] += intOf(p, MatchKeys::Kills);
            deaths_[p.nickName] += intOf(p, MatchKeys::Deaths);
        }
        team1Total_ += m.team1Score;
        team2Total_ += m.team2Score;
        rounds_.push_back({{"team1Score", m.team1Score}, {"team2Score", m.team2Score}, {"results", results}});
        say("[%s] round %d over on every client: %s %d : %d %s", clock(matchTime()).c_str(), round,
            m.team_1.teamName.c_str(), m.team1Score, m.team2Score, m.team_2.teamName.c_str());
        for (auto& [team, line] : resultOfTeam)
            say("; %s reads \"%s\"", team.c_str(), line.c_str());
        say("\n  round %d: deaths logged %d, in the players' counts %d\n", round, roundDeathsLogged_, deaths);
        if (deaths != roundDeathsLogged_) {
            complain("round %d: the players' deaths do not match the deaths logged\n", round);
            return 1;
        }
        if (Status books = squad_.check(); !books) {
            complain("round %d: the match's books do not add up: %s\n", round, books.error().c_str());
            return 1;
        }
        return 0;
    }

    double now(const DemoClient& c) const { return c.world->time().time; }

    // The client whose clock and lists the demo reports: the first still in the room.
    const DemoClient& anchor() const {
        for (const DemoClient& c : clients_)
            if (!c.left) return c;
        return clients_.front();
    }

    // A few seconds before he leaves, the master stops playing, so that no shot or grenade of his is still
    // on its way when he is gone: a kill nobody is left to credit would not add up in the books.
    static constexpr double kPutDownBeforeLeaving = 3;
    bool masterIdle_ = false;
    void masterPutsDownHisControls() {
        masterIdle_ = true;
        for (DemoClient& c : clients_)
            if (!c.left && c.net().inRoom() && c.net().isMasterClient())
                c.world->system<Input>().setSource(nullptr);
    }

    // The master client leaves the room in the middle of the round; the others play on.
    void masterLeaves() {
        for (DemoClient& c : clients_) {
            if (c.left || !c.net().inRoom() || !c.net().isMasterClient()) continue;
            World::Scope scope(*c.world);
            squad_.depart(*c.world);
            c.world->system<Input>().setSource(nullptr);
            say("[%s] %s, the master client, leaves the room\n", clock(matchTime()).c_str(), c.name.c_str());
            c.left = true;
            // Leaving between a round's end and the restart: that round's counts are in the totals already.
            if (!roundRecorded_) {
                departedKills_ += intOf(c.net().localPlayer(), MatchKeys::Kills);
                departedDeaths_ += intOf(c.net().localPlayer(), MatchKeys::Deaths);
                roundDepartedDeaths_ += intOf(c.net().localPlayer(), MatchKeys::Deaths);
            }
            c.net().LeaveRoom();
            result_.masterLeft = true;
            return;
        }
    }

    void advance(DemoClient& c) {
        NetworkClient& net = c.net();
        if (c.left) {
            reportDeaths(c);
            return;
        }
        if (result_.masterLeft && result_.newMaster.empty() && net.inRoom() && net.isMasterClient()) {
            result_.newMaster = c.name;
            say("[%s] %s is the master client now\n", clock(matchTime()).c_str(), c.name.c_str());
        }
        switch (c.stage) {
            case DemoClient::Stage::Connecting:
                if (net.insideLobby()) c.stage = DemoClient::Stage::InLobby;
                break;
            case DemoClient::Stage::InLobby:
                if (&c == &clients_.front()) {
                    net.CreateRoom(kRoomName, roomOptions());
                    c.stage = DemoClient::Stage::Joining;
                } else {
                    for (auto& r : net.GetRoomList())
                        if (r.name == kRoomName) {
                            net.JoinRoom(kRoomName);
                            c.stage = DemoClient::Stage::Joining;
                        }
                }
                break;
            case DemoClient::Stage::Joining:
                if (net.inRoom() && c.hold && c.hold->joined) {
                    std::string map;
                    net.room()->get(MatchKeys::MapName, map);
                    // As the lobby does: hold delivery while the map loads; the match manager resumes it.
                    net.isMessageQueueRunning = false;
                    c.world->scenes().loadScene(map);
                    c.stage = DemoClient::Stage::InMap;
                    say("[%s] %s joined room \"%s\" (%d in room%s) and loaded %s\n",
                        clock(matchTime()).c_str(), c.name.c_str(), net.room()->name.c_str(),
                        net.room()->playerCount, net.isMasterClient() ? ", master client" : "", map.c_str());
                }
                break;
            case DemoClient::Stage::InMap:
                if (c.menu()) {
                    // One after the other, so each choice sees the teams as the previous ones left them.
                    c.chooseAt = now(c) + 0.5 + 0.6 * (&c - &clients_.front());
                    c.stage = DemoClient::Stage::Choosing;
                }
                break;
            case DemoClient::Stage::Choosing:
                if (now(c) >= c.chooseAt) choose(c);
                break;
            case DemoClient::Stage::Playing:
                break;
        }
        if (c.stage == DemoClient::Stage::Playing && !c.announcedSpawn) {
            RoomMultiplayerMenu* m = c.menu();
            if (m && m->Player) {
                c.announcedSpawn = true;
                const Vector3 p = m->Player->transform()->position();
                say("[%s] %s spawned as %s at (%.1f, %.1f, %.1f)\n", clock(matchTime()).c_str(),
                    c.name.c_str(), m->Player->templateName().c_str(), p.x, p.y, p.z);
            }
        }
        track(c);
        reportDeaths(c);
        if (&c == &clients_[clients_.size() > 1 ? 1 : 0] && !hazardDone_ && matchTime() >= 30)
            scriptedHazard(c);
    }

    // Every death as the victim's own client logged it.
    void reportDeaths(DemoClient& c) {
        const auto& lines = c.world->log().entries();
        if (c.logSeen > lines.size()) c.logSeen = 0;
        for (; c.logSeen < lines.size(); ++c.logSeen) {
            const std::string& text = lines[c.logSeen].text;
            if (text.rfind("PlayerDamage: ", 0) != 0 || text.find("' died") == std::string::npos) continue;
            ++deathsLogged_;
            ++roundDeathsLogged_;
            if (text.find("' died, killed by '") != std::string::npos) {
                const size_t minute = static_cast<size_t>(matchTime() / 60);
                if (result_.killsByMinute.size() <= minute) result_.killsByMinute.resize(minute + 1);
                ++result_.killsByMinute[minute];
            }
            say("[%s] %s\n", clock(matchTime()).c_str(), text.substr(14).c_str());
        }
    }

    // Half a minute in, one player walks into a hazard: a death that credits nobody.
    void scriptedHazard(DemoClient& c) {
        RoomMultiplayerMenu* m = c.menu();
        GameObject* character = m ? m->Player.get() : nullptr;
        // A freshly spawned character is protected; the hazard waits until it is not.
        auto* replication = character ? character->GetComponent<PlayerNetworkController>() : nullptr;
        if (!replication || replication->IsSpawnProtected) return;
        hazardDone_ = true;
        say("[%s] %s walks into a hazard\n", clock(matchTime()).c_str(), c.name.c_str());
        World::Scope scope(*c.world);
        GameObject* hazard = c.world->createObject("Hazard");
        hazard->AddComponent<KillPlayerIfTouch>()->touched(*character);
        c.world->destroy(hazard);
    }

    void track(DemoClient& c) {
        RoomMultiplayerMenu* m = c.menu();
        GameObject* character = m ? m->Player.get() : nullptr;
        if (!character) return;
        const Vector3 p = character->transform()->position();
        if (c.tracked != character) {
            c.tracked = character;
            c.spawnY = p.y;
        } else {
            c.distance += Vec3::Magnitude(Vector3(p.x - c.lastPosition.x, 0, p.z - c.lastPosition.z));
        }
        c.highest = std::max(c.highest, p.y - c.spawnY);
        c.lastPosition = p;
    }

    void choose(DemoClient& c) {
        RoomMultiplayerMenu* m = c.menu();
        if (!m) return;
        // Everyone wants team 1; the balance rule sends the surplus to team 2.
        std::string chosen = m->team_1.teamName;
        std::string note;
        if (m->IsDisbalanced(chosen)) {
            note = str(" (", chosen, " refused: teams uneven)");
            chosen = m->team_2.teamName;
        }
        m->JoinTeam(chosen == m->team_1.teamName ? 0 : 1);
        if (!m->Player) {
            say("[%s] %s could not join a team%s\n", clock(matchTime()).c_str(), c.name.c_str(),
                note.c_str());
            c.chooseAt = now(c) + 1;
            return;
        }
        say("[%s] %s chose %s%s\n", clock(matchTime()).c_str(), c.name.c_str(), chosen.c_str(), note.c_str());
        c.stage = DemoClient::Stage::Playing;
    }

    RoomOptions roomOptions() const {
        RoomOptions r;
        r.maxPlayers = std::max(2, o_.players);
        r.customRoomProperties[MatchKeys::MapName] = o_.map;
        r.customRoomProperties[MatchKeys::RoundDuration] = int32_t(o_.minutes);
        r.customRoomProperties[MatchKeys::GameMode] = std::string(GameModes::TDM);
        r.customRoomProperties[MatchKeys::Password] = std::string();
        r.customRoomProperties[MatchKeys::Version] = int32_t(1);
        for (const char* k : MatchKeys::LobbyKeys)
            r.customRoomPropertiesForLobby.push_back(k);
        return r;
    }

    // Seconds since the master's map started, as its clock runs.
    // On a map with vehicles: a player drives a car, which is then destroyed with him inside.
    void carEpisode() {
        std::vector<DemoVehicles::Player> players;
        for (auto& c : clients_)
            players.push_back({c.world.get(), c.name});
        vehicles_.update(players, matchTime(), clock);
    }

    double matchTime() const {
        const DemoClient& a = anchor();
        RoomMultiplayerMenu* m = a.menu();
        if (!m || !m->hasReferenceTime()) return 0;
        return std::max(0.0, a.net().time() - static_cast<double>(m->referenceTime));
    }

    struct TrafficCount {
        uint64_t toClients = 0, toRelay = 0, streamToClients = 0, streamToRelay = 0;
    };
    TrafficCount trafficNow() const {
        using D = LocalNetwork::Direction;
        const auto update = static_cast<uint8_t>(NetMessage(StreamUpdate{}).index());
        const auto bundle = static_cast<uint8_t>(NetMessage(StreamBundle{}).index());
        return {network_.bytesSent(D::ToClients), network_.bytesSent(D::ToRelay),
                network_.bytesSent(D::ToClients, bundle), network_.bytesSent(D::ToRelay, update)};
    }

    // Samples the network's byte counters at the start and the end of the measured window.
    void measureTraffic() {
        if (o_.trafficSeconds <= 0 || result_.traffic.seconds > 0) return;
        RoomMultiplayerMenu* m = anchor().menu();
        if (!m || m->delayAction || !m->hasReferenceTime()) return;
        const double t = matchTime();
        if (!trafficStarted_) {
            if (t < 1) return;
            trafficStarted_ = true;
            trafficStartAt_ = t;
            trafficStart_ = trafficNow();
            result_.traffic.players = anchor().net().inRoom() ? anchor().net().room()->playerCount : 0;
            return;
        }
        if (t - trafficStartAt_ < o_.trafficSeconds) return;
        const TrafficCount end = trafficNow();
        DemoTraffic& r = result_.traffic;
        r.seconds = t - trafficStartAt_;
        r.toClients = end.toClients - trafficStart_.toClients;
        r.toRelay = end.toRelay - trafficStart_.toRelay;
        r.streamToClients = end.streamToClients - trafficStart_.streamToClients;
        r.streamToRelay = end.streamToRelay - trafficStart_.streamToRelay;
    }

    void reportClock() {
        RoomMultiplayerMenu* m = anchor().menu();
        // The clock counts from the first physics step after the settle wait.
        if (!m || m->delayAction || !m->hasReferenceTime() || (m->currentRoundTime <= 0 && !m->roundEnded))
            return;
        const double t = matchTime();
        if (t + 1e-6 < nextClockReport_) return;
        nextClockReport_ += 10;
        say("[%s] round clock %s   %s %d : %d %s\n", clock(t).c_str(),
            RoomMultiplayerMenu::clockText(m->currentRoundTime).c_str(), m->team_1.teamName.c_str(),
            m->team1Score, m->team2Score, m->team_2.teamName.c_str());
    }

    // What a long match could pile up, every `tablesEvery` seconds of match time.
    void reportTables() {
        if (o_.tablesEvery <= 0 || !anchor().menu() || !anchor().menu()->hasReferenceTime()) return;
        const double t = matchTime();
        if (t + 1e-6 < nextTablesReport_) return;
        nextTablesReport_ = t + o_.tablesEvery;
        size_t objects = 0, buffered = 0, players = 0;
        int32_t highestView = 0;
        if (const RelayRoom* room = relay_->relay().findRoom(Relay::lobbyKey(kRegion, kVersion), kRoomName)) {
            objects = room->objects.size();
            buffered = room->buffered.size();
            players = room->players.size();
            if (!room->objects.empty()) highestView = room->objects.rbegin()->first;
        }
        size_t views = 0, worldObjects = 0;
        std::map<std::string, size_t> byName;
        for (const DemoClient& c : clients_) {
            views += c.net().viewCount();
            worldObjects += c.world->objects().size();
            for (const auto& object : c.world->objects())
                ++byName[object->name];
        }
        // The most numerous objects by name: what grows, when something does.
        std::vector<std::pair<size_t, std::string>> most;
        for (const auto& [name, n] : byName)
            most.emplace_back(n, name);
        std::sort(most.begin(), most.end(), std::greater<>());
        std::string top;
        for (size_t i = 0; i < most.size() && i < 3; ++i)
            top += str(i ? ", " : "", displayText(most[i].second, 32), " ", most[i].first);
        say("[%s] tables: relay objects %zu, buffered calls %zu, highest view id %d, players %zu; client "
            "views "
            "%zu, client objects %zu (most: %s); resident memory %.1f MB\n",
            clock(t).c_str(), objects, buffered, highestView, players, views, worldObjects, top.c_str(),
            residentMb());
    }

    static double residentMb() {
        std::FILE* f = std::fopen("/proc/self/statm", "r");
        if (!f) return 0;
        long pages = 0, resident = 0;
        const int read = std::fscanf(f, "%ld %ld", &pages, &resident);
        std::fclose(f);
        return read == 2 ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6
                         : 0;
    }

    // The round's end ran on every client and every client has shown its result.
    bool roundOver(int round) const {
        for (auto& c : clients_) {
            if (c.left) continue;
            RoomMultiplayerMenu* m = c.menu();
            if (!m || !m->roundEnded || m->roundEndCount < round || m->progressPushCount < round)
                return false;
        }
        return true;
    }

    // Steps every world (answers of the account service arrive between the frames, on the wall clock)
    // until `done` holds; false, with the failure reported, when it did not within the time.
    template <class Done>
    bool waitForService(const char* what, Done done) {
        constexpr auto kLimit = std::chrono::seconds(60);
        const auto until = std::chrono::steady_clock::now() + kLimit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) {
                complain("%s did not finish within %lld s\n", what, static_cast<long long>(kLimit.count()));
                return false;
            }
            network_.advance(kDt * 1000.0);
            relay_->update();
            for (auto& c : clients_) {
                c.world->step(kDt);
                reportDeaths(c);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Every bot registers its account and is logged in before it connects to the relay.
    int signIn() {
        std::string why;
        const bool done = waitForService("the bots' sign-in", [&] {
            bool all = true;
            for (auto& c : clients_) {
                const DemoAccounts::SignIn state = DemoAccounts::signInState(*c.world, &why);
                if (state == DemoAccounts::SignIn::Failed) {
                    why = str(c.name, ": ", why);
                    return true;
                }
                all = all && state == DemoAccounts::SignIn::Done;
            }
            return all;
        });
        if (!done) return 1;
        if (!why.empty()) {
            complain("a bot could not sign in to the account service: %s\n", displayText(why, 200).c_str());
            return 1;
        }
        say("  accounts: %d bots signed in to the account service at %s\n", o_.players,
            accounts_.baseUrl().c_str());
        return 0;
    }

    // After the match: every bot still in the room sends its totals once more (kills that landed after
    // the last round end's push; a push of totals already sent is not sent again), then one client reads
    // the service's boards.
    int readServiceBoards() {
        for (auto& c : clients_)
            if (!c.left) DemoAccounts::pushNow(*c.world);
        if (!waitForService("the last progress pushes", [&] {
                return std::none_of(clients_.begin(), clients_.end(),
                                    [](const DemoClient& c) { return DemoAccounts::pushing(*c.world); });
            }))
            return 1;
        World& reader = *anchor().world;
        std::vector<Account> wlr;
        for (const char* type : {"WLR", "KDR"}) {
            DemoAccounts::askBoard(reader, type);
            if (!waitForService("reading the service's leaderboard",
                                [&] { return DemoAccounts::boardReady(reader, type); }))
                return 1;
            if (std::string(type) == "WLR") wlr = DemoAccounts::board(reader);
        }
        result_.leaderboard = DemoAccounts::board(reader);
        // Players without kills or deaths are not on the kills board; their games still count.
        for (const Account& w : wlr) {
            auto it = std::find_if(result_.leaderboard.begin(), result_.leaderboard.end(),
                                   [&](const Account& a) { return a.username == w.username; });
            if (it == result_.leaderboard.end()) {
                result_.leaderboard.push_back(w);
                result_.leaderboard.back().PositionInRanking = 0;
                continue;
            }
            it->gamesPlayed = w.gamesPlayed;
            it->gamesWon = w.gamesWon;
        }
        return 0;
    }

    // The service's board, and its totals against the match's for every player who stayed to the end.
    int serviceBoard(nlohmann::ordered_json& line) {
        say("  account service leaderboard (KDR, then players without kills or deaths):\n");
        say("  %3s %-10s %5s %6s %5s %6s %4s\n", "#", "player", "kills", "deaths", "level", "games", "won");
        nlohmann::ordered_json rows = nlohmann::ordered_json::array();
        for (const Account& a : result_.leaderboard) {
            const std::string place = a.PositionInRanking > 0 ? str(a.PositionInRanking) : std::string("-");
            say("  %3s %-10s %5d %6d %5d %6d %4d\n", place.c_str(), displayText(a.username, 32).c_str(),
                a.kills, a.deaths, a.level, a.gamesPlayed, a.gamesWon);
            rows.push_back({{"name", a.username},
                            {"kills", a.kills},
                            {"deaths", a.deaths},
                            {"level", a.level},
                            {"gamesPlayed", a.gamesPlayed},
                            {"gamesWon", a.gamesWon}});
        }
        line["leaderboard"] = std::move(rows);
        std::map<std::string, DemoAccounts::Totals> match;
        for (const DemoClient& c : clients_)
            if (!c.left)  // one who left before the end never pushed his last round
                match[c.name] = {kills_[c.name], deaths_[c.name], played_[c.name], won_[c.name]};
        const std::vector<std::string> differ = DemoAccounts::differences(match, result_.leaderboard);
        for (const std::string& d : differ)
            complain("%s\n", d.c_str());
        return static_cast<int>(differ.size());
    }

    int summary() {
        if (o_.tablesEvery > 0) {  // the tables once more at the end
            nextTablesReport_ = 0;
            reportTables();
        }
        const DemoClient& master = anchor();
        RoomMultiplayerMenu& m = *master.menu();
        say("\nSummary - map %s, mode %s, %d players, %d round%s\n", o_.map.c_str(), m.gameMode.c_str(),
            o_.players, o_.rounds, o_.rounds == 1 ? "" : "s");
        for (size_t r = 0; r < rounds_.size(); ++r)
            say("  round %zu: %s %d : %d %s\n", r + 1, m.team_1.teamName.c_str(),
                rounds_[r]["team1Score"].get<int>(), rounds_[r]["team2Score"].get<int>(),
                m.team_2.teamName.c_str());
        say("  %-10s %-8s %5s %6s %8s %7s  %s\n", "player", "team", "kills", "deaths", "walked", "rose",
            "bot");
        nlohmann::ordered_json players = nlohmann::ordered_json::array();
        for (const NetPlayer& p : master.net().playerList()) {
            std::string moves;
            double walked = 0;
            float rose = 0;
            for (auto& c : clients_)
                if (c.name == p.nickName) {
                    walked = c.distance;
                    rose = c.highest;
                    const BotInput* bot = squad_.bot(static_cast<size_t>(&c - &clients_.front()));
                    moves = str("firing ", bot->shotsWanted, "  switches ", bot->switches, "  reloads ",
                                bot->reloads);
                }
            say("  %-10s %-8s %5d %6d %7.1fm %6.2fm  %s\n", p.nickName.c_str(), teamOf(p).c_str(),
                kills_[p.nickName], deaths_[p.nickName], walked, rose, moves.c_str());
            players.push_back({{"name", p.nickName},
                               {"team", teamOf(p)},
                               {"kills", kills_[p.nickName]},
                               {"deaths", deaths_[p.nickName]}});
        }
        const char* result = team1Total_ > team2Total_   ? "Soldier win"
                             : team2Total_ > team1Total_ ? "Zombie win"
                                                         : "draw";
        say("  %s %d : %d %s%s (%s)\n\n", m.team_1.teamName.c_str(), team1Total_, team2Total_,
            m.team_2.teamName.c_str(), o_.rounds > 1 ? " over all rounds" : "", result);
        nlohmann::ordered_json line{{"map", o_.map},
                                    {"mode", m.gameMode},
                                    {"players", players},
                                    {"team1Score", team1Total_},
                                    {"team2Score", team2Total_},
                                    {"killsByWeapon", squad_.killsByWeapon()},
                                    {"deathsWithoutKiller", squad_.deathsWithoutKillerTotal()},
                                    {"rounds", rounds_}};
        say("  kills by weapon:");
        for (auto& [weapon, n] : squad_.killsByWeapon())
            say(" %s %d", weapon.c_str(), n);
        say("; deaths without a killer: %d\n", squad_.deathsWithoutKillerTotal());
        const int differ = serviceBoard(line);
        say("%s\n", line.dump().c_str());
        say("  kills by minute:");
        for (int n : result_.killsByMinute)
            say(" %d", n);
        say("\n");
        std::fflush(out_);
        int deaths = departedDeaths_, kills = departedKills_;
        for (auto& [name, n] : deaths_)
            deaths += n;
        for (auto& [name, n] : kills_)
            kills += n;
        result_.kills = kills;
        result_.deaths = deaths;
        say("deaths logged: %d, in the summary: %d\n", deathsLogged_, deaths);
        if (deaths != deathsLogged_) {
            complain("the summary's deaths do not match the deaths logged\n");
            return 1;
        }
        say("account service totals: %s\n", differ ? "differ from the match's" : "equal the match's");
        return differ ? 1 : 0;
    }

    // Play on after the round ends, a second at least and until the last kills' calls and properties
    // have reached every client (bounded: a book that never adds up is reported by the summary).
    bool settle() {
        // The players put their controls down: only shots already in flight can still land.
        for (auto& c : clients_)
            c.world->system<Input>().setSource(nullptr);
        const int least = static_cast<int>(1.0f / kDt), most = static_cast<int>(15.0f / kDt);
        for (int frame = 0; frame < most && (frame < least || !squad_.check()); ++frame) {
            network_.advance(kDt * 1000.0);
            relay_->update();
            for (auto& c : clients_) {
                c.world->step(kDt);
                reportDeaths(c);
            }
            squad_.update();
        }
        return true;
    }

    DemoOptions o_;
    DemoAccounts accounts_;  // before the worlds: it outlives their account clients
    std::FILE* out_;
    std::FILE* err_;
    DemoResult result_;
    int departedKills_ = 0, departedDeaths_ = 0;
    BotSquad squad_;
    DemoVehicles vehicles_;
    LocalNetwork network_;
    Log relayLog_{"relay"};
    std::unique_ptr<RelayHost> relay_;
    std::vector<DemoClient> clients_;
    double nextClockReport_ = 0;
    double nextTablesReport_ = 0;
    bool trafficStarted_ = false;
    double trafficStartAt_ = 0;
    TrafficCount trafficStart_;
    int deathsLogged_ = 0;
    int roundDeathsLogged_ = 0, roundDepartedDeaths_ = 0;
    bool roundRecorded_ = false;  // the running round's end is in the totals (until the restart)
    bool hazardDone_ = false;
    // Totals over the rounds played, and each round's entry of the JSON line.
    std::map<std::string, int> kills_, deaths_;
    std::map<std::string, int> played_, won_;  // games as the account client counts them
    int team1Total_ = 0, team2Total_ = 0;
    nlohmann::ordered_json rounds_ = nlohmann::ordered_json::array();
};
}  // namespace

DemoResult runDemo(const DemoOptions& options, std::FILE* out, std::FILE* err) {
    Demo demo(options, out, err);
    return demo.run();
}

}  // namespace sk::app
