// The --accounts option of every command that runs a game client: the base address of the account
// service ("http://host:port/"); the ranking service is "vantor/" below it.
#pragma once

#include <string>

#include "game/accounts/Authentication.h"
#include "platform/core/Result.h"

namespace CLI {
class App;
}

namespace sk::app {

// Adds --accounts to the command, read into `value`.
void addAccountsOption(CLI::App& command, std::string& value);
// The addresses `value` gives: empty means no account service (players are guests). Plain http is
// accepted only for this machine; anything else must be https.
Result<ServiceAddresses> resolveAccounts(const std::string& value);

}  // namespace sk::app
