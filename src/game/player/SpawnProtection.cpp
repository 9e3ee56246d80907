// The spawn barrier's flash.
#include "game/player/SpawnProtection.h"

#include <algorithm>

#include "game/ui/Audio.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Renderer.h"
#include "platform/core/Time.h"

namespace sk {

// Flashes the barrier when it is hit. Start hides it, GetHit restores the full colour and plays
// the clip, and Update fades the alpha; each hands its result to the renderer through apply.
void SpawnProtection::Deserialize(Fields& f) {
    f.get("Team", Team);
    readClip(f, "HitClip", HitClip);
    f.get("ProtectionColor", ProtectionColor);
}

void SpawnProtection::apply() {
    if (auto* r = GetComponent<Renderer>()) r->color = current;
}

void SpawnProtection::Start() {
    current = ProtectionColor;
    current.a = 0;
    apply();
}

void SpawnProtection::Update() {
    // From alpha 1, a frame of 0.02 s takes off 0.1; the floor stops it at 0.
    current.a = std::max(0.0f, current.a - 5 * time().deltaTime);
    apply();
}

void SpawnProtection::GetHit() {
    current = ProtectionColor;
    apply();
    Audio::PlaySound(world(), HitClip, 1, transform()->position(), true);
}

}  // namespace sk
