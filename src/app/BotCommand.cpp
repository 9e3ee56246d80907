// `skirmish bot`: computer players for a running relay. Each bot is a whole client world that goes the
// way a player goes - the login scene as a guest, a region, the lobby, the room (joined or created), the
// map scene and the team choice - over UDP, then plays until the time is up or Ctrl-C, and leaves.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/AccountsOption.h"
#include "app/Commands.h"
#include "app/RelayOption.h"
#include "game/GameComponents.h"
#include "game/accounts/AccountUtility.h"
#include "game/accounts/Authentication.h"
#include "game/bots/BotSquad.h"
#include "game/lobby/ConnectMenu.h"
#include "game/lobby/SceneNames.h"
#include "game/match/GameModes.h"
#include "game/match/MatchKeys.h"
#include "game/match/PlayerTeam.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/net/NetLimits.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/udp/UdpTransport.h"

namespace sk::app {

namespace {

// Runs several headless client worlds on one thread against a relay, in fixed steps paced to real
// time. The parsed options go to one run object, which checks them, builds the worlds and then
// repeats a frame: step each world, move its bot along its stages, pass on new log lines, and
// update the squad once all worlds have stepped. A failure sends a bot back to an earlier stage
// with a wait instead of ending the run. Bots and squad entries share one index, so both are
// filled in the same order. The final summary reads a live room and so comes before leaving.
struct BotOptions {
    std::string relays;
    std::string accounts;
    int count = 6;
    std::string room = "Test";
    bool create = false;
    double minutes = 0;  // 0: until Ctrl-C
    std::string region = "us";
    std::string mode = GameModes::TDM;
    std::string password;
    uint64_t seed = 1;
};

// The handler can interrupt the program at any point, so it does nothing but set this atomic flag.
// The main loop polls it between frames, so a stop takes effect once the current frame is
// finished.
std::atomic<bool> stopBots{false};
extern "C" void onBotStopSignal(int) {
    stopBots.store(true);
}

// Simulated seconds per frame, which is 50 frames a second. frame() also uses it to work out when
// the next frame is due.
constexpr float kDt = 0.02f;
using Clock = std::chrono::steady_clock;

// Drops the fraction and shows negative times as 00:00. Minutes do not roll over into hours:
// 3725.9 seconds becomes 3725 and prints as 62:05.
std::string clockText(double seconds) {
    const int s = static_cast<int>(std::max(0.0, seconds));
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", s / 60, s % 60);
    return text;
}

// The value starts at 0, so a property that get() leaves unwritten counts as 0 in the summary
// table.
int32_t intOf(const NetPlayer& p, const char* key) {
    int32_t v = 0;
    p.get(key, v);
    return v;
}

// One bot: its world and where it is on the way into the match.
struct Bot {
    // The way in runs from Login to Playing in this order. Steps back are Connecting to Login,
    // Joining to Lobby, and Playing to Joining or Login. Leaving and Gone are set by leave()
    // alone, and advance() does nothing in them.
    enum class Stage { Login, Connecting, Lobby, Joining, Map, Playing, Leaving, Gone };
    std::unique_ptr<World> world;
    std::string name;
    Stage stage = Stage::Login;
    double waitUntil = 0;  // world time before which the bot does nothing new
    // Index of the next log entry report() will read, so each line is looked at once as long as
    // the log only grows.
    size_t logSeen = 0;
    bool creator = false;
    int kills = 0, deaths = 0;
    std::string team;

    NetworkClient& net() const { return world->system<NetworkClient>(); }
    // This and match() look up the instance belonging to this bot's own world and may give null,
    // which advance() uses to tell how far the scenes have loaded.
    ConnectMenu* menu() const { return ConnectMenu::instance.in(*world).get(); }
    RoomMultiplayerMenu* match() const { return RoomMultiplayerMenu::instance.in(*world).get(); }
    double now() const { return world->time().time; }
};

class BotRun {
public:
    explicit BotRun(const BotOptions& o) : o_(o) {}

    // Returns 2 for a bad option, 1 when the content does not load, and 0 once the bots have run,
    // even if none of them got into the room. All the checks come before the first world is built.
    int run() {
        auto relays = resolveRelays(o_.relays);
        if (!relays.ok()) {
            std::fprintf(stderr, "%s\n", relays.error().c_str());
            return 2;
        }
        auto accounts = resolveAccounts(o_.accounts);
        if (!accounts.ok()) {
            std::fprintf(stderr, "%s\n", accounts.error().c_str());
            return 2;
        }
        if (o_.region.empty() || o_.region.size() > netlimits::kMaxRegionBytes) {
            std::fprintf(stderr, "--region needs 1 to %zu characters\n", netlimits::kMaxRegionBytes);
            return 2;
        }
        // A name made of blanks alone counts as missing.
        if (o_.room.empty() || trim(o_.room).empty()) {
            std::fprintf(stderr, "--room needs a name\n");
            return 2;
        }
        // One content object is loaded once and shared by all the bots' worlds.
        auto content = std::make_shared<Content>();
        registerGameComponents(content->registry());
        if (Status loaded = content->loadDirectory(Content::defaultDirectory()); !loaded) {
            std::fprintf(stderr, "content could not be loaded:\n%s\n", loaded.error().c_str());
            return 1;
        }
        auto connector = std::make_shared<UdpConnector>(*relays);
        const RelayEndpoint& relay = relays->forRegion(o_.region);
        const std::vector<std::string> names = AccountUtility::GuestNames(*content);

        for (int i = 0; i < o_.count; ++i) {
            Bot b;
            // Each world gets its own seed, repeatable from --seed: with seed 1 the worlds use
            // 1000, 1001 and so on. As there are at most 12 bots, the range for seed 2, from 2000,
            // does not overlap it.
            b.world = std::make_unique<World>(
                World::Options{.name = str("bot", i + 1), .seed = o_.seed * 1000 + i, .content = content});
            // This silences the echo only; report() still reads the log's entries to announce
            // kills.
            b.world->log().setEchoLevel(LogLevel::Off);
            b.net().setConnector(connector);
            // Guests as any player gets them, each with a name of its own so that the lines can be told
            // apart.
            std::string guest =
                names.empty() ? str("Bot ", i + 1) : names[static_cast<size_t>(i) % names.size()];
            // Once the names are used up they repeat with a number. With 5 names, bot index 5
            // takes the first name again and gets 5 / 5 + 1 = 2 as its suffix, and index 10 gets
            // 3.
            if (!names.empty() && static_cast<size_t>(i) >= names.size())
                guest += str(" ", i / names.size() + 1);
            // The list holds just this one name and must be in place before the Login stage
            // generates the guest.
            Authentication::possiblePlayerNames.in(*b.world) = {guest};
            Authentication::configuredAddresses.in(*b.world) = *accounts;
            b.creator = o_.create && i == 0;
            // Enlisting in loop order makes squad_.bot(i) belong to bots_[i], which summary()
            // relies on. The world stays at the same address when the bot moves into the vector,
            // because only its unique_ptr moves.
            squad_.enlist(*b.world, o_.seed * 7919 + i);
            b.world->scenes().loadScene(SceneNames::Login);
            bots_.push_back(std::move(b));
        }
        std::printf("Skirmish bots: %d for room \"%s\" (%s) in region %s via %s%s\n", o_.count,
                    o_.room.c_str(), o_.create ? "create it" : "join it", o_.region.c_str(),
                    relay.text().c_str(),
                    o_.minutes > 0 ? str(", for ", o_.minutes, " minutes").c_str() : ", until Ctrl-C");
        std::fflush(stdout);

        // Installed after the worlds are built, so an interrupt during the setup still has its
        // previous effect and does not wait for the loop.
        struct sigaction sa {};
        sa.sa_handler = onBotStopSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, nullptr);
        sigaction(SIGTERM, &sa, nullptr);

        // Set after the setup, so loading time counts neither towards --minutes nor as a backlog
        // in the frame schedule.
        start_ = Clock::now();
        // Without a time limit the end lies 1e18 seconds away, so only the stop flag ends the
        // loop.
        const double endAt = o_.minutes > 0 ? o_.minutes * 60 : 1e18;
        while (!stopBots.load() && elapsed() < endAt)
            frame(true);
        std::printf("[%s] %s: the bots leave\n", clockText(elapsed()).c_str(),
                    stopBots.load() ? "stopped" : "time is up");
        // Has to run before leave(), since the scores and the player list are read through a bot
        // that is still in the room.
        summary();
        leave();
        return 0;
    }

private:
    double elapsed() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

    // One frame of every bot, paced to the wall clock.
    void frame(bool advanceBots) {
        // Stepping first lets advance() act on the state this frame produced, and reporting last
        // picks up log lines written by either of them.
        for (Bot& b : bots_) {
            b.world->step(kDt);
            if (advanceBots) advance(b);
            report(b);
        }
        squad_.update();
        ++frames_;
        // The due time comes from the start and the frame number, not from the previous wake-up,
        // so late wake-ups do not add up. Frame 150 is due 3 seconds after the start however long
        // the earlier sleeps took.
        const auto due = start_ + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(frames_ * kDt));
        const auto now = Clock::now();
        if (due > now)
            std::this_thread::sleep_until(due);
        else if (now - due > std::chrono::milliseconds(500))
            // Far behind (a slow machine): start the schedule again rather than race to catch up.
            frames_ = static_cast<long>(elapsed() / kDt);
    }

    void say(const std::string& line) {
        std::printf("[%s] %s\n", clockText(elapsed()).c_str(), line.c_str());
        std::fflush(stdout);
    }

    // Accepts the bare name or the name followed by a colon, a space and anything else. "Test"
    // matches "Test" and "Test: TDM" but neither "Testing" nor "Test 2: TDM".
    static bool matches(const std::string& listed, const std::string& wanted) {
        return listed == wanted || listed.rfind(wanted + ": ", 0) == 0;
    }

    // Does at most one stage's work per frame and returns, so waiting means staying in the stage
    // and looking again next frame. Waits are measured in the world's time, not on the wall clock.
    void advance(Bot& b) {
        if (b.now() < b.waitUntil) return;
        World::Scope scope(*b.world);
        ConnectMenu* menu = b.menu();
        switch (b.stage) {
            case Bot::Stage::Login:
                // The login scene was only requested in run(), so its menu may not exist or may
                // not have started yet.
                if (!menu || !menu->started()) return;
                AccountUtility::GenerateGuest(*b.world);
                // Read after the guest is generated. A retry passes through here again, so the
                // name is taken afresh each time.
                b.name = AccountUtility::NetworkName(Authentication::MyAccount.in(*b.world).username);
                menu->JoinRegion(o_.region);
                b.stage = Bot::Stage::Connecting;
                return;
            case Bot::Stage::Connecting:
                // Being in the relay's lobby is not enough: the lobby scene must be active too,
                // because the next stage works through its menu.
                if (b.world->scenes().activeSceneName() == SceneNames::Main && b.net().insideLobby()) {
                    b.stage = Bot::Stage::Lobby;
                } else if (b.net().state() == ClientState::Disconnected) {
                    say(str(b.name, " could not connect: ", menu ? menu->lastFailure() : std::string()));
                    b.stage = Bot::Stage::Login;
                    b.waitUntil = b.now() + 3;
                }
                return;
            case Bot::Stage::Lobby:
                enterRoom(b, *menu);
                return;
            case Bot::Stage::Joining:
                // A match instance in the world is the sign that the map scene has loaded.
                if (b.match()) {
                    b.stage = Bot::Stage::Map;
                    // One after the other, so each choice sees the teams as the previous ones left them.
                    b.waitUntil = b.now() + 0.5 + 0.4 * static_cast<double>(&b - &bots_.front());
                    const NetRoom* room = b.net().room();
                    std::string map;
                    if (room) room->get(MatchKeys::MapName, map);
                    say(str(b.name, " joined room \"", room ? room->name : "?", "\" (",
                            room ? room->playerCount : 0, " in room",
                            b.net().isMasterClient() ? ", master client" : "", ") and loaded ", map));
                } else if (b.net().state() == ClientState::ConnectedToMaster && !b.net().inRoom() &&
                           b.world->scenes().activeSceneName() == SceneNames::Main) {
                    // Refused, or left before the map came: try again shortly.
                    if (!menu->lastFailure().empty()) say(str(b.name, ": ", menu->lastFailure()));
                    // Going back to Lobby looks the room up in the list again, so a room that has
                    // vanished is waited for instead of being asked for again.
                    b.stage = Bot::Stage::Lobby;
                    b.waitUntil = b.now() + 2;
                }
                return;
            case Bot::Stage::Map:
                choose(b);
                return;
            case Bot::Stage::Playing:
                if (!b.net().inRoom()) {
                    say(str(b.name, " is out of the room; going back in"));
                    // A bot that is still connected goes to Joining, not straight to Lobby,
                    // because that stage first waits until the client is back on the master with
                    // the lobby scene active.
                    b.stage = b.net().connected() ? Bot::Stage::Joining : Bot::Stage::Login;
                    b.waitUntil = b.now() + 2;
                }
                return;
            case Bot::Stage::Leaving:
            case Bot::Stage::Gone:
                return;
        }
    }

    void enterRoom(Bot& b, ConnectMenu& menu) {
        const RoomInfo* listed = nullptr;
        // There is no early exit, so when several listed rooms match, the last one is taken.
        for (const RoomInfo& r : menu.allRooms)
            if (matches(r.name, o_.room)) listed = &r;
        // Only the creator gets here, and only until one creation has gone through. After that it
        // waits for the listing like the others, even if the room disappears.
        if (b.creator && !listed && !created_) {
            menu.matchNameField = o_.room;
            menu.passwordField = o_.password;
            menu.gameMode = o_.mode;
            // Gives the index of the first option that is large enough, or the last index when
            // none is, and expects ascending options. For 2, 4, 8 a wish of 6 gives index 2, and
            // so does a wish of 20.
            const auto firstAtLeast = [](const std::vector<int>& options, double want) {
                for (size_t i = 0; i < options.size(); ++i)
                    if (options[i] >= want) return static_cast<int>(i);
                return static_cast<int>(options.size()) - 1;
            };
            menu.maxPlayers = firstAtLeast(menu.maxPlayersOptions, std::max(2, o_.count));
            // With no time limit the menu keeps the round duration it already has.
            if (o_.minutes > 0) menu.roundDuration = firstAtLeast(menu.timeOptions, o_.minutes);
            if (menu.CreateRoom()) {
                created_ = true;
                b.stage = Bot::Stage::Joining;
            } else {
                b.waitUntil = b.now() + 2;
            }
            return;
        }
        if (!listed) return;  // not there yet: the room list updates by itself
        // Joins by the name as listed, which may carry the mode after the colon, not by the name
        // given in --room.
        if (menu.JoinListedRoom(listed->name, o_.password))
            b.stage = Bot::Stage::Joining;
        else
            b.waitUntil = b.now() + 2;
    }

    void choose(Bot& b) {
        RoomMultiplayerMenu* m = b.match();
        // The choice is put off while the match's delayAction is set; the bot stays in Map and
        // tries again next frame.
        if (!m || m->delayAction) return;
        std::string chosen = m->team_1.teamName;
        // Team 1 is the first choice and team 2 takes the surplus. Balance is checked in TDM only,
        // so in the other mode every bot picks team 1.
        if (m->gameMode == GameModes::TDM && m->IsDisbalanced(chosen)) chosen = m->team_2.teamName;
        m->JoinTeam(chosen == m->team_1.teamName ? 0 : 1);
        // No character after JoinTeam means the choice did not take. The bot stays in Map and a
        // second later repeats the whole choice, balance check included.
        if (!m->Player) {
            b.waitUntil = b.now() + 1;
            return;
        }
        b.team = chosen;
        say(str(b.name, " chose ", chosen));
        b.stage = Bot::Stage::Playing;
    }

    // Kills as the killer's own client tells them, deaths without a killer as the victim's own client does.
    void report(Bot& b) {
        const auto& lines = b.world->log().entries();
        // Fewer entries than already read means the log was shortened, so reading starts again
        // from its beginning.
        if (b.logSeen > lines.size()) b.logSeen = 0;
        for (; b.logSeen < lines.size(); ++b.logSeen) {
            const std::string& text = lines[b.logSeen].text;
            if (text.rfind("PlayerDamage: ", 0) != 0) continue;
            const bool kill = text.find("' killed '") != std::string::npos;
            if (kill || text.find("died by his own hand") != std::string::npos) {
                if (kill) ++kills_;
                // Cuts off the 14 characters of the "PlayerDamage: " prefix tested above.
                say(text.substr(14));
            }
        }
    }

    void summary() {
        const Bot* seen = nullptr;
        // One bot in the room is enough, as its client holds the scores and the full player list.
        // The first one found is used.
        for (const Bot& b : bots_)
            if (b.net().inRoom()) {
                seen = &b;
                break;
            }
        std::printf("\nSummary - room \"%s\", %d bots, %s played, %d kills announced\n", o_.room.c_str(),
                    o_.count, clockText(elapsed()).c_str(), kills_);
        if (!seen) {
            std::printf("  no bot is in the room\n\n");
            std::fflush(stdout);
            return;
        }
        const NetRoom* room = seen->net().room();
        int32_t s1 = 0, s2 = 0;
        room->get(MatchKeys::Team1Score, s1);
        room->get(MatchKeys::Team2Score, s2);
        std::printf("  %-20s %-10s %5s %6s %7s\n", "player", "team", "kills", "deaths", "firing");
        for (const NetPlayer& p : seen->net().playerList()) {
            // Frames on which the bot held fire; players that are not bots of this run show none.
            std::string firing = "-";
            // Players are matched to bots by nickname, and the index found also selects the
            // squad's entry.
            for (size_t i = 0; i < bots_.size(); ++i)
                if (bots_[i].name == p.nickName) firing = std::to_string(squad_.bot(i)->shotsWanted);
            std::printf("  %-20s %-10s %5d %6d %7s\n", p.nickName.c_str(), teamOf(p).c_str(),
                        intOf(p, MatchKeys::Kills), intOf(p, MatchKeys::Deaths), firing.c_str());
        }
        std::printf("  Soldier %d : %d Zombie\n", s1, s2);
        std::printf("  kills by weapon:");
        for (auto& [weapon, n] : squad_.killsByWeapon())
            std::printf(" %s %d", weapon.c_str(), n);
        std::printf("\n\n");
        std::fflush(stdout);
    }

    // Everyone leaves the room, then the relay; a second of frames lets the goodbyes go out.
    void leave() {
        for (Bot& b : bots_) {
            World::Scope scope(*b.world);
            b.stage = Bot::Stage::Leaving;
            // With no input source the bot stops playing before it asks to leave the room.
            b.world->system<Input>().setSource(nullptr);
            if (b.net().inRoom()) b.net().LeaveRoom();
        }
        // Half a second at 0.02 seconds a frame. Passing false keeps the stage logic out, so being
        // out of the room does not start a rejoin.
        for (int f = 0; f < 25; ++f)
            frame(false);
        for (Bot& b : bots_) {
            // Applies to every bot, including those that never reached the room. The five frames
            // that follow give the disconnects a tenth of a second to be sent.
            b.net().Disconnect();
            b.stage = Bot::Stage::Gone;
        }
        for (int f = 0; f < 5; ++f)
            frame(false);
        std::printf("[%s] all bots left\n", clockText(elapsed()).c_str());
        std::fflush(stdout);
    }

    BotOptions o_;
    BotSquad squad_;
    std::vector<Bot> bots_;
    Clock::time_point start_;
    // Position in the pacing schedule, not a count of frames run: frame() moves it forward after a
    // long delay.
    long frames_ = 0;
    // Shared by the whole run and never cleared, so the room is created at most once.
    bool created_ = false;
    int kills_ = 0;
};

}  // namespace

void addBotCommand(CLI::App& app) {
    auto* cmd = app.add_subcommand(
        "bot",
        "Computer players for a running relay: they join (or create) a room, play, and leave on Ctrl-C");
    // Static because the parser keeps references to these fields and fills them after this
    // function has returned. The callback reads the same object without capturing anything.
    static BotOptions o;
    addRelaysOption(*cmd, o.relays);
    addAccountsOption(*cmd, o.accounts);
    // The lower bound also guarantees at least one bot.
    cmd->add_option("--count", o.count, "Bots to start")->check(CLI::Range(1, 12))->capture_default_str();
    cmd->add_option("--room", o.room, "The room's match name (listed as NAME: MODE)")->capture_default_str();
    cmd->add_flag("--create", o.create, "The first bot creates the room when it is not listed");
    cmd->add_option("--minutes", o.minutes, "Minutes to play before leaving (0: until Ctrl-C)")
        ->check(CLI::Range(0.0, 600.0))
        ->capture_default_str();
    cmd->add_option("--region", o.region, "Region to connect to")->capture_default_str();
    cmd->add_option("--mode", o.mode, "Game mode of a created room")
        ->check(CLI::IsMember({std::string(GameModes::TDM), std::string(GameModes::DM)}))
        ->capture_default_str();
    cmd->add_option("--password", o.password,
                    "Password of the room (set when creating it, given when joining)");
    cmd->add_option("--seed", o.seed, "Seed of the bots' choices")->capture_default_str();
    // The callback cannot return a value to the parser, so the run's result is handed over through
    // setExitCode().
    cmd->callback([] {
        BotRun run(o);
        setExitCode(run.run());
    });
}

}  // namespace sk::app
