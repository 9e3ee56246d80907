// The demo's account service: embedded on a free loopback port over a fresh SQLite file in a temporary
// directory, with an account client in every bot's world. Each bot registers its account (the service is
// new, so this is its first use) and is logged in automatically; the match pushes its progress at every
// round end and level-up; after the match the service's boards are read back through a client.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/accounts/Account.h"
#include "platform/core/Result.h"

namespace sk {
class World;
class Authentication;
namespace accounts {
class AccountServer;
class SqliteAccountStore;
}  // namespace accounts
}  // namespace sk

namespace sk::app {

class DemoAccounts {
public:
    DemoAccounts();
    ~DemoAccounts();
    DemoAccounts(const DemoAccounts&) = delete;
    DemoAccounts& operator=(const DemoAccounts&) = delete;

    // Creates the store and starts the service; fails when either cannot be made.
    Status start();
    std::string baseUrl() const;

    // The account name of a bot: its nickname as the part the public lists show.
    static std::string accountName(const std::string& nickName);

    // Gives the world its resource holder and account client (surviving the map load) and starts the
    // registration of the bot's account.
    void signUp(World& world, const std::string& nickName);
    enum class SignIn { Pending, Done, Failed };
    // Where the bot's sign-in is; `why` gets the feedback line of a failure.
    static SignIn signInState(World& world, std::string* why = nullptr);

    // Stores and sends the bot's totals once more (the last kills of a round may land after its push).
    static void pushNow(World& world);
    static bool pushing(World& world);
    static const Authentication* client(World& world);

    // Asks the service for a leaderboard ("KDR", "WLR") through the world's client; `boardReady` says
    // when its rows have arrived.
    static void askBoard(World& world, const std::string& type);
    static bool boardReady(World& world, const std::string& type);
    static std::vector<Account> board(World& world);

    // One player's totals as the match counted them.
    struct Totals {
        int kills = 0, deaths = 0, gamesPlayed = 0, gamesWon = 0;
        bool operator==(const Totals&) const = default;
    };
    // The service's board (names as the public lists show them; a player missing from it holds
    // nothing) against the match's totals by nickname: one line per player whose totals differ.
    static std::vector<std::string> differences(const std::map<std::string, Totals>& match,
                                                const std::vector<Account>& board);

private:
    std::filesystem::path dir_;
    std::string password_;
    std::shared_ptr<accounts::SqliteAccountStore> store_;
    std::unique_ptr<accounts::AccountServer> server_;
};

}  // namespace sk::app
