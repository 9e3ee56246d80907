// The resource holder's share of a kill: its experience is added to the current account.
#include "game/accounts/GameResources.h"

#include <algorithm>

#include "game/accounts/Authentication.h"
#include "game/player/PlayerNetworkController.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"

namespace sk {

void GameResources::Deserialize(Fields& f) {
    f.get("ExpForKill", ExpForKill);
    f.get("baseExp", baseExp);
}

void GameResources::Awake() {
    instance = Ref<GameResources>(this);
    if (gameObject()->parentObject() == nullptr) gameObject()->dontDestroyOnLoad = true;
}

void GameResources::OnDestroy() {
    if (instance.get() == this) instance = Ref<GameResources>();
}

void GameResources::GetExp(float exp) {
    expGained += exp;
    ++killsGranted;
    Authentication::MyAccount.get().experience += exp;
}

void GameResources::addActor(PlayerNetworkController* actor) {
    if (std::find(PlayerActors.begin(), PlayerActors.end(), actor) == PlayerActors.end())
        PlayerActors.emplace_back(actor);
}

void GameResources::removeActor(PlayerNetworkController* actor) {
    std::erase_if(PlayerActors,
                  [&](const Ref<PlayerNetworkController>& r) { return !r || r.get() == actor; });
}

}  // namespace sk
