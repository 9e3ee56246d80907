// The splash wipe.
#include "game/startup/logo.h"

#include "game/lobby/SceneNames.h"
#include "platform/core/Content.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/gui/Display.h"
#include "platform/gui/GUI.h"

namespace sk {

void logo::Deserialize(Fields& f) {
    f.get("blackScreen", blackScreen);
    f.get("blackScreen2", blackScreen2);
}

// The clock moves in Update, once a frame, so the drawing pass only reads it.
void logo::Update() {
    const float dt = time().unscaledDeltaTime;
    timer += dt;
    if (timer > kHoldSeconds) timer2 += kWipePixelsPerSecond * dt;
    if (!loadAsked_ && timer2 > static_cast<float>(display().width())) {
        // Asked once: a missing scene is reported once, not every frame.
        loadAsked_ = true;
        world().scenes().loadScene(SceneNames::Login);
    }
}

void logo::OnGUI() {
    const float w = static_cast<float>(display().width());
    const float h = static_cast<float>(display().height());
    GUI::DrawTexture(Rect(0, 0, w, h), blackScreen2);
    const float front = std::max(0.0f, w - timer2);
    if (front > 0) GUI::DrawTexture(Rect(0, 0, front, h), blackScreen);
}

}  // namespace sk
