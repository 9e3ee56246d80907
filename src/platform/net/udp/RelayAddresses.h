// Which relay serves which region: "host:port" per region, from a command-line list or a small file.
// By default every region is served by a relay on this machine.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/core/Result.h"

namespace sk {

struct RelayEndpoint {
    std::string host = "127.0.0.1";
    uint16_t port = 7777;
    std::string text() const;
};

class RelayAddresses {
public:
    // Every region goes to `fallback` unless listed.
    RelayAddresses() = default;
    explicit RelayAddresses(RelayEndpoint fallback) : fallback_(std::move(fallback)) {}

    // "host:port" (a port alone means this machine).
    static Result<RelayEndpoint> parseEndpoint(const std::string& text);
    // "us=relay1:7777,eu=relay2:7777" or "*=host:port" for the fallback.
    static Result<RelayAddresses> parseList(const std::string& text);
    // One "region host:port" or "region=host:port" per line; '#' starts a comment.
    static Result<RelayAddresses> parseFile(const std::string& text);
    static Result<RelayAddresses> load(const std::string& path);

    void set(const std::string& region, RelayEndpoint endpoint) { regions_[region] = std::move(endpoint); }
    void setFallback(RelayEndpoint endpoint) { fallback_ = std::move(endpoint); }
    const RelayEndpoint& forRegion(const std::string& region) const;
    const std::map<std::string, RelayEndpoint>& regions() const { return regions_; }

private:
    Status add(const std::string& entry, const std::string& where);
    RelayEndpoint fallback_;
    std::map<std::string, RelayEndpoint> regions_;
};

}  // namespace sk
