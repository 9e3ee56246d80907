// One-shot sounds on temporary objects.
#include "game/ui/Audio.h"

#include <algorithm>

#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"

namespace sk {

void Audio::PlaySound(const AudioClip& clip, float volume, const Vector3& position) {
    PlaySound(clip, std::min(volume, MaxAudioVolume), position, true);
}

void Audio::PlaySound(const AudioClip& clip, float volume, const Vector3& position, bool) {
    World* world = World::current();
    if (!world || clip.empty()) return;
    GameObject* o = world->createObject("One shot audio");
    o->transform()->setPosition(position);
    auto* source = o->AddComponent<AudioSource>();
    source->PlayOneShot(clip, volume);
    world->destroy(o, std::max(0.0f, world->system<AudioSystem>().lengthOf(clip)) + 0.05f);
}

}  // namespace sk
