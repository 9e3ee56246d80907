// The name plates: one per other player, following his current character, shown while it is in view.
#include "game/player/NameplatesHandler.h"

#include <algorithm>

#include "game/accounts/GameResources.h"
#include "game/match/MatchKeys.h"
#include "game/player/NameplateBehaviour.h"
#include "game/player/PlayerNetworkController.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Str.h"
#include "platform/core/Transform.h"
#include "platform/core/World.h"
#include "platform/net/NetworkClient.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsTypes.h"
#include "platform/render/Camera.h"

namespace sk {

namespace {
bool inPlay(const PlayerNetworkController* c) {
    return c && !c->gameObject()->destroying();
}
int ownerOf(const PlayerNetworkController& c) {
    const NetworkView* v = c.GetComponent<NetworkView>();
    return v ? v->ownerActorNr() : 0;
}
}  // namespace

void NameplatesHandler::Deserialize(Fields& f) {
    f.get("NameplatePrefab", NameplatePrefab);
    f.get("OnlyViewTeammates", OnlyViewTeammates);
}

void NameplatesHandler::Awake() {
    instance.in(world()) = Ref<NameplatesHandler>(this);
}

void NameplatesHandler::OnDestroy() {
    Ref<NameplatesHandler>& i = instance.in(world());
    if (i.get() == this) i = nullptr;
}

NetworkClient& NameplatesHandler::net() const {
    return world().system<NetworkClient>();
}

NameplatesHandler::Nameplate* NameplatesHandler::plateOf(int actorNumber) {
    for (Nameplate& p : NamePlates)
        if (p.actorNumber == actorNumber) return &p;
    return nullptr;
}

std::vector<PlayerNetworkController*> NameplatesHandler::characters() const {
    std::vector<PlayerNetworkController*> out;
    if (const GameResources* res = GameResources::instance.in(world()).get()) {
        for (const auto& a : res->PlayerActors)
            if (PlayerNetworkController* c = a.get(); inPlay(c)) out.push_back(c);
        return out;
    }
    // A map loaded without the resources that the login scene keeps: the scene's characters.
    for (PlayerNetworkController* c : world().findObjectsOfType<PlayerNetworkController>())
        if (inPlay(c)) out.push_back(c);
    return out;
}

void NameplatesHandler::bind(Nameplate& plate, PlayerNetworkController* controller) {
    plate.controller = Ref<PlayerNetworkController>(controller);
    if (NameplateBehaviour* ui = plate.plateUI.get())
        ui->controller = controller ? Ref<Transform>(controller->transform()) : Ref<Transform>();
}

void NameplatesHandler::makePlate(int actorNumber, PlayerNetworkController& controller) {
    auto made = world().tryInstantiate(NameplatePrefab);
    if (!made.ok()) {
        if (!prefabMissingLogged_)
            log().error(str("NameplatesHandler: no plate can be made: ", made.error()));
        prefabMissingLogged_ = true;
        return;
    }
    GameObject* o = *made;
    // The last child is drawn last, over the plates made before it.
    o->transform()->SetParent(transform(), false);
    Nameplate plate;
    plate.actorNumber = actorNumber;
    plate.plateUI = o->GetComponent<NameplateBehaviour>();
    bind(plate, &controller);
    if (NameplateBehaviour* ui = plate.plateUI.get()) {
        ui->actorNumber = actorNumber;
        ui->follow(nullptr);
    }
    NamePlates.push_back(std::move(plate));
}

bool NameplatesHandler::shown(const Nameplate& plate, const Camera* cam) const {
    const PlayerNetworkController* c = plate.controller.get();
    if (!inPlay(c) || !cam) return false;
    const Collider* body = c->GetComponent<Collider>();
    const bool inView =
        body ? cam->InView(body->bounds()) : cam->WorldToScreenPoint(c->transform()->position()).z > 0;
    if (!inView) return false;
    if (!OnlyViewTeammates) return true;
    std::string mine, theirs;
    net().localPlayer().get(MatchKeys::TeamName, mine);
    if (const NetPlayer* p = net().findPlayer(plate.actorNumber)) p->get(MatchKeys::TeamName, theirs);
    return theirs == mine;
}

void NameplatesHandler::LateUpdate() {
    const bool inRoom = net().inRoom();
    const int local = inRoom ? net().localActor() : 0;

    // 1. A plate for every other player with a character; a plate whose character is gone follows the
    //    player's next one.
    if (inRoom) {
        for (PlayerNetworkController* c : characters()) {
            const int owner = ownerOf(*c);
            if (owner == 0 || owner == local) continue;
            Nameplate* plate = plateOf(owner);
            if (!plate)
                makePlate(owner, *c);
            else if (!inPlay(plate->controller.get()))
                bind(*plate, c);
        }
    }

    // 2. Players who left take their plates with them (every plate, once this client left the room).
    std::erase_if(NamePlates, [&](Nameplate& p) {
        if (inRoom && net().findPlayer(p.actorNumber)) return false;
        if (NameplateBehaviour* ui = p.plateUI.get()) world().destroy(ui->gameObject());
        return true;
    });

    // 3. Shown while the character is in view (and a team-mate's, when only those are asked for); a
    //    shown plate is placed over its character.
    const Camera* cam = Camera::main(world());
    for (Nameplate& p : NamePlates) {
        if (!inPlay(p.controller.get())) bind(p, nullptr);
        NameplateBehaviour* ui = p.plateUI.get();
        if (!ui) continue;
        const bool show = shown(p, cam);
        if (show) ui->follow(cam);
        if (ui->gameObject()->activeSelf() != show) ui->gameObject()->SetActive(show);
    }
}

}  // namespace sk
