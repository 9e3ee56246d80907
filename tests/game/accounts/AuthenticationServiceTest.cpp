// The account client of whole client worlds against the account service embedded on a loopback port:
// real SQLite files for the service and for every device's profile, real HTTP through the world's web
// client, the session cookie in the world's cookie jar.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "game/GameComponents.h"
#include "game/accounts/AccountUtility.h"
#include "game/accounts/Authentication.h"
#include "game/accounts/GameResources.h"
#include "game/accounts/Progression.h"
#include "game/accounts/StoredKeys.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/store/PlayerPrefs.h"
#include "platform/web/WebClient.h"
#include "support/WorldStepper.h"
#include "support/game/ShippedContent.h"
#include "support/services/AccountServiceFixture.h"

namespace sk {
namespace {

using test::shippedContent;

using test::kDt;

// One game client on a profile of its own, started as the game starts: the resource holder and the
// account client on the first scene's object, a guest until someone signs in.
struct Client {
    // Declared before the world so that it is destroyed after it: the directory must still exist
    // while the world and its store shut down.
    std::unique_ptr<test::TempDir> profile = std::make_unique<test::TempDir>();
    std::unique_ptr<World> world;
    // Both pointers refer to components owned by the world. restart() replaces them, so a copy
    // taken earlier, or a callback set on the old component, does not carry over.
    Authentication* auth = nullptr;
    GameResources* res = nullptr;
    std::vector<std::string> lines;  // every feedback line shown, in order

    explicit Client(const std::string& base) { start(base); }
    void start(const std::string& base) {
        world =
            std::make_unique<World>(World::Options{.name = "client", .seed = 3, .content = shippedContent()});
        world->log().setEchoLevel(LogLevel::Off);
        // The profile is opened before GenerateGuest below, so the guest is built from what this
        // device has stored and not from defaults.
        prefs().openProfile({profile->path() / "profile", profile->path() / "device.key"});
        Authentication::configuredAddresses.in(*world) = ServiceAddresses::fromBase(base);
        // Helpers that call straight into a component open a Scope on their own client's world
        // first, since a test may keep several worlds alive at once.
        World::Scope scope(*world);
        GameObject* o = world->createObject("Accounts");
        res = o->AddComponent<GameResources>();
        auth = o->AddComponent<Authentication>();
        AccountUtility::GenerateGuest(*world);
        // Each start collects its feedback from an empty list, so lines shown before a restart do
        // not mix with those after it.
        lines.clear();
    }
    // The next start of the same device.
    void restart(const std::string& base) {
        // Ends the old world before the new one is built; the assignment in start() alone would
        // keep both alive during construction. The profile directory stays, which is what makes
        // this the same device.
        world.reset();
        start(base);
    }
    PlayerPrefs& prefs() { return world->system<PlayerPrefs>(); }
    Account& account() { return Authentication::MyAccount.in(*world); }
    bool signedIn() { return Authentication::signedIn.in(*world); }

    void frame() {
        world->step(kDt);
        // A line is recorded when it differs from the last one, so a text that stays for many
        // frames appears once. The first frame always records something, even an empty feedback. A
        // text replaced within a single frame is not seen.
        if (lines.empty() || lines.back() != auth->feedback) lines.push_back(auth->feedback);
    }
    // Frames (each after a millisecond, so loopback answers arrive between them) until pred holds.
    bool runUntil(const std::function<bool()>& pred, int maxFrames = 3000) {
        // A frame runs before the first look at pred, so a condition that already holds still
        // costs one step. With the default limit the wait sleeps for at least three seconds before
        // giving up.
        for (int i = 0; i < maxFrames; ++i) {
            frame();
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The last sleep may have let something through, so pred gets one more look; a timeout
        // shows as false.
        return pred();
    }
    // For showing that something does not happen: there is no condition to wait for, so the frames
    // simply give it time to.
    void settle(int frames = 30) {
        for (int i = 0; i < frames; ++i) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    bool login(const std::string& name, const std::string& password) {
        // Counted from the value before the call, since one client may log in several times.
        const int before = auth->loginsFinished;
        {
            World::Scope scope(*world);
            auth->Login(name, password);
        }
        // True means the attempt came to an end, also when it was refused. Callers have to look at
        // the feedback or signedIn() to learn which.
        return runUntil([&] { return auth->loginsFinished > before || lastLineIsAnError(); });
    }
    bool lastLineIsAnError() const { return auth->feedbackColor == Authentication::kRed; }
    // Waits for every push that runs; true when they all landed.
    bool push() {
        // Both counters are compared with their values from before: at least one more push must
        // have landed and none may have failed. Comparing with zero would trip over pushes that a
        // login or level-up made earlier.
        const int landed = auth->pushesLanded, failed = auth->pushesFailed;
        {
            World::Scope scope(*world);
            auth->PushProgress();
        }
        runUntil([&] { return auth->pushesRunning() == 0; });
        return auth->pushesLanded > landed && auth->pushesFailed == failed;
    }
    void kills(int n) {
        World::Scope scope(*world);
        for (int i = 0; i < n; ++i) {
            // The kill is counted before its experience is given, because GetExp may raise the
            // level and start a push, which should already find this kill in the account.
            ++account().kills;
            res->GetExp(res->ExpForKill);
        }
    }
};

class AccountClient : public test::AccountServiceFixture {
protected:
    // The service's own totals of an account: games played, games won, deaths, kills, experience.
    std::vector<std::string> serviceTotals(const std::string& name) {
        // Reads the totals by posting zeros: the service keeps the larger value of each, so the
        // post changes nothing and the answer shows what is stored. The result has two entries,
        // the statistics line and the experience line.
        std::string stats = account("PostStatistics.php", statisticsForm(name, 0, 0, 0, 0)).body;
        std::string exp = account("GetExp.php", {{"email", name}}).body;
        return {stats, exp};
    }
};

TEST_F(AccountClient, RegisteringLogsInAutomaticallyWithTheFeedbackLinesInOrder) {
    Client c(base());
    {
        World::Scope scope(*c.world);
        c.auth->Register("neo@example.com", "red-pill", "red-pill");
    }
    ASSERT_TRUE(c.runUntil([&] { return c.auth->loginsFinished == 1 || c.lastLineIsAnError(); }));
    // The leading empty entry is the first frame, recorded before the service has answered.
    EXPECT_EQ(c.lines, (std::vector<std::string>{"", "Account created!\nLogging in automatically...",
                                                 "Authenticating...", "Success!", "Gathering User Data"}));
    EXPECT_TRUE(c.signedIn());
    EXPECT_FALSE(c.account().IsGuest);
    EXPECT_EQ(c.account().username, "neo@example.com");
    EXPECT_EQ(c.account().level, 1);
    EXPECT_FALSE(c.auth->justRegistered);
    EXPECT_EQ(c.prefs().getString(StoredKeys::LastLoggedInName), "neo@example.com");
    // The guest name takes the part before the '@', while the last login keeps the full address.
    EXPECT_EQ(c.prefs().getString(StoredKeys::GuestName), "neo");
    EXPECT_EQ(c.prefs().rememberedPassword(), "red-pill");
    // The password never reaches the plain store's files.
    c.prefs().save();
    // The profile directory holds the store as well as the device key file, so the search covers
    // both. The files are read as raw bytes because a text read could alter or hide a match.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(c.profile->path())) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find("red-pill"), std::string::npos) << entry.path();
    }
    // This is the fixture's own login, straight to the service, and not Client's: it proves that
    // the account exists there with this password.
    EXPECT_EQ(login("neo@example.com", "red-pill").body, "Username is valid;Password is valid;");
}

TEST_F(AccountClient, ANewAccountTakesTheGuestsProgressOnlyWhenThePlayerKeepsIt) {
    // Each pass uses a new client and a new account name, so the second does not meet the first
    // one's record.
    for (bool keep : {true, false}) {
        Client c(base());
        // The guest's progress on this device: level 3 with 2.5 inside it, 4 kills, 6 deaths.
        c.prefs().setInt(StoredKeys::Level, 3);
        c.prefs().setInt(StoredKeys::Experience, 2);
        c.prefs().setFloat(StoredKeys::ExactExperience, 2.5f);
        // Differs from the exact experience on purpose: taking the wrong key would give 0 instead
        // of 2.5.
        c.prefs().setInt(StoredKeys::OldExp, 0);
        c.prefs().setInt(StoredKeys::Kills, 4);
        c.prefs().setInt(StoredKeys::Deaths, 6);
        c.prefs().setInt(StoredKeys::OldKills, 4);
        c.prefs().setInt(StoredKeys::OldDeaths, 6);
        // The guest was already built as a fresh one when the client started, so only a new start
        // takes in the values written above. The callback is set after this, since it belongs to
        // the new component.
        c.restart(base());
        int asked = 0;
        c.auth->onKeepOrReset = [&](Authentication&) { ++asked; };
        const std::string name = keep ? "keeper@example.com" : "fresh@example.com";
        {
            World::Scope scope(*c.world);
            c.auth->Register(name, "pass-word", "pass-word");
        }
        ASSERT_TRUE(c.runUntil([&] { return c.auth->keepOrResetOpen; })) << c.auth->feedback;
        // The login gets twenty more frames in which it could wrongly go on without an answer.
        c.settle(20);
        EXPECT_EQ(c.auth->loginsFinished, 0) << "the login waits for the answer";
        c.auth->AnswerKeepStats(keep);
        // Waiting for the pushes too makes the service's totals final before they are read below.
        ASSERT_TRUE(c.runUntil([&] { return c.auth->loginsFinished == 1 && c.auth->pushesRunning() == 0; }));
        EXPECT_EQ(asked, 1);
        const Account& a = c.account();
        if (keep) {
            EXPECT_EQ(a.level, 3);
            EXPECT_FLOAT_EQ(a.experience, 2.5f);  // the exact experience, not "OldExp"
            EXPECT_EQ(a.kills, 4);
            EXPECT_EQ(a.deaths, 6);
            // The zeros at the front are games played and won, then come 6 deaths, and the 4 kills
            // stand in the seventh field counting the name.
            EXPECT_EQ(serviceTotals(name)[0], name + ";0;0;6;0;0;4;0;0");
            EXPECT_EQ(serviceTotals(name)[1], name + ";7");  // 1.5 + 3 + 2.5
        } else {
            EXPECT_EQ(a.level, 1);
            EXPECT_EQ(a.kills, 0);
            // Declining clears the device as well as the account; kills left in the store could
            // come back at the next merge, where the largest value wins.
            EXPECT_EQ(c.prefs().getInt(StoredKeys::Kills), 0);
            EXPECT_EQ(serviceTotals(name)[0], name + ";0;0;0;0;0;0;0;0");
        }
    }
}

TEST_F(AccountClient, RegistrationRefusalsShowTheirOwnTextsAndChangeNothing) {
    signUp("taken@example.com");
    Client c(base());
    std::string longName(70, 'a');
    // 70 letters and the 12 characters of the domain make 82, over the limit of 64.
    longName.append("@example.com");  // built apart: GCC 12 misreads `string + literal` here
    struct Case {
        std::string name, password, confirm, shown;
    } cases[] = {
        {"no-at-sign.example.com", "pw", "pw", "Invalid email.\nPlease enter a valid email."},
        {"a@nodot", "pw", "pw", "Invalid email.\nPlease enter a valid email."},
        {"a@b.co", "", "pw", "Invalid Password."},
        {"a@b.co", "pw", "", "Invalid Password Confirmation."},
        {"a@b.co", "pw", "px", "Passwords doesn't match!"},
        {"taken@example.com", "pw", "pw", "That account already exists."},
        {"semi;colon@example.com", "pw", "pw", "Error: The account name must not contain \";\" or \"|\"."},
        {longName, "pw", "pw", "Error: The account name is longer than 64 characters."},
    };
    for (const Case& k : cases) {
        // The colour is still red from the case before, so the wait below also needs a text.
        // Clearing it here keeps an old refusal from passing for the new one.
        c.auth->feedback.clear();
        {
            World::Scope scope(*c.world);
            c.auth->Register(k.name, k.password, k.confirm);
        }
        EXPECT_TRUE(c.runUntil([&] { return c.lastLineIsAnError() && !c.auth->feedback.empty(); })) << k.name;
        EXPECT_EQ(c.auth->feedback, k.shown) << k.name;
    }
    // A successful registration logs in by itself, so these frames would reveal one that had
    // slipped through.
    c.settle(80);  // nothing goes on to log in
    EXPECT_FALSE(c.signedIn());
    EXPECT_TRUE(c.account().IsGuest);
}

TEST_F(AccountClient, AWrongPasswordLeavesTheDeviceAsItWas) {
    signUp("trinity@example.com", "right-one");
    Client c(base());
    // This device last played as somebody else, with progress of its own.
    c.prefs().setString(StoredKeys::Username, "morpheus@example.com");
    c.prefs().setString(StoredKeys::LastLoggedInName, "morpheus@example.com");
    c.prefs().setInt(StoredKeys::Level, 7);
    c.prefs().setInt(StoredKeys::Kills, 12);
    c.prefs().setInt(StoredKeys::OldKills, 12);
    c.prefs().setInt(StoredKeys::OldGamesPlayed, 4);
    // A copy, because account() returns a reference to the record that the login attempts might
    // change.
    const Account before = c.account();
    ASSERT_TRUE(c.login("trinity@example.com", "wrong-one"));
    EXPECT_EQ(c.auth->feedback, "Incorrect Credentials");
    // An unknown name gets the same text as a wrong password, so the answer does not tell whether
    // an account exists.
    ASSERT_TRUE(c.login("nobody@example.com", "whatever"));
    EXPECT_EQ(c.auth->feedback, "Incorrect Credentials");
    EXPECT_EQ(c.prefs().getInt(StoredKeys::Level), 7);
    EXPECT_EQ(c.prefs().getInt(StoredKeys::Kills), 12);
    EXPECT_EQ(c.prefs().getInt(StoredKeys::OldKills), 12);
    EXPECT_EQ(c.prefs().getInt(StoredKeys::OldGamesPlayed), 4);
    EXPECT_EQ(c.prefs().getString(StoredKeys::LastLoggedInName), "morpheus@example.com");
    EXPECT_FALSE(c.signedIn());
    EXPECT_EQ(c.account().username, before.username);
    // A refused password must not be remembered, or the next start would offer it again.
    EXPECT_EQ(c.prefs().rememberedPassword(), "");
    // The right password: now the device follows the new account, whose record is fresh.
    ASSERT_TRUE(c.login("trinity@example.com", "right-one"));
    EXPECT_TRUE(c.signedIn());
    EXPECT_EQ(c.account().level, 1);
    EXPECT_EQ(c.account().kills, 0);
    // The store held 12 kills for the other account. Merging them by the rule that the largest
    // wins would have given them to this one, so they have to be cleared when the account changes.
    EXPECT_EQ(c.prefs().getInt(StoredKeys::Kills), 0);
}

TEST_F(AccountClient, ARoundsProgressReachesTheServiceOnceAndAFreshDeviceLogsInToIt) {
    signUp("tank@example.com", "pass-word");
    Client c(base());
    c.res->ExpForKill = 0.7f;
    ASSERT_TRUE(c.login("tank@example.com", "pass-word"));
    ASSERT_TRUE(c.signedIn());
    // Five kills of 0.7: level 1 fills at 1.5 (the third kill ranks up and pushes), then 1.4 inside level 2.
    c.kills(5);
    // Raised by hand, as kills() touches nothing but kills and experience; the game and the win
    // come from RoundEnded(true) below.
    ++c.account().deaths;
    EXPECT_EQ(c.account().level, 2);
    {
        World::Scope scope(*c.world);
        c.auth->RoundEnded(true);
    }
    ASSERT_TRUE(c.runUntil([&] { return c.auth->pushesRunning() == 0; }));
    EXPECT_EQ(c.auth->pushesFailed, 0) << c.auth->lastPushError;
    // The overshoot at a level-up is not carried over. The third kill brings 2.1 against the 1.5
    // needed, and level 2 starts at 0, so five kills worth 3.5 leave a total of 2.9.
    const double total = TotalExperience(c.account().level, c.account().experience, 1.5);
    EXPECT_NEAR(total, 1.5 + 1.4, 1e-5);
    auto onService = serviceTotals("tank@example.com");
    EXPECT_EQ(onService[0], "tank@example.com;1;1;1;0;0;5;0;0");
    EXPECT_EQ(onService[1], "tank@example.com;2");  // the whole part of 2.9
    // The exact experience stays on the device beside the whole one.
    EXPECT_EQ(c.prefs().getInt(StoredKeys::Experience), 1);
    EXPECT_NEAR(c.prefs().getFloat(StoredKeys::ExactExperience), 1.4f, 1e-5);

    // A second push of the same progress changes nothing.
    ASSERT_TRUE(c.push());
    // A push sends totals and not differences, so repeating it cannot count the same kills twice.
    EXPECT_EQ(serviceTotals("tank@example.com"), onService);
    EXPECT_EQ(c.account().kills, 5);

    // The next start of this device keeps the fraction; a fresh device gets the service's levels.
    c.restart(base());
    ASSERT_TRUE(c.login("tank@example.com", "pass-word"));
    EXPECT_EQ(c.account().level, 2);
    // The service knows just the whole part, 2, which would put 0.5 inside level 2. The device's
    // exact value is further along and is kept.
    EXPECT_NEAR(c.account().experience, 1.4f, 1e-5);
    Client fresh(base());
    ASSERT_TRUE(fresh.login("tank@example.com", "pass-word"));
    // The service's 2 covers the 1.5 that level 1 takes, and 0.5 remains inside level 2.
    EXPECT_EQ(fresh.account().level, 2);
    EXPECT_NEAR(fresh.account().experience, 0.5f, 1e-5);  // the service keeps the whole part, 2
    EXPECT_EQ(fresh.account().kills, 5);
    EXPECT_EQ(fresh.account().deaths, 1);
    EXPECT_EQ(fresh.account().gamesPlayed, 1);
    EXPECT_EQ(fresh.account().gamesWon, 1);
}

TEST_F(AccountClient, WhileTheServiceIsDownActionsSayWhyPushesAreQuietAndTheNextPushAfterARestartLands) {
    signUp("ops@example.com", "pass-word");
    Client c(base());
    ASSERT_TRUE(c.login("ops@example.com", "pass-word"));
    // The client's addresses were built from this port at its start, so the service must come back
    // on the same one.
    const int port = service->port();
    service->stop();

    c.res->ExpForKill = 0.1f;  // no level-up push in between
    c.kills(2);
    // A marker text: if it is still there after the push, nothing wrote to the login line.
    c.auth->feedback = "before";
    EXPECT_FALSE(c.push());
    EXPECT_EQ(c.auth->feedback, "before");  // pushes do not speak on the login line
    EXPECT_EQ(c.auth->pushesFailed, 1);
    // The device kept the progress before the push went out.
    EXPECT_EQ(c.prefs().getInt(StoredKeys::Kills), 2);

    // Passes because a red line also ends the wait; the attempt itself fails for lack of a
    // connection.
    ASSERT_TRUE(c.login("ops@example.com", "pass-word"));
    EXPECT_TRUE(c.auth->feedback.starts_with("Error:\n")) << c.auth->feedback;
    EXPECT_TRUE(c.signedIn());  // the session of before goes on
    {
        World::Scope scope(*c.world);
        c.auth->Recover("ops@example.com");
    }
    ASSERT_TRUE(c.runUntil([&] { return c.auth->feedback.starts_with("Error:\n"); }));

    // The running configuration is taken as it is and just the port is pinned, so the service
    // returns on the address the client already has.
    auto server = service->serverConfig();
    server.port = port;
    service->start(service->serviceConfig(), server);
    ASSERT_EQ(service->port(), port);
    // No new login comes first, so the session has to survive the service's restart. The push
    // carries whole totals, which is why the two kills of the failed one arrive without being
    // queued anywhere.
    EXPECT_TRUE(c.push()) << c.auth->lastPushError;
    EXPECT_EQ(serviceTotals("ops@example.com")[0], "ops@example.com;0;0;0;0;0;2;0;0");
    EXPECT_EQ(c.world->system<WebClient>().inFlight(), 0u);
}

TEST_F(AccountClient, PushesAskedForWhileOneIsOutGoOnceWithTheLatestTotals) {
    signUp("busy@example.com", "pass-word");
    Client c(base());
    ASSERT_TRUE(c.login("busy@example.com", "pass-word"));
    // Logging in may have pushed already, so the counts below are differences from here.
    const int landed = c.auth->pushesLanded;
    // Sets the total outright instead of going through kills(), so no experience is given and no
    // level-up adds a push of its own.
    auto pushWith = [&](int kills) {
        World::Scope scope(*c.world);
        c.account().kills = kills;
        c.auth->PushProgress();
    };
    size_t most = 0;
    // A condition with a side effect: runUntil calls it after each frame, and it notes the highest
    // number of requests in flight while it waits for the pushes to end.
    auto watch = [&] {
        most = std::max(most, c.world->system<WebClient>().inFlight());
        return c.auth->pushesRunning() == 0;
    };
    pushWith(1);
    // Its two writes are out (they carry 1 kill); then a level-up and the round end, and one more.
    ASSERT_TRUE(c.runUntil([&] { return c.world->system<WebClient>().inFlight() == 2; }));
    pushWith(3);
    pushWith(4);
    pushWith(4);
    ASSERT_TRUE(c.runUntil(watch));
    EXPECT_LE(most, 2u);  // one push's two writes at most
    // The first push carries 1 kill. The three requests made meanwhile fold into a single
    // follow-up, which reads the account when it goes out and so carries 4.
    EXPECT_EQ(c.auth->pushesLanded - landed, 2);
    EXPECT_EQ(serviceTotals("busy@example.com")[0], "busy@example.com;0;0;0;0;0;4;0;0");

    // Asked for twice in one frame with nothing new: sent once.
    pushWith(4);
    pushWith(4);
    ASSERT_TRUE(c.runUntil(watch));
    // One more than before: with nothing on its way, two requests in the same frame still make one
    // push.
    EXPECT_EQ(c.auth->pushesLanded - landed, 3);
}

TEST_F(AccountClient, ASecondWorldWithoutTheLoginCannotRaiseTheAccount) {
    signUp("owner@example.com", "pass-word");
    Client owner(base());
    ASSERT_TRUE(owner.login("owner@example.com", "pass-word"));
    owner.kills(3);
    ASSERT_TRUE(owner.push());

    // Another client that only claims the name.
    Client other(base());
    // The claimed 900 kills would win any comparison of totals, so nothing but the missing session
    // can keep them out.
    other.account() = Account{.username = "owner@example.com", .kills = 900, .deaths = 0};
    // Raises the flag by hand without a login. The client then believes it may push, while its
    // cookie jar holds no session, so the refusal has to come from the service.
    Authentication::signedIn.in(*other.world) = true;
    EXPECT_FALSE(other.push());
    EXPECT_EQ(other.auth->lastPushError, "Error: Log in to this account before changing it.");
    EXPECT_EQ(serviceTotals("owner@example.com")[0], "owner@example.com;0;0;0;0;0;3;0;0");
}

TEST_F(AccountClient, TwoWorldsOnOneAccountNeverLowerACount) {
    signUp("twin@example.com", "pass-word");
    Client a(base()), b(base());
    ASSERT_TRUE(a.login("twin@example.com", "pass-word"));
    ASSERT_TRUE(b.login("twin@example.com", "pass-word"));
    a.kills(5);
    ASSERT_TRUE(a.push());
    // This client has not heard of the other's five kills and pushes a total of 2.
    b.kills(2);
    ASSERT_TRUE(b.push());
    // The larger total wins and the two are not added: 5 and 2 stay 5, not 7.
    EXPECT_EQ(serviceTotals("twin@example.com")[0], "twin@example.com;0;0;0;0;0;5;0;0");
    // The answer to a push is merged back into the account, so the client that was behind catches
    // up without a new login.
    EXPECT_EQ(b.account().kills, 5);
    a.kills(1);
    ASSERT_TRUE(a.push());
    EXPECT_EQ(a.account().kills, 6);
    EXPECT_EQ(serviceTotals("twin@example.com")[0], "twin@example.com;0;0;0;0;0;6;0;0");
}

TEST_F(AccountClient, ListsWithKnownTotalsGiveExactRowsAndPositions) {
    // The last three numbers are deaths, kills and experience; the ratios and levels expected
    // below follow from them.
    makeAccount("ace@example.com", 10, 8, 2, 20, 10);
    makeAccount("mid@example.com", 6, 3, 5, 9, 4.5);
    makeAccount("low@example.com", 4, 0, 9, 1, 0);
    signUp("me@example.com", "pass-word");
    Client c(base());
    ASSERT_TRUE(c.login("me@example.com", "pass-word"));
    World::Scope scope(*c.world);

    c.auth->GetLeaderboard("KDR");
    // rankingKind changes when a list has arrived, so it serves as the signal that rankingList
    // holds the new rows.
    ASSERT_TRUE(c.runUntil([&] { return c.auth->rankingKind == "KDR"; }));
    // Kills per death: ace 10, mid 1.8, low 0.11; me has nothing to show and is left off.
    ASSERT_EQ(c.auth->rankingList.size(), 3u);
    const Account& ace = c.auth->rankingList[0];
    EXPECT_EQ(ace.username, "ace");
    EXPECT_EQ(ace.PositionInRanking, 1);
    EXPECT_EQ(ace.kills, 20);
    EXPECT_EQ(ace.deaths, 2);
    // Levels take 1.5, 3 and 4.5, so level 2 starts at 1.5, level 3 at 4.5 and level 4 at 9. This
    // list first takes off one step of 1.5: 8.5 is level 3, where the plain 10 would be level 4.
    EXPECT_EQ(ace.level, 3);  // 10 less one step
    EXPECT_EQ(c.auth->rankingList[1].username, "mid");
    // 4.5 less the step is 3, past 1.5 but short of 4.5.
    EXPECT_EQ(c.auth->rankingList[1].level, 2);
    EXPECT_EQ(c.auth->rankingList[2].username, "low");
    EXPECT_EQ(c.auth->rankingList[2].level, 1);  // never 0

    c.auth->GetBestPlayers();
    ASSERT_TRUE(c.runUntil([&] { return c.auth->rankingKind == "best"; }));
    ASSERT_EQ(c.auth->rankingList.size(), 4u);
    EXPECT_EQ(c.auth->rankingList[0].username, "ace");
    EXPECT_EQ(c.auth->rankingList[0].level, 4);  // 10 with the plain conversion
    EXPECT_EQ(c.auth->rankingList[1].username, "mid");
    // The account without any totals has a place here, although the ratio list leaves it out.
    EXPECT_EQ(c.auth->rankingList[2].username, "me");
    EXPECT_EQ(c.auth->rankingList[3].username, "low");
    EXPECT_EQ(c.auth->rankingList[3].PositionInRanking, 4);

    c.auth->GetWorstPlayers();
    ASSERT_TRUE(c.runUntil([&] { return c.auth->rankingKind == "worst"; }));
    EXPECT_EQ(c.auth->rankingList.front().username, "low");
    // The order is turned round but the positions are not renumbered: the last of four comes first
    // and still carries 4.
    EXPECT_EQ(c.auth->rankingList.front().PositionInRanking, 4);

    SequenceHandle position = c.auth->GetPositionInRanking();
    ASSERT_TRUE(c.runUntil([&] { return !position.running(); }));
    // Agrees with the third row of the best list above.
    EXPECT_EQ(c.account().PositionInRanking, 3);
    for (const Account& a : c.auth->rankingList)
        EXPECT_EQ(a.username.find('@'), std::string::npos);
}

TEST_F(AccountClient, AGuestAsksForNoPosition) {
    Client c(base());
    World::Scope scope(*c.world);
    ASSERT_TRUE(c.account().IsGuest);
    // The returned handle is already finished, and the check after it shows that no request was
    // sent at all.
    EXPECT_FALSE(c.auth->GetPositionInRanking().running());
    EXPECT_EQ(c.world->system<WebClient>().inFlight(), 0u);
}

TEST_F(AccountClient, ARateLimitedAnswerLeavesTheListAsItWasAndALoginSaysWhy) {
    auto server = service->serverConfig();
    server.requestsPerSecond = 1;
    server.requestBurst = 6;
    service->stop();
    // Started anew to take on the small limits, and before the client is made, so that base()
    // gives the address of the service now running.
    service->start(service->serviceConfig(), server);
    Client c(base());
    World::Scope scope(*c.world);
    c.auth->GetBestPlayers();
    ASSERT_TRUE(c.runUntil([&] { return c.auth->rankingKind == "best"; }));
    // A row that the service would not send, so any answer that replaced the list would show.
    c.auth->rankingList = {Account{.username = "shown"}};
    // The service's clock stands still: the bucket does not refill.
    while (get("/vantor/getbest.php").status != 429) {
    }
    c.auth->GetBestPlayers();
    c.auth->GetLeaderboard("KDR");
    // Both requests are refused without a word, so there is no signal to wait for and a fixed
    // number of frames has to do.
    c.settle(60);
    ASSERT_EQ(c.auth->rankingList.size(), 1u);
    EXPECT_EQ(c.auth->rankingList[0].username, "shown");
    EXPECT_EQ(c.auth->rankingKind, "best");

    // The wait ends on the red line: unlike the lists, a login reports the refusal to the player.
    ASSERT_TRUE(c.login("someone@example.com", "pass-word"));
    EXPECT_EQ(c.auth->feedback, "Error: Too many requests; try again in a moment.");
    EXPECT_FALSE(c.signedIn());
}

TEST_F(AccountClient, RecoverShowsTheServicesAnswerAndPlainHttpElsewhereIsRefused) {
    signUp("lost@example.com");
    Client c(base());
    {
        World::Scope scope(*c.world);
        c.auth->Recover("lost@example.com");
    }
    // The text is worded to leave open whether the account exists.
    ASSERT_TRUE(c.runUntil([&] { return c.auth->feedback.starts_with("If that account exists"); }));
    EXPECT_EQ(c.auth->feedbackColor, Authentication::kGreen);

    // The other clients speak plain HTTP to a loopback address, which is accepted; this base has a
    // host name, and there the password must not go out unencrypted.
    Client remote("http://accounts.example.com/");
    ASSERT_TRUE(remote.login("lost@example.com", "secret-pass"));
    EXPECT_TRUE(remote.auth->feedback.starts_with("Error:\n")) << remote.auth->feedback;
    EXPECT_NE(remote.auth->feedback.find("https"), std::string::npos);
    // Refused on the device itself, before any request is made, so the test needs no network.
    EXPECT_EQ(remote.world->system<WebClient>().inFlight(), 0u);
    EXPECT_FALSE(remote.signedIn());
}

}  // namespace
}  // namespace sk
