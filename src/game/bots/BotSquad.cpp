// Arming, kill books and the bookkeeping checks of a local match played by bots.
#include "game/bots/BotSquad.h"

#include "game/bots/CharacterArming.h"
#include "game/match/MatchKeys.h"
#include "game/match/PlayerTeam.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "game/player/PlayerDamage.h"
#include "game/weapons/DamageDelivery.h"
#include "platform/core/GameObject.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/input/Input.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkView.h"

namespace sk {

namespace {

// The value starts at 0, so a counter that the lookup does not fill in counts as zero.
int32_t intOf(const NetPlayer& p, const char* key) {
    int32_t v = 0;
    p.get(key, v);
    return v;
}

// Counts the deaths of this client's player that had no killer, as the match hears of them.
class FallTally : public Component {
public:
    SK_COMPONENT(FallTally)
    int count = 0;
    void Awake() override {
        // The count holds only the falls since the last updateMember(), which adds it to the
        // member's books and sets it back to zero.
        onMessage("PlayerFellDown", [this](const MessageArg&) { ++count; });
    }
};

}  // namespace

// The bot is shared between the squad and the world's Input. The world is kept as a plain pointer,
// so it must stay alive until depart() has marked the member. After that the pointer is only
// compared, never followed.
std::shared_ptr<BotInput> BotSquad::enlist(World& world, uint64_t seed) {
    Member m;
    m.world = &world;
    m.bot = std::make_shared<BotInput>(world, seed);
    world.system<Input>().setSource(m.bot);
    members_.push_back(std::move(m));
    return members_.back().bot;
}

void BotSquad::update() {
    for (Member& m : members_)
        if (!m.departed) updateMember(m);
}

void BotSquad::depart(World& world) {
    for (Member& m : members_)
        if (m.world == &world) {
            // A last booking before the flag is set, because update() skips departed members. It
            // has to happen while the client is still in the room: outside it updateMember()
            // returns early and the figures of the step before stand.
            if (!m.departed) updateMember(m);
            m.departed = true;
        }
}

void BotSquad::updateMember(Member& m) {
    World& w = *m.world;
    World::Scope scope(w);
    auto* net = w.findSystem<NetworkClient>();
    if (!net || !net->inRoom()) return;
    const std::string myTeam = teamOf(net->localPlayer());
    // Forgets characters that no longer exist, so the list does not grow with every character that
    // comes and goes.
    std::erase_if(m.armed, [](const Ref<GameObject>& r) { return !r.get(); });

    for (PlayerDamage* health : w.findObjectsOfType<PlayerDamage>()) {
        GameObject* character = health->gameObject();
        auto* view = character->GetComponent<NetworkView>();
        if (!view) continue;
        bool known = false;
        for (auto& r : m.armed)
            known = known || r.get() == character;
        // Each character passes here once. Only the client's own one is armed; copies of other
        // players are merely remembered as seen.
        if (!known) {
            if (view->isMine()) CharacterArming::armOwn(*character);
            m.armed.emplace_back(character);
        }
        if (!view->isMine()) {
            // Read again on every update, so the newest hit replaces the older one, while an empty
            // answer leaves the last known weapon in place.
            const std::string weapon = DamageDelivery::lastWeaponOn(*character);
            if (!weapon.empty()) m.lastWeapon[character] = weapon;
        }
    }

    // A kill this client was credited with goes to the weapon that last hit a copy that died here.
    const int kills = intOf(net->localPlayer(), MatchKeys::Kills);
    // Catches up with the match's counter one kill at a time: with 3 booked and 5 reported it runs
    // twice and books two weapons. A kill stays "unknown" when no copy marked weKilled has a
    // recorded weapon.
    for (; m.kills < kills; ++m.kills) {
        std::string weapon = "unknown";
        for (PlayerDamage* health : w.findObjectsOfType<PlayerDamage>())
            if (health->weKilled)
                if (auto it = m.lastWeapon.find(health->gameObject()); it != m.lastWeapon.end()) {
                    weapon = it->second;
                    // Using up the entry makes a second kill booked in the same call take the
                    // weapon of another victim.
                    m.lastWeapon.erase(it);
                    break;
                }
        ++m.killsByWeapon[weapon];
    }
    if (GameObject* network = w.findWithTag("Network")) {
        auto* tally = network->GetComponent<FallTally>();
        // The tally is added on first sight of the tagged object, so falls before that moment are
        // not heard. The running sum lives in the member and outlasts the component.
        if (!tally) tally = network->AddComponent<FallTally>();
        m.deathsWithoutKiller += tally->count;
        tally->count = 0;
    }
    m.deaths = intOf(net->localPlayer(), MatchKeys::Deaths);
    m.nickName = net->localPlayer().nickName;
    m.team = myTeam;
    // The keys are plain pointers, so entries whose character is gone are removed; otherwise a
    // later object at the same address could inherit an old weapon.
    std::erase_if(m.lastWeapon, [&](const auto& e) {
        for (PlayerDamage* health : w.findObjectsOfType<PlayerDamage>())
            if (health->gameObject() == e.first) return false;
        return true;
    });
}

std::map<std::string, int> BotSquad::killsByWeapon() const {
    std::map<std::string, int> out;
    for (const Member& m : members_)
        for (auto& [weapon, n] : m.killsByWeapon)
            out[weapon] += n;
    return out;
}

void BotSquad::newRound() {
    // The total must be taken before the loop clears the members' counts. Members' kills restart
    // at 0 too, so the "Kills" property has to be cleared already: a leftover 5 would be booked as
    // five new kills. The kills per weapon are left alone.
    earlierDeathsWithoutKiller_ += deathsWithoutKiller();
    for (Member& m : members_) {
        m.kills = 0;
        m.deaths = 0;
        m.deathsWithoutKiller = 0;
    }
}

int BotSquad::deathsWithoutKiller() const {
    int n = 0;
    for (const Member& m : members_)
        n += m.deathsWithoutKiller;
    return n;
}

Status BotSquad::check() const {
    const Member* first = nullptr;
    for (const Member& m : members_) {
        if (m.departed) continue;
        World& w = *m.world;
        auto* net = w.findSystem<NetworkClient>();
        RoomMultiplayerMenu* menu = RoomMultiplayerMenu::instance.in(w).get();
        // A member that has not been marked as departed must be in a room with a match manager, so
        // call depart() for a client that leaves, or the check fails here.
        if (!net || !net->inRoom() || !menu) return fail(str(w.name(), ": not in the match"));
        int32_t score1 = 0, score2 = 0;
        net->room()->get(MatchKeys::Team1Score, score1);
        net->room()->get(MatchKeys::Team2Score, score2);
        int kills1 = 0, kills2 = 0, kills = 0, deaths = 0;
        // Kills of a player in neither team enter the overall sum but no team's sum.
        auto add = [&](const std::string& team, int k, int d) {
            kills += k;
            deaths += d;
            if (team == menu->team_1.teamName) kills1 += k;
            if (team == menu->team_2.teamName) kills2 += k;
        };
        for (const NetPlayer& p : net->playerList())
            add(teamOf(p), intOf(p, MatchKeys::Kills), intOf(p, MatchKeys::Deaths));
        // Players who left are missing from the player list, so their last booked figures are
        // added from the squad's own books.
        for (const Member& gone : members_)
            if (gone.departed) add(gone.team, gone.kills, gone.deaths);
        if (kills1 != score1)
            return fail(str(w.name(), ": ", menu->team_1.teamName, " scored ", score1,
                            " but its players have ", kills1, " kills"));
        if (kills2 != score2)
            return fail(str(w.name(), ": ", menu->team_2.teamName, " scored ", score2,
                            " but its players have ", kills2, " kills"));
        const int without = deathsWithoutKiller();
        // For example, 5 kills and 2 deaths without a killer require exactly 7 deaths.
        if (deaths != kills + without)
            return fail(str(w.name(), ": ", deaths, " deaths but ", kills, " kills and ", without,
                            " deaths without a killer"));

        // Every client sees each player's kills and deaths as the player's own client has them.
        for (const Member& other : members_) {
            if (other.departed) continue;
            const NetPlayer& own = other.world->system<NetworkClient>().localPlayer();
            const NetPlayer* seen = net->findPlayer(own.actorNumber);
            if (!seen) return fail(str(w.name(), ": does not see ", own.nickName, " in the room"));
            for (const char* key : {MatchKeys::Kills, MatchKeys::Deaths})
                if (intOf(*seen, key) != intOf(own, key))
                    return fail(str(w.name(), ": sees ", own.nickName, " with ", intOf(*seen, key), " ", key,
                                    " but ", own.nickName, " has ", intOf(own, key)));
        }
        // The first member still present is the reference for the team scores. Comparing each
        // later one with it is enough to show that all of them agree.
        if (!first) {
            first = &m;
        } else {
            const NetRoom* room = first->world->system<NetworkClient>().room();
            int32_t f1 = 0, f2 = 0;
            room->get(MatchKeys::Team1Score, f1);
            room->get(MatchKeys::Team2Score, f2);
            if (f1 != score1 || f2 != score2)
                return fail(str(w.name(), ": sees the scores ", score1, " : ", score2, " but ",
                                first->world->name(), " sees ", f1, " : ", f2));
        }
    }
    return {};
}

}  // namespace sk
