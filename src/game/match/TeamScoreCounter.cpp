// Compare-and-set raises of the team scores, retried after a refusal, dropped once their round is over.
#include "game/match/TeamScoreCounter.h"

#include "game/match/MatchKeys.h"
#include "platform/net/NetworkClient.h"

namespace sk {

void TeamScoreCounter::setRound(const NetValue& refTime) {
    if (sameValue(refTime, round_)) return;
    round_ = refTime;
    owed_.clear();
}

void TeamScoreCounter::flush(NetworkClient& net) {
    if (!net.inRoom()) return;
    for (auto& [key, owed] : owed_) {
        if (owed <= 0) continue;
        NetValue current;  // absent reads as null, which the relay matches against an absent key
        if (auto it = net.room()->customProperties.find(key); it != net.room()->customProperties.end())
            current = it->second;
        int32_t value = 0;
        if (!std::holds_alternative<std::monostate>(current) && !netValueAs(current, value)) continue;
        // The local copy is only as fresh as the last change delivered; a stale one is refused and retried.
        // The round's "RefTime" is expected as well: after the master's reset the raise is refused for
        // good instead of landing on the new round's 0.
        const PropertyTable expected{{key, current}, {MatchKeys::RefTime, round_}};
        if (net.SetRoomProperties({{key, int32_t(value + 1)}}, &expected)) --owed;
    }
}

bool TeamScoreCounter::refused(const std::string& message) {
    // The relay names the key whose comparison failed: compare-and-set failed: "Team1Score" is ...
    // It checks the expected keys in order, so "RefTime" is named whenever the round moved on: such a
    // point is not owed again.
    if (message.find(std::string("\"") + MatchKeys::RefTime + "\"") != std::string::npos) return false;
    for (auto& [key, owed] : owed_)
        if (message.find("\"" + key + "\"") != std::string::npos) {
            ++owed;
            return true;
        }
    return false;
}

int TeamScoreCounter::owed(const std::string& key) const {
    auto it = owed_.find(key);
    return it == owed_.end() ? 0 : it->second;
}

}  // namespace sk
