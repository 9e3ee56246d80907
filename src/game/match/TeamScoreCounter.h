// Raises the room's team scores without losing a point when two kills land at once: every raise is a
// compare-and-set of the current value to the value plus one, and a raise the relay refuses because
// someone else got there first is tried again from the newer value.
#pragma once

#include <map>
#include <string>

namespace sk {

class NetworkClient;

class TeamScoreCounter {
public:
    // One more point under a score key ("Team1Score" or "Team2Score"), sent at the next flush.
    void raise(const std::string& key) { ++owed_[key]; }
    // Sends one compare-and-set per key that is still owed a point.
    void flush(NetworkClient& net);
    // A refusal the relay sent this client: a failed compare-and-set on one of the keys is owed again.
    // Returns true when the refusal was one of ours.
    bool refused(const std::string& message);
    // Points asked for and not yet sent (or sent and refused).
    int owed(const std::string& key) const;
    void clear() { owed_.clear(); }

private:
    std::map<std::string, int> owed_;
};

}  // namespace sk
