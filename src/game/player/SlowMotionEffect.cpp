// Slow motion: time scale, physics step and the global audio pitch switched together.
#include "game/player/SlowMotionEffect.h"

#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/Content.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/gui/Display.h"
#include "platform/gui/GUI.h"
#include "platform/input/Input.h"
#include "platform/net/NetworkClient.h"

namespace sk {

void SlowMotionEffect::Deserialize(Fields& f) {
    f.get("slowTimeTo", slowTimeTo);
}

bool SlowMotionEffect::inRoom() const {
    const NetworkClient* net = world().findSystem<NetworkClient>();
    return net && net->inRoom();
}

void SlowMotionEffect::Update() {
    if (time().timeScale < 0.01f) return;
    // In a room, slowing this client down would stretch its spawn protection, reloads and round
    // clock against everybody else's.
    if (inRoom()) {
        if (slowMotion) SetSlowMotion(false);
        return;
    }
    if (input().keyDown("q")) SetSlowMotion(!slowMotion);
}

void SlowMotionEffect::OnDisable() {
    if (slowMotion) SetSlowMotion(false);
}

void SlowMotionEffect::SetSlowMotion(bool on) {
    slowMotion = on;
    const float scale = on ? Mathf::Clamp(slowTimeTo, 0.01f, 1.0f) : 1.0f;
    // One pitch for all sound, not each source's own: the sources keep their pitches, and the ones
    // that start later are slowed too.
    world().system<AudioSystem>().pitch = scale;
    audios.clear();
    for (AudioSource* a : world().findObjectsOfType<AudioSource>())
        audios.emplace_back(a);
    time().timeScale = scale;
    time().fixedDeltaTime = on ? 0.005f : 0.02f;
}

void SlowMotionEffect::OnGUI() {
    GUI::color = Color(1, 1, 1, 0.8f);
    GUI::Box(Rect(static_cast<float>(display().width()) - 205, 60, 200, 30),
             std::string("Slow Mo: ") + (slowMotion ? "True" : "False"));
}

}  // namespace sk
