// The scope overlay of an aimed sniper rifle.
#include "game/weapons/SniperScope.h"

#include <cmath>

#include "game/weapons/WeaponScript.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/gui/Display.h"
#include "platform/gui/GUI.h"

namespace sk {

void SniperScope::Deserialize(Fields& f) {
    f.get("scopeTexture", scopeTexture);
    const size_t n = f.arraySize("objectsToDeactivate");
    objectsToDeactivate.assign(n, Ref<GameObject>{});
    std::vector<std::string> paths;
    if (f.get("objectsToDeactivate", paths))
        for (size_t i = 0; i < paths.size(); ++i)
            f.addFixup([this, i, p = paths[i]](GameObject& root) {
                if (Transform* t = root.transform()->Find(p)) objectsToDeactivate[i] = t->gameObject();
            });
}

void SniperScope::Awake() {
    if (!weapScript.get()) weapScript = GetComponent<WeaponScript>();
}

bool SniperScope::scoped() const {
    const WeaponScript* w = weapScript.get();
    return w && w->aimed;
}

void SniperScope::Update() {
    const bool on = scoped();
    for (auto& o : objectsToDeactivate)
        if (GameObject* g = o.get(); g && g->activeSelf() == on) g->SetActive(!on);
}

void SniperScope::OnDisable() {
    // Hidden with its weapon: the model is whole again for the next draw.
    for (auto& o : objectsToDeactivate)
        if (GameObject* g = o.get()) g->SetActive(true);
}

Rect SniperScope::scopeRect(float W, float H) {
    return Rect(std::round(W / 2 - 0.9f * H), 0, std::round(1.8f * H), H);
}

void SniperScope::OnGUI() {
    if (!scoped()) return;
    GUI::depth = 1;  // under the rest of the HUD: the ammunition box and the bar stay readable
    GUI::DrawTexture(scopeRect(static_cast<float>(display().width()), static_cast<float>(display().height())),
                     scopeTexture);
}

}  // namespace sk
