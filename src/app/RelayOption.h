// The --relays option of every command that connects to relays: which relay serves which region, as a
// list ("us=host:port,*=host:port") or the path of a file with one "region host:port" per line.
#pragma once

#include <string>

#include "platform/core/Result.h"
#include "platform/net/udp/RelayAddresses.h"

namespace CLI {
class App;
}

namespace sk::app {

// Adds --relays to the command, read into `value`.
void addRelaysOption(CLI::App& command, std::string& value);
// The addresses `value` gives: empty means every region on this machine's port 7777; an existing file is
// read as a relay list file; anything else is parsed as a list. An error says what is wrong and where.
Result<RelayAddresses> resolveRelays(const std::string& value);

}  // namespace sk::app
