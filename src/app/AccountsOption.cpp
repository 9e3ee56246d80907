// The --accounts option.
#include "app/AccountsOption.h"

#include <CLI/CLI.hpp>

#include "platform/core/Str.h"

namespace sk::app {

// Lets a command take the account service's address and turns the text, once parsed into the
// caller's variable, into service addresses.
void addAccountsOption(CLI::App& command, std::string& value) {
    command.add_option("--accounts", value,
                       "Base address of the account service, \"http://127.0.0.1:8080/\" (https for any other "
                       "machine); default: none, players are guests");
}

Result<ServiceAddresses> resolveAccounts(const std::string& value) {
    // Blank text skips the address check and gives default-constructed addresses, not an error.
    if (trim(value).empty()) return ServiceAddresses{};
    if (Status s = Authentication::checkServiceAddress(value); !s) return fail("--accounts: " + s.error());
    return ServiceAddresses::fromBase(value);
}

}  // namespace sk::app
