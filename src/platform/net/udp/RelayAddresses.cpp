// Parsing the region-to-relay list.
#include "platform/net/udp/RelayAddresses.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include "platform/core/Str.h"
#include "platform/net/NetLimits.h"

namespace sk {

namespace {

// Turns relay lists into a map from region to endpoint plus a fallback. parseList splits its text
// at commas and parseFile at line ends; both hand each non-blank entry to add, which splits off
// the region and leaves the rest to parseEndpoint. The first bad entry fails the whole list, and
// for a file its message gains the line number and path on the way out. forRegion answers with the
// fallback when a region isn't listed.
std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

}  // namespace

std::string RelayEndpoint::text() const {
    return str(host, ":", port);
}

Result<RelayEndpoint> RelayAddresses::parseEndpoint(const std::string& input) {
    const std::string t = trim(input);
    if (t.empty()) return fail("empty relay address");
    RelayEndpoint e;
    std::string portText = t;
    // The last colon splits host from port: "relay1:7777" gives both, while "7777" has none and
    // keeps the default host.
    const auto colon = t.rfind(':');
    if (colon != std::string::npos) {
        e.host = t.substr(0, colon);
        portText = t.substr(colon + 1);
        if (e.host.empty()) return fail(str("relay address \"", t, "\" has no host before the colon"));
    }
    // Wider than the port's own type, so 70000 is caught by the range check before the cast could
    // cut it to 4464. The end check turns away "77x".
    unsigned port = 0;
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (ec != std::errc{} || end != portText.data() + portText.size() || port == 0 || port > 65535)
        return fail(str("relay address \"", t, "\" needs a port from 1 to 65535"));
    e.port = static_cast<uint16_t>(port);
    return e;
}

Status RelayAddresses::add(const std::string& entry, const std::string& where) {
    const std::string t = trim(entry);
    // '=' is looked for first, so "eu = relay2:7777" splits there and not at the blank; both
    // halves are trimmed later.
    auto sep = t.find('=');
    if (sep == std::string::npos) sep = t.find_first_of(" \t");
    if (sep == std::string::npos) return fail(str(where, "\"", t, "\" should read region=host:port"));
    const std::string region = trim(t.substr(0, sep));
    if (region.empty() || region.size() > netlimits::kMaxRegionBytes)
        return fail(str(where, "\"", t, "\" needs a region name of 1 to ", netlimits::kMaxRegionBytes,
                        " characters"));
    auto endpoint = parseEndpoint(t.substr(sep + 1));
    if (!endpoint.ok()) return fail(where + endpoint.error());
    // A region given twice keeps its last endpoint, and so does "*".
    if (region == "*")
        fallback_ = *endpoint;
    else
        regions_[region] = *endpoint;
    return {};
}

Result<RelayAddresses> RelayAddresses::parseList(const std::string& text) {
    RelayAddresses a;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        if (trim(item).empty()) continue;
        if (auto s = a.add(item, ""); !s.ok()) return fail(s.error());
    }
    return a;
}

Result<RelayAddresses> RelayAddresses::parseFile(const std::string& text) {
    RelayAddresses a;
    std::stringstream in(text);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        // Counted before blank and comment lines are skipped, so the number in an error matches
        // the file.
        ++n;
        if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        if (trim(line).empty()) continue;
        if (auto s = a.add(line, str("line ", n, ": ")); !s.ok()) return fail(s.error());
    }
    return a;
}

Result<RelayAddresses> RelayAddresses::load(const std::string& path) {
    std::ifstream f(path);
    if (!f) return fail(str("cannot read the relay list \"", path, "\""));
    std::stringstream ss;
    ss << f.rdbuf();
    auto a = parseFile(ss.str());
    if (!a.ok()) return fail(str(path, ": ", a.error()));
    return a;
}

const RelayEndpoint& RelayAddresses::forRegion(const std::string& region) const {
    auto it = regions_.find(region);
    return it == regions_.end() ? fallback_ : it->second;
}

}  // namespace sk
