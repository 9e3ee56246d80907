// NameplatesHandler: the name plates over the other players' characters. Once per frame, after all
// other per-frame work, it makes a plate for every other player with a character, lets a plate follow
// its player's next character after a death, drops the plates of players who left, and shows a plate
// only while its character is in the camera's view (and, with OnlyViewTeammates, is a team-mate's).
// Plates are keyed by actor number, so two players with one name get a plate each.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/WorldStatic.h"

namespace sk {

class Camera;
class NameplateBehaviour;
class NetworkClient;
class PlayerNetworkController;

class NameplatesHandler : public Component {
public:
    SK_COMPONENT(NameplatesHandler)

    static inline WorldStatic<Ref<NameplatesHandler>> instance;

    struct Nameplate {
        int actorNumber = 0;  // the player's
        Ref<PlayerNetworkController> controller;
        Ref<NameplateBehaviour> plateUI;
    };

    // Template data: "NameplatePrefab" (the plate's template: a text widget and a NameplateBehaviour on
    // its root, an image widget as its first child), "OnlyViewTeammates".
    std::string NameplatePrefab = "Nameplate";
    std::vector<Nameplate> NamePlates;
    bool OnlyViewTeammates = true;

    void Deserialize(Fields& f) override;
    void Awake() override;
    void OnDestroy() override;
    void LateUpdate() override;

    // The plate of a player, or null.
    Nameplate* plateOf(int actorNumber);

private:
    NetworkClient& net() const;
    std::vector<PlayerNetworkController*> characters() const;
    void makePlate(int actorNumber, PlayerNetworkController& controller);
    void bind(Nameplate& plate, PlayerNetworkController* controller);
    bool shown(const Nameplate& plate, const Camera* camera) const;
    bool prefabMissingLogged_ = false;
};

}  // namespace sk
