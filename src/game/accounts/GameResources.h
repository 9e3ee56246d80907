// GameResources: the game-wide resource holder. For now it carries what the match needs of it: the
// experience per kill, the list of every character's replication component, and the entry point
// through which each kill's experience arrives (levels and kill streaks build on it).
#pragma once

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/WorldStatic.h"

namespace sk {

class PlayerNetworkController;

class GameResources : public Component {
public:
    const char* typeName() const override { return "GameResources"; }

    static inline WorldStatic<Ref<GameResources>> instance;

    // Template data: "ExpForKill", "baseExp".
    void Deserialize(Fields& f) override;
    void Awake() override;
    void OnDestroy() override;

    float ExpForKill = 1;
    float baseExp = 1.5f;
    // Every player character's replication component, in the order they started.
    std::vector<Ref<PlayerNetworkController>> PlayerActors;
    // Experience this client's player gained from kills since the resources were created.
    float expGained = 0;
    int killsGranted = 0;

    // Called once for every kill the local player scores, with the experience it is worth.
    void GetExp(float exp);

    void addActor(PlayerNetworkController* actor);
    void removeActor(PlayerNetworkController* actor);
};

}  // namespace sk
