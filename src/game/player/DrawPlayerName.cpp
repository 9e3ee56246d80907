// The name tag: where it floats on screen, its name and its health bar.
#include "game/player/DrawPlayerName.h"

#include <algorithm>

#include "game/player/PlayerDamage.h"
#include "game/player/ShownName.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/core/World.h"
#include "platform/gui/Display.h"
#include "platform/gui/GUI.h"
#include "platform/render/Camera.h"

namespace sk {

void DrawPlayerName::Deserialize(Fields& f) {
    readSkin(f, "guiSKin", guiSKin);
    f.getRef("positionDisplay", positionDisplay);
    f.get("hpLine", hpLine);
}

Color DrawPlayerName::barColor(float currentHp) {
    if (currentHp > 60) return {0, 1, 0, 1};
    if (currentHp > 30) return {1, 0.92f, 0.016f, 1};
    return {1, 0, 0, 1};
}

void DrawPlayerName::Awake() {
    pd = GetComponent<PlayerDamage>();
    hpStyle.name = "hpStyle";
    hpStyle.textColor = {1, 1, 1, 1};
    hpStyle.alignment = TextAnchor::MiddleCenter;
}

void DrawPlayerName::Update() {
    // The replication keeps the character's name in step with its player's.
    playerName = shownName(gameObject()->name);
}

void DrawPlayerName::OnGUI() {
    GUI::skin = guiSKin;
    GUI::depth = 2;
    GUI::color = kTagColor;
    const Camera* cam = Camera::main(world());
    if (!cam) return;
    const Transform* at = positionDisplay ? positionDisplay.get() : transform();
    const Vector3 p = cam->WorldToScreenPoint(at->position());
    // Behind the camera (or on its plane) the projection is meaningless.
    if (!(p.z > 0)) return;

    // The skin's font and label size, white and centred: taken here, where the skin is in use.
    const GUISkin& skin = GUI::skin.get();
    hpStyle.font = skin.font;
    hpStyle.fontSize = GUI::skin.style("label").fontSize;

    const float h = static_cast<float>(world().system<Display>().height());
    const float d = std::min(3 * p.z, kMaxRise);
    GUI::Label(Rect(p.x - 100, h - p.y - 5 - d, 200, 30), GUIContent::Literal(playerName), hpStyle);
    if (!drawsBar_) return;

    const PlayerDamage* health = pd.get();
    if (!health) return;
    GUI::color = barColor(health->currentHp);
    const float full = std::max(0.0f, health->hp);
    const float left = std::clamp(health->currentHp, 0.0f, full);
    const Rect bar(p.x - full / 2, h - p.y + 25 - d, full, 5);
    GUI::Box(bar, GUIContent());
    GUI::DrawTexture(Rect(bar.x, bar.y, left, 5), hpLine);
}

}  // namespace sk
