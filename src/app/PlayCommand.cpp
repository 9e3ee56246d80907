// `skirmish play`: one client in a window. It starts as the game starts, at the splash, on the player's
// profile: the consent question, the login screen (or a guest), a region, the lobby, a match. The relay is
// named by --relays, or (--local) embedded with five bots who join the player's match, and an account
// service embedded on this machine unless --accounts names one. --quick skips the screens and joins the
// room straight from the options. --screenshot renders off-screen and writes the last of --frames frames.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/AccountsOption.h"
#include "app/Commands.h"
#include "app/MatchSeat.h"
#include "app/PlayStart.h"
#include "app/WindowClient.h"
#include "game/GameComponents.h"
#include "game/accounts/Authentication.h"
#include "game/bots/BotSquad.h"
#include "game/lobby/ConnectMenu.h"
#include "game/match/GameModes.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Percentile.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/gui/Display.h"
#include "platform/gui/GUI.h"
#include "platform/input/Input.h"
#include "platform/net/LocalNetwork.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/udp/RelayAddresses.h"
#include "platform/net/udp/UdpTransport.h"
#include "platform/render/ImageFile.h"
#include "platform/store/PlayerPrefs.h"
#include "platform/store/ProfileDirectory.h"
#include "platform/web/Application.h"
#include "services/accounts/AccountServer.h"
#include "services/accounts/SqliteAccountStore.h"
#include "services/relay/RelayHost.h"

namespace sk::app {

namespace {

// Runs one player's client from the parsed options to the exit code. run() loads the content,
// checks the options, picks a connector (UDP, or an in-process relay with bots), opens the window
// and builds the player's world. loop() then repeats step, draw and sound until the window closes,
// the game asks to quit or the frames run out. With --quick a MatchSeat takes the world into the
// room; otherwise the game's own screens do. The relay, the player's world and the bots' worlds
// advance one after the other in step().
struct PlayOptions {
    std::string relays;
    std::string region = "eu";
    std::string room = "Skirmish";
    std::string name = "Player";
    std::string accounts;
    std::string map = "Warehouse";
    bool local = false;
    bool quick = false;
    std::string profile;
    int bots = 5;
    int minutes = 10;
    uint64_t seed = 1;
    int width = 1280, height = 720;
    bool fullScreen = false;
    std::string screenshot;
    int frames = 0;  // 0: until the window closes
    bool stats = false;
};

// Seconds per step, so 50 steps a second. Screenshot runs and the last steps after leaving use it;
// a visible window measures its own time.
constexpr float kFixedDt = 0.02f;

// The way into the match, on screen until the player is in it (a person sees more than the sky).
struct SeatStatus : Component {
    SK_COMPONENT(SeatStatus)
    std::string text;
    // The label is placed from the bottom of the display, 40 units up. An empty text, which loop()
    // sets once the player is in the match, draws nothing.
    void OnGUI() override {
        if (text.empty()) return;
        GUI::Label(Rect(20, static_cast<float>(display().height()) - 40, 600, 30), text);
    }
};

// The seat keeps a reference to the world, so the world is declared first and destroyed last. The
// seat stays null until step() lets the bots in.
struct BotSeat {
    std::unique_ptr<World> world;
    std::unique_ptr<MatchSeat> seat;
};

// One run of the command. It owns what the run needs, and run() is meant to be called once, since
// it fills the members that loop() and step() use without checking most of them.
class Play {
public:
    // network_ can take its seed from o_ because o_ is declared first and so is already set.
    explicit Play(PlayOptions o) : o_(std::move(o)), network_(o_.seed) {}

    // Returns the exit code: 2 when an option or the profile directory can't be resolved, 1 when
    // something fails to load, open or start, and otherwise what loop() returns. The checks on
    // options come before the window opens, so a mistyped one shows no window.
    int run() {
        auto content = std::make_shared<Content>();
        registerGameComponents(content->registry());
        if (Status loaded = content->loadDirectory(Content::defaultDirectory()); !loaded) {
            std::fprintf(stderr, "content could not be loaded:\n%s\n", loaded.error().c_str());
            return 1;
        }
        // Checked even when the player ends up joining a room that has another map.
        if (!content->hasScene(o_.map)) {
            std::fprintf(stderr, "there is no map \"%s\"\n", o_.map.c_str());
            return 1;
        }
        // A quick start needs no lobby, so content without a Main scene gets an empty one under
        // that name, and the scene can still be loaded.
        if (o_.quick && !content->hasScene("Main")) content->addScene("Main", [](GameObject&) {});
        auto accounts = resolveAccounts(o_.accounts);
        if (!accounts) {
            std::fprintf(stderr, "skirmish play: %s\n", accounts.error().c_str());
            return 2;
        }
        Result<ProfileLocation> profile = resolveProfileLocation(o_.profile);
        if (!profile) {
            std::fprintf(stderr, "skirmish play: no profile directory: %s (name one with --profile DIR)\n",
                         profile.error().c_str());
            return 2;
        }

        SeatSettings settings;
        settings.region = o_.region;
        settings.room = o_.room;
        settings.map = o_.map;
        settings.minutes = o_.minutes;
        std::shared_ptr<Connector> connector;
        if (o_.local) {
            relayLog_.setEchoLevel(LogLevel::Error);
            // The relay keeps using network_ and relayLog_, which are members and so live as long
            // as it does. The player and all bots share the one connector made here.
            relay_ = std::make_unique<RelayHost>(network_.server(), RelayConfig{}, relayLog_);
            connector = network_.connector();
            settings.listWait = 0;  // the embedded relay has no room yet: the player creates it
        } else {
            RelayAddresses addresses;
            if (!o_.relays.empty()) {
                // An equals sign marks the list form, region=host:port,...; anything else is read
                // as a single host:port. The lambda turns that one endpoint into the same result
                // type, so both forms share the error message below.
                auto parsed = o_.relays.find('=') != std::string::npos ? RelayAddresses::parseList(o_.relays)
                                                                       : [&]() -> Result<RelayAddresses> {
                    auto e = RelayAddresses::parseEndpoint(o_.relays);
                    if (!e) return fail(e.error());
                    return RelayAddresses(*e);
                }();
                if (!parsed) {
                    std::fprintf(stderr, "skirmish play: --relays: %s\n", parsed.error().c_str());
                    return 2;
                }
                addresses = *parsed;
            }
            // Without --relays the addresses keep their default values.
            connector = std::make_shared<UdpConnector>(addresses);
        }

        WindowClient::Options wo;
        wo.window.width = o_.width;
        wo.window.height = o_.height;
        wo.window.fullScreen = o_.fullScreen;
        wo.window.offscreen = !o_.screenshot.empty();
        // A screenshot run is silent as well as off-screen.
        wo.sound = o_.screenshot.empty();
        wo.window.title = str("Skirmish - ", o_.name);
        auto client = WindowClient::open(wo);
        if (!client) {
            std::fprintf(stderr, "skirmish play: %s\n", client.error().c_str());
            return 1;
        }
        client_ = std::move(*client);

        me_ = std::make_unique<World>(World::Options{.name = o_.name, .seed = o_.seed, .content = content});
        me_->log().setEchoLevel(LogLevel::Error);
        // The world gets the size the window really has, which can differ from the size asked for,
        // for example in full screen.
        me_->system<Display>().setResolution(client_->window().width(), client_->window().height(),
                                             o_.fullScreen);
        client_->attach(*me_);
        me_->system<NetworkClient>().setConnector(connector);
        me_->system<NetworkClient>().setNickName(o_.name);
        // The seat is made in both modes because step() uses it to arm the characters. Only
        // --quick starts it; without that its stage stays at Connecting.
        seat_ = std::make_unique<MatchSeat>(*me_, settings);
        if (o_.quick) {
            seat_->start();
            World::Scope scope(*me_);
            GameObject* status = me_->createObject("SeatStatus");
            // The status has to outlive the change to the map's scene, since it also tells the
            // player that the map is loading.
            status->dontDestroyOnLoad = true;
            status_ = status->AddComponent<SeatStatus>();
        } else if (int failed = startAtTheSplash(*profile, *accounts); failed != 0) {
            return failed;
        }
        where_ = o_.local ? "the embedded relay" : (o_.relays.empty() ? "127.0.0.1:7777" : o_.relays);

        if (o_.local) {
            botSettings_ = settings;
            // With --quick the bots look for the room by name and would create it themselves once
            // this wait is over.
            botSettings_.listWait = 30;                // they wait for the player's room
            if (!o_.quick) botSettings_.room.clear();  // the first open match the player makes or finds
            for (int i = 0; i < o_.bots; ++i) {
                BotSeat b;
                const std::string name = str("Bot", i + 1);
                // Each bot gets its own seed from the option, so bots differ from one another but
                // repeat from run to run: seed 1 gives 1000, 1001, 1002 for the worlds and 7919,
                // 7920, 7921 for the squad. The content is shared, not loaded again.
                b.world = std::make_unique<World>(World::Options{
                    .name = name, .seed = o_.seed * 1000 + static_cast<uint64_t>(i), .content = content});
                b.world->log().setEchoLevel(LogLevel::Error);
                squad_.enlist(*b.world, o_.seed * 7919 + static_cast<uint64_t>(i));
                b.world->system<NetworkClient>().setConnector(connector);
                b.world->system<NetworkClient>().setNickName(name);
                bots_.push_back(std::move(b));
            }
        }
        std::printf(
            "Skirmish: %s %s room \"%s\" on %s%s\n", o_.name.c_str(),
            o_.quick ? "joins" : "starts at the splash; the lobby's button joins or creates", o_.room.c_str(),
            o_.local ? "an embedded relay" : (o_.relays.empty() ? "127.0.0.1:7777" : o_.relays.c_str()),
            o_.local ? str(" with ", o_.bots, " bots").c_str() : "");
        std::fflush(stdout);
        return loop();
    }

private:
    // Returns 0 after a normal end and 1 when the quick start fails or the picture can't be
    // written. Those two failures return at once, without the goodbye at the end.
    int loop() {
        const bool timed = o_.frames > 0;
        auto last = std::chrono::steady_clock::now();
        const auto begun = last;
        Stage reported = Stage::Connecting;
        for (int frame = 0; !timed || frame < o_.frames; ++frame) {
            if (!client_->pollEvents()) break;
            float dt = kFixedDt;
            if (o_.screenshot.empty()) {
                // A window runs in real time; a screenshot steps a fixed time so it is repeatable.
                const auto now = std::chrono::steady_clock::now();
                // The limits keep one step sensible: after a stall of two seconds the game moves
                // on by 0.1 s and not by 2, and two frames very close together still give a step
                // above zero.
                dt = std::clamp(std::chrono::duration<float>(now - last).count(), 0.001f, 0.1f);
                last = now;
            }
            step(dt);
            if (!o_.quick) {
                // Through the screens: say where the player is, and end when the game asks to quit.
                const std::string& scene = me_->scenes().activeSceneName();
                if (scene != sceneReported_) {
                    sceneReported_ = scene;
                    std::printf("[%s] scene %s\n", o_.name.c_str(), scene.c_str());
                    std::fflush(stdout);
                }
                if (me_->system<Application>().quitRequested()) break;
            } else if (seat_->stage() != reported || frame == 0) {
                reported = seat_->stage();
                if (SeatStatus* st = status_.get())
                    st->text = reported == Stage::Connecting ? str("Connecting to ", where_, " ...")
                               : reported == Stage::InLobby  ? str("Looking for room \"", o_.room, "\" ...")
                               : reported == Stage::Joining  ? str("Joining room \"", o_.room, "\" ...")
                               : reported == Stage::InMap    ? "Loading the map ..."
                                                             : "";
                std::printf("[%s] %s\n", o_.name.c_str(), stageName(reported));
                std::fflush(stdout);
            }
            if (o_.quick && seat_->stage() == Stage::Failed) {
                std::fprintf(stderr, "skirmish play: %s\n", seat_->failure().c_str());
                return 1;
            }
            // This comes after the step, so it sees the keys of this frame and a player who has
            // just spawned.
            lockCursor();
            const bool last = timed && frame + 1 == o_.frames;
            // The argument is false only for the frame that is about to be captured.
            const FrameTimes t = client_->drawFrame(!(last && !o_.screenshot.empty()));
            // The first second warms the caches and the atlases up.
            if (frame >= 50) {
                scene_.push_back(t.scene);
                gui_.push_back(t.gui);
                present_.push_back(t.present);
            }
            if (last && !o_.screenshot.empty()) {
                if (Status s = writePng(o_.screenshot, client_->capture()); !s) {
                    std::fprintf(stderr, "skirmish play: %s\n", s.error().c_str());
                    return 1;
                }
                std::printf("wrote %s after %d frames\n", o_.screenshot.c_str(), o_.frames);
            }
            client_->playSound(dt);
            if (!o_.screenshot.empty() && !o_.local) {
                // A real relay runs on the wall clock: fixed steps must not outrun it.
                const auto due = begun + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                             std::chrono::duration<double>((frame + 1) * kFixedDt));
                std::this_thread::sleep_until(due);
            }
        }
        if (o_.stats) {
            // Each pair holds the median and the 99th percentile, the second showing the rare slow
            // frames that a median hides.
            auto [sm, s99] = medianAndP99(scene_);
            auto [gm, g99] = medianAndP99(gui_);
            auto [pm, p99] = medianAndP99(present_);
            std::printf(
                "frame times over %zu frames at %dx%d, %zu players, %zu shapes drawn: scene %.2f ms median "
                "(p99 %.2f), GUI %.2f (p99 %.2f), present %.2f (p99 %.2f)\n",
                scene_.size(), client_->window().width(), client_->window().height(), bots_.size() + 1,
                client_->lastScene().shapeCount(), sm, s99, gm, g99, pm, p99);
        }
        // Quitting leaves the room, so the others see the player go at once.
        me_->system<NetworkClient>().Disconnect();
        for (auto& b : bots_)
            b.world->system<NetworkClient>().Disconnect();
        // Disconnecting alone is not enough with the embedded relay, whose network moves only
        // inside step(). These five steps give the messages 0.1 s of game time to get through.
        for (int i = 0; i < 5; ++i)
            step(kFixedDt);
        std::printf("[%s] left\n", o_.name.c_str());
        return 0;
    }

    using Stage = MatchSeat::Stage;

    // Advances everything by dt seconds. The relay goes first, so the worlds that follow can
    // receive in this same step what it has sent on; the squad goes last, when all the bots'
    // worlds have moved.
    void step(float dt) {
        if (relay_) {
            // The network counts in milliseconds: a step of 0.02 s is 20.
            network_.advance(dt * 1000.0);
            relay_->update();
        }
        me_->step(dt);
        // Without --quick the player finds the match through the screens, and the seat must not
        // choose a room or a team for him.
        if (o_.quick) seat_->advance();
        // Called in both modes and on every step, because characters appear at any time in a
        // match. It does nothing outside a room.
        seat_->armCharacters();
        // The bots come in once the player's room exists, so the player is its master client; they
        // connect where the player did.
        const NetworkClient& net = me_->system<NetworkClient>();
        // The comparison relies on the order of the Stage values, where InMap comes after Joining.
        // Without --quick the seat has no stage to go by, so the network client is asked directly.
        const bool roomReady = o_.quick ? seat_->stage() >= Stage::InMap : net.inRoom();
        if (roomReady && !botsStarted_ && !bots_.empty()) {
            // Read only now, since on the way through the screens the player may have chosen a
            // region other than the one in the options.
            botSettings_.region = net.region();
            botSettings_.version = net.appVersion();
            for (size_t i = 0; i < bots_.size(); ++i) {
                SeatSettings mine = botSettings_;
                // The delays are spread so that the bots pick teams in turn and each sees the
                // earlier choices: 1.1 s, 1.7 s, 2.3 s and so on, against 0.5 s for a player
                // seated with --quick.
                mine.chooseDelay = 0.5 + 0.6 * static_cast<double>(i + 1);
                bots_[i].seat = std::make_unique<MatchSeat>(*bots_[i].world, mine);
                bots_[i].seat->start();
            }
            botsStarted_ = true;
        }
        for (auto& b : bots_) {
            // The bots' worlds run from the first frame, before they connect. Their seats do not
            // exist until botsStarted_ is set, hence the test on the next line.
            b.world->step(dt);
            if (botsStarted_) b.seat->advance();
        }
        squad_.update();
    }

    // In the match the mouse turns the character; Escape frees the cursor and a click takes it back.
    void lockCursor() {
        Input& in = me_->system<Input>();
        Display& d = me_->system<Display>();
        const RoomMultiplayerMenu* m = RoomMultiplayerMenu::instance.in(*me_).get();
        // Without a character, as on the menus or while choosing a team, the cursor stays free.
        const bool playing = m && m->Player;
        // The flag lasts over frames, so one press of Escape frees the cursor until the next
        // click. If both come in the same frame the click wins, because it is tested second.
        if (in.keyDown("escape")) released_ = true;
        if (in.mouseButtonDown(0)) released_ = false;
        d.setCursorLock(playing && !released_ ? CursorLockMode::Locked : CursorLockMode::None);
    }

    // The game as it starts: the player's profile, the account service, the splash; the lobby's screens
    // lead on into a match. Not 0: the exit code of a failure, said on stderr.
    int startAtTheSplash(const ProfileLocation& profile, ServiceAddresses accounts) {
        // An address from --accounts takes precedence, and a game on a remote relay does not start
        // a service here.
        if (accounts.accounts.empty() && o_.local) {
            // A local game gets a local account service, its accounts beside the profile.
            std::error_code ec;
            // The error code keeps this call from throwing. If the directory can't be made,
            // opening the database in it fails next and reports the problem.
            std::filesystem::create_directories(profile.directory, ec);
            auto store = accounts::SqliteAccountStore::open(profile.directory / "local-accounts.db");
            if (!store) {
                std::fprintf(stderr, "skirmish play: the local account service: %s\n", store.error().c_str());
                return 1;
            }
            // The server takes over the store and shares its ownership; the server itself is a
            // member, so it keeps running for the whole game.
            accountServer_ = std::make_unique<accounts::AccountServer>(
                std::shared_ptr<accounts::AccountStore>(std::move(*store)));
            accountServer_->log().configure().setEchoLevel(LogLevel::Error);
            if (Status started = accountServer_->start(); !started) {
                std::fprintf(stderr, "skirmish play: the local account service: %s\n",
                             started.error().c_str());
                return 1;
            }
            // The address comes from the running server, so this has to follow start().
            accounts = ServiceAddresses::fromBase(accountServer_->baseUrl());
        }
        // The app:: prefix is needed: inside this class the plain name finds this method and not
        // the free function.
        if (Status started = app::startAtTheSplash(*me_, profile, accounts); !started) {
            std::fprintf(stderr, "skirmish play: %s\n", started.error().c_str());
            return 1;
        }
        return 0;
    }

    // Members are destroyed from the last to the first, and the order below depends on it. The
    // relay goes before the network and the log it uses, the player's world before the window
    // client it is attached to, each seat before its world, and the squad before the bots' worlds.
    PlayOptions o_;
    LocalNetwork network_;
    Log relayLog_{"relay"};
    std::unique_ptr<RelayHost> relay_;
    std::unique_ptr<WindowClient> client_;
    std::unique_ptr<World> me_;
    std::unique_ptr<MatchSeat> seat_;
    std::vector<BotSeat> bots_;
    BotSquad squad_;
    // Set once and never cleared, so the bots are seated a single time even if the player leaves
    // the room and enters another.
    bool botsStarted_ = false;
    // The common settings for the bots. step() adds the region and version the player really used,
    // then gives each bot a copy with its own delay.
    SeatSettings botSettings_;
    std::unique_ptr<accounts::AccountServer> accountServer_;
    // The last scene name printed, so loop() writes a line only when the scene changes.
    std::string sceneReported_;
    // True after Escape, until the next click of the first mouse button.
    bool released_ = false;
    // Times in milliseconds, one entry in each list per measured frame. They are collected even
    // without --stats and grow for as long as the window is open.
    std::vector<double> scene_, gui_, present_;
    // A weak kind of link: the object belongs to the world, so loop() tests it before use. It
    // stays empty without --quick.
    Ref<SeatStatus> status_;
    // Only used in the text shown while connecting.
    std::string where_;
};

}  // namespace

void addPlayCommand(CLI::App& app) {
    auto* cmd =
        app.add_subcommand("play", "Play in a window: join a room on a relay, or --local against bots");
    // Static because the parser fills it and the callback reads it after this function has
    // returned.
    static PlayOptions o;
    cmd->add_option("--relays", o.relays,
                    "Relay to play on: host:port, or region=host:port,... (default 127.0.0.1:7777)");
    cmd->add_option("--region", o.region, "Region to connect to")->capture_default_str();
    cmd->add_option("--room", o.room, "Room to join (created when nobody has it)")->capture_default_str();
    cmd->add_option("--name", o.name, "Your nickname")->capture_default_str();
    cmd->add_option("--accounts", o.accounts,
                    "Account service: http://host:port/ (default: embedded with --local, else none)");
    cmd->add_option("--profile", o.profile,
                    "Profile directory (default: $SKIRMISH_PROFILE, else ~/.local/share/skirmish/profile)");
    cmd->add_flag("--quick", o.quick, "Skip the start-up and lobby screens: join --room straight away");
    cmd->add_option("--map", o.map, "Map of a room this client creates")->capture_default_str();
    cmd->add_flag("--local", o.local, "Start an embedded relay with bots and play against them");
    // Eleven bots and the player make 12, the default size of a room in SeatSettings.
    cmd->add_option("--bots", o.bots, "Bots of a --local match")
        ->check(CLI::Range(0, 11))
        ->capture_default_str();
    cmd->add_option("--minutes", o.minutes, "Round length of a room this client creates")
        ->check(CLI::Range(1, 30))
        ->capture_default_str();
    cmd->add_option("--seed", o.seed, "Seed of the bots' choices")->capture_default_str();
    cmd->add_option("--width", o.width, "Window width")->check(CLI::Range(64, 7680))->capture_default_str();
    cmd->add_option("--height", o.height, "Window height")
        ->check(CLI::Range(64, 4320))
        ->capture_default_str();
    cmd->add_flag("--fullscreen", o.fullScreen, "Full screen");
    cmd->add_option("--screenshot", o.screenshot, "Render off-screen and write the last frame to this PNG");
    cmd->add_option("--frames", o.frames, "Frames to run (then quit); 0 runs until the window closes")
        ->check(CLI::Range(0, 10000000))
        ->capture_default_str();
    cmd->add_flag("--stats", o.stats,
                  "Print the frame time of the scene, the GUI and the present at the end");
    cmd->callback([] {
        // A screenshot run needs a last frame to write, so without a count it gets 120 frames,
        // which is 2.4 s at the fixed step.
        if (!o.screenshot.empty() && o.frames <= 0) o.frames = 120;
        // Play is built here and not earlier because it copies the options, which hold their final
        // values only once parsing is done.
        Play play(o);
        setExitCode(play.run());
    });
}

}  // namespace sk::app
