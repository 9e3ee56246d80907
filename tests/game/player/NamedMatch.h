// A Warehouse match on the test cluster with named players in chosen teams, every character seen by
// every client, on a link with delay, jitter and loss; each client keeps the game's resources (rank
// icons, the list of characters) as the login scene leaves them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/accounts/GameResources.h"
#include "game/player/PlayerDamage.h"
#include "game/player/PlayerNetworkController.h"
#include "platform/core/GameObject.h"
#include "platform/net/NetworkView.h"
#include "support/game/MatchCluster.h"

namespace sk::test {

inline const LinkConditions kLink{.delayMs = 40, .jitterMs = 20, .lossPercent = 10};

// A Warehouse match with named players; `teams` gives each client's team button (0 or 1).
struct NamedMatch {
    MatchCluster m;
    std::vector<std::string> names;

    NamedMatch(std::vector<std::string> players, std::vector<int> teams, const std::string& mode = "TDM",
               bool waitOutJoinLines = true)
        : m(static_cast<int>(players.size()), kLink), names(std::move(players)) {
        for (int i = 0; i < m.cluster.size(); ++i) {
            m.net(i).setNickName(names[static_cast<size_t>(i)]);
            World::Scope scope(m.world(i));
            m.world(i).createObject("Resources")->AddComponent<GameResources>();
        }
        EXPECT_TRUE(m.startMatch(mode, 10));
        m.seconds(0.5);
        for (int i = 0; i < m.cluster.size(); ++i) {
            World::Scope scope(m.world(i));
            m.menu(i).JoinTeam(teams[static_cast<size_t>(i)]);
        }
        EXPECT_TRUE(m.cluster.stepUntil([&] {
            for (int i = 0; i < m.cluster.size(); ++i)
                for (int j = 0; j < m.cluster.size(); ++j)
                    if (!copy(i, j)) return false;
            return true;
        })) << "every client sees every character";
        if (waitOutJoinLines) m.seconds(3.5);
    }
    PlayerNetworkController* copy(int i, int j) {
        const int actor = m.net(j).localActor();
        for (auto* pnc : m.world(i).findObjectsOfType<PlayerNetworkController>())
            if (auto* v = pnc->GetComponent<NetworkView>();
                v && v->ownerActorNr() == actor && !pnc->gameObject()->destroying())
                return pnc;
        return nullptr;
    }
    void unprotect() {
        for (int i = 0; i < m.cluster.size(); ++i)
            copy(i, i)->SpawnProtectionTimer = 0;
        EXPECT_TRUE(m.cluster.stepUntil([&] {
            for (int i = 0; i < m.cluster.size(); ++i)
                for (int j = 0; j < m.cluster.size(); ++j)
                    if (copy(i, j)->IsSpawnProtected) return false;
            return true;
        }));
    }
    // The killer's client hits its copy of the victim hard enough to kill him.
    void kill(int killer, int victim) {
        World::Scope scope(m.world(killer));
        PlayerNetworkController* target = copy(killer, victim);
        ASSERT_NE(target, nullptr);
        target->GetComponent<PlayerDamage>()->TotalDamage(500);
    }
    bool everyone(const std::function<bool(int)>& pred) {
        for (int i = 0; i < m.cluster.size(); ++i)
            if (!pred(i)) return false;
        return true;
    }
};

}  // namespace sk::test
