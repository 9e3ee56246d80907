// The demo's account service and the bots' account clients.
#include "app/DemoAccounts.h"

#include <stdlib.h>

#include <random>
#include <system_error>

#include "game/accounts/AccountUtility.h"
#include "game/accounts/Authentication.h"
#include "game/accounts/GameResources.h"
#include "platform/core/GameObject.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "services/accounts/AccountServer.h"
#include "services/accounts/SqliteAccountStore.h"

namespace sk::app {

namespace {

// A password of 24 random hex digits: the bots' accounts live only as long as the demo's service, so
// nobody needs to know it, and no password is written into the game.
std::string randomPassword() {
    // Each digit takes the low four bits of a fresh random value as an index into kHex: a value
    // ending in binary 1011 gives index 11, the digit 'b'. Sixteen digits divide the range evenly,
    // so none is favoured, and 24 of them carry 96 bits.
    std::random_device random;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 24; ++i)
        out += kHex[random() & 15];
    return out;
}

}  // namespace

DemoAccounts::DemoAccounts() = default;

// The order matters: the server goes first because it shares the store, then the store lets go of
// the database file, and only then is the directory deleted. An empty dir_ means start() did not
// get as far as creating one, so there is nothing to remove. The error_code overload keeps a
// failed removal from throwing out of the destructor.
DemoAccounts::~DemoAccounts() {
    server_.reset();
    store_.reset();
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

// Must succeed before signUp(), which needs the address of the running server. On a failure part
// of the way through, the members already set stay as they are and the destructor clears them up.
Status DemoAccounts::start() {
    std::string pattern = (std::filesystem::temp_directory_path() / "skirmish-demo-XXXXXX").string();
    // mkdtemp creates the directory and writes its real name over the X's in place, so it needs
    // the string's own writable buffer. dir_ is set only afterwards, so the destructor can delete
    // no directory but the one made here.
    if (!mkdtemp(pattern.data())) return fail("no temporary directory for the account service");
    dir_ = pattern;
    auto opened = accounts::SqliteAccountStore::open(dir_ / "accounts.db");
    if (!opened) return fail(str("the account store: ", opened.error()));
    store_ = std::shared_ptr<accounts::SqliteAccountStore>(std::move(*opened));
    accounts::AccountServerConfig server;
    server.bind = "127.0.0.1";
    // Port 0 lets the system choose a free port, so several demos can run side by side; the
    // clients learn the address through baseUrl().
    server.port = 0;
    // Every bot speaks from the same loopback address: the per-address limit would refuse a room's
    // sign-ins and round-end pushes that a deployment sees from as many addresses.
    server.requestsPerSecond = 0;
    server_ = std::make_unique<accounts::AccountServer>(store_, accounts::AccountServiceConfig{}, server);
    if (Status s = server_->start(); !s) return fail(str("the account service: ", s.error()));
    return {};
}

std::string DemoAccounts::baseUrl() const {
    return server_ ? server_->baseUrl() : std::string();
}

std::string DemoAccounts::accountName(const std::string& nickName) {
    return str(nickName, "@demo.invalid");
}

// The service address is stored in the world before the account client is created, and Register()
// comes last, once the client exists. The call only starts the registration; its outcome is read
// by polling signInState().
void DemoAccounts::signUp(World& world, const std::string& nickName) {
    Authentication::configuredAddresses.in(world) = ServiceAddresses::fromBase(baseUrl());
    World::Scope scope(world);
    GameObject* holder = world.createObject("Accounts");
    holder->dontDestroyOnLoad = true;
    holder->AddComponent<GameResources>();
    Authentication* auth = holder->AddComponent<Authentication>();
    AccountUtility::GenerateGuest(world);
    const std::string password = randomPassword();
    auth->Register(accountName(nickName), password, password);
}

const Authentication* DemoAccounts::client(World& world) {
    return Authentication::instance.in(world).get();
}

// Red feedback is tested first, so an error line counts as a failure even if a login finished
// earlier. Done needs both a finished login and the world's signed-in flag; anything in between is
// Pending. `why` is written only on failure.
DemoAccounts::SignIn DemoAccounts::signInState(World& world, std::string* why) {
    const Authentication* auth = client(world);
    if (!auth) {
        if (why) *why = "no account client";
        return SignIn::Failed;
    }
    if (auth->feedbackColor == Authentication::kRed) {
        if (why) *why = auth->feedback;
        return SignIn::Failed;
    }
    if (auth->loginsFinished > 0 && Authentication::signedIn.in(world)) return SignIn::Done;
    return SignIn::Pending;
}

void DemoAccounts::pushNow(World& world) {
    Authentication* auth = Authentication::instance.in(world).get();
    if (!auth) return;
    World::Scope scope(world);
    auth->PushProgress();
}

bool DemoAccounts::pushing(World& world) {
    const Authentication* auth = client(world);
    return auth && auth->pushesRunning() > 0;
}

// Clearing rankingKind first keeps boardReady() from taking the rows of an earlier request for the
// answer to this one. A client holds one ranking list, so copy it with board() before asking for
// the next type.
void DemoAccounts::askBoard(World& world, const std::string& type) {
    Authentication* auth = Authentication::instance.in(world).get();
    if (!auth) return;
    World::Scope scope(world);
    auth->rankingKind.clear();
    auth->GetLeaderboard(type);
}

bool DemoAccounts::boardReady(World& world, const std::string& type) {
    const Authentication* auth = client(world);
    return auth && auth->rankingKind == type;
}

// Only players of the match are checked; other names on the board are ignored. A missing player is
// compared as all zeros, so he is reported only if the match counted something for him. With 5
// kills in the match and 4 on the board, all else equal, he gets one line. An empty result means
// that the books agree.
std::vector<std::string> DemoAccounts::differences(const std::map<std::string, Totals>& match,
                                                   const std::vector<Account>& board) {
    std::vector<std::string> out;
    for (const auto& [name, want] : match) {
        Totals held;
        for (const Account& a : board)
            if (a.username == name) held = {a.kills, a.deaths, a.gamesPlayed, a.gamesWon};
        if (held == want) continue;
        out.push_back(str("the account service holds ", name, " at ", held.kills, " kills, ", held.deaths,
                          " deaths, ", held.gamesPlayed, " games, ", held.gamesWon, " won; the match at ",
                          want.kills, ", ", want.deaths, ", ", want.gamesPlayed, ", ", want.gamesWon));
    }
    return out;
}

// Returns a copy, which a later askBoard() cannot change; empty when the world has no account
// client.
std::vector<Account> DemoAccounts::board(World& world) {
    const Authentication* auth = client(world);
    return auth ? auth->rankingList : std::vector<Account>{};
}

}  // namespace sk::app
