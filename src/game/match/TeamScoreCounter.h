// Raises the room's team scores without losing a point when two kills land at once: every raise is a
// compare-and-set of the current value to the value plus one, and a raise the relay refuses because
// someone else got there first is tried again from the newer value. A raise belongs to the round in
// which it was asked for: it also expects that round's "RefTime", so a point of a round that is over
// never lands in the next one.
#pragma once

#include <map>
#include <string>

#include "platform/net/NetValue.h"

namespace sk {

class NetworkClient;

class TeamScoreCounter {
public:
    // One more point under a score key ("Team1Score" or "Team2Score"), sent at the next flush.
    void raise(const std::string& key) { ++owed_[key]; }
    // The round now running, as the room's "RefTime" holds it. Points still owed to another round are
    // dropped: that round's scores are gone.
    void setRound(const NetValue& refTime);
    const NetValue& round() const { return round_; }
    // Sends one compare-and-set per key that is still owed a point.
    void flush(NetworkClient& net);
    // A refusal the relay sent this client: a failed compare-and-set on one of the keys is owed again.
    // A refusal on "RefTime" means the round is over; that point is dropped (false: not a refusal
    // this counter acts on). Returns true when a point is owed again.
    bool refused(const std::string& message);
    // Points asked for and not yet sent (or sent and refused).
    int owed(const std::string& key) const;
    void clear() { owed_.clear(); }

private:
    std::map<std::string, int> owed_;
    NetValue round_;
};

}  // namespace sk
