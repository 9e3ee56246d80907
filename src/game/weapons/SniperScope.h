// SniperScope: while its sniper rifle is aimed, the scope image covers the view (a square of the
// screen's height, centred, with 0.9 H of it either side of the centre) and the weapon's own model
// is hidden.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/gui/Rect.h"

namespace sk {

class WeaponScript;

class SniperScope : public Component {
    SK_COMPONENT(SniperScope)

public:
    std::string scopeTexture = "scope";
    std::vector<Ref<GameObject>> objectsToDeactivate;
    Ref<WeaponScript> weapScript;

    void Deserialize(Fields& f) override;
    void Awake() override;
    void Update() override;
    void OnGUI() override;
    void OnDisable() override;

    bool scoped() const;
    static Rect scopeRect(float W, float H);
};

}  // namespace sk
