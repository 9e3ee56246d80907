// BotSquad: the computer players of a local match, one per client world. Every frame it arms the
// characters that appear in each world; it keeps, per client, which weapon made each kill and how
// many of its player's deaths had no killer; and it checks the match's bookkeeping on every client:
// a team's score is the sum of its players' kills, and all deaths are all kills plus the deaths
// without a killer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/bots/BotInput.h"
#include "platform/core/Result.h"

namespace sk {

class World;

class BotSquad {
public:
    // Makes a bot the input of the world.
    std::shared_ptr<BotInput> enlist(World& world, uint64_t seed);
    // Arms new characters and books kills and deaths; call after every step of the worlds.
    void update();
    // The member of this world has left the room: its last kills and deaths stay in the books of the
    // others, whose team scores still hold them.
    void depart(World& world);
    // The bookkeeping rules, as every client sees them, and the clients' agreement on every player's
    // kills and deaths and on the team scores; the first broken rule on any client.
    Status check() const;

    // A new round began (the restart cleared "Kills" and "Deaths"): the round's books start again;
    // the totals keep counting.
    void newRound();

    // Kills per weapon name over all clients, over all rounds.
    std::map<std::string, int> killsByWeapon() const;
    // Deaths without a killer in the running round, and over all rounds.
    int deathsWithoutKiller() const;
    int deathsWithoutKillerTotal() const { return earlierDeathsWithoutKiller_ + deathsWithoutKiller(); }
    const BotInput* bot(size_t i) const { return members_.at(i).bot.get(); }

private:
    struct Member {
        World* world = nullptr;
        std::shared_ptr<BotInput> bot;
        std::vector<Ref<GameObject>> armed;
        int kills = 0;   // the local player's "Kills" as last booked
        int deaths = 0;  // the local player's "Deaths" as last booked
        std::map<std::string, int> killsByWeapon;
        int deathsWithoutKiller = 0;
        std::vector<Ref<GameObject>> deadCopies;  // victims this client saw die, with their last hit
        std::map<const GameObject*, std::string> lastWeapon;
        bool departed = false;
        std::string nickName, team;  // as last seen in the room
    };
    void updateMember(Member& m);
    std::vector<Member> members_;
    int earlierDeathsWithoutKiller_ = 0;
};

}  // namespace sk
