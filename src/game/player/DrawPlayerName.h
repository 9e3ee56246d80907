// DrawPlayerName: the name tag over a team-mate's character, a name and a health bar that float over a
// point of the character and rise a little with distance. It sits on every character; the replication
// (PlayerNetworkController) switches it on only for team-mates in team mode, and the owner's own copy
// drops it. DrawPlayerName1 draws the name only.
#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/gui/GUIStyle.h"

namespace sk {

class PlayerDamage;

class DrawPlayerName : public Component {
public:
    SK_COMPONENT(DrawPlayerName)

    // Template data: "guiSKin" (skin), "positionDisplay" (path of the object the tag floats at; the
    // character itself when empty), "hpLine" (texture of the health bar).
    GUISkin guiSKin;
    Ref<Transform> positionDisplay;
    std::string hpLine;
    std::string playerName;  // the character's name, as shown
    Ref<PlayerDamage> pd;
    GUIStyle hpStyle;

    // The tag's drawing colour, and the bar's colour for a health value.
    static constexpr Color kTagColor{0.1f, 0.9f, 0.5f, 1};
    static Color barColor(float currentHp);
    // The most the tag rises with distance, in pixels.
    static constexpr float kMaxRise = 50;

    void Deserialize(Fields& f) override;
    void Awake() override;
    void Update() override;
    void OnGUI() override;

protected:
    bool drawsBar_ = true;
};

class DrawPlayerName1 : public DrawPlayerName {
public:
    SK_COMPONENT(DrawPlayerName1)
    DrawPlayerName1() { drawsBar_ = false; }
};

}  // namespace sk
