// Launcher grenade models follow the launcher's grenade count.
#include "game/weapons/AmmoDeactivator.h"

#include "game/weapons/WeaponScript.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"

namespace sk {

// Shows or hides a launcher's grenade models by whether its ammo count is zero, using objects that
// fixups find from the template's paths.
void AmmoDeactivator::Deserialize(Fields& f) {
    std::vector<std::string> paths;
    if (!f.get("objectsToDeactivate", paths)) return;
    // Sized first so each fixup can write to its own index; paths not found stay null and are
    // skipped in FixedUpdate.
    objectsToDeactivate.assign(paths.size(), Ref<GameObject>{});
    for (size_t i = 0; i < paths.size(); ++i)
        f.addFixup([this, i, p = paths[i]](GameObject& root) {
            if (Transform* t = root.transform()->Find(p)) objectsToDeactivate[i] = t->gameObject();
        });
}

void AmmoDeactivator::Start() {
    weapScript = GetComponent<WeaponScript>();
}

void AmmoDeactivator::FixedUpdate() {
    const WeaponScript* w = weapScript.get();
    if (!w || w->GunType != gunType::GRENADE_LAUNCHER) return;
    // All models switch together: a count of 1 shows as many as a count of 3.
    const bool loaded = w->grenadeLauncher.ammoCount != 0;
    for (auto& o : objectsToDeactivate)
        if (GameObject* g = o.get(); g && g->activeSelf() != loaded) g->SetActive(loaded);
}

}  // namespace sk
