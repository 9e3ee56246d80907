// The listener and the world's master volume and pause flag.
#include "platform/audio/AudioListener.h"

#include <algorithm>

#include "platform/audio/AudioSystem.h"
#include "platform/core/World.h"

namespace sk {

void AudioListener::Awake() {
    world().system<AudioSystem>().listeners_.push_back(this);
}

void AudioListener::OnDestroy() {
    if (auto* a = world().findSystem<AudioSystem>())
        std::erase_if(a->listeners_, [this](const Ref<AudioListener>& r) { return !r || r.get() == this; });
}

float AudioListener::volume() {
    World* w = World::current();
    return w ? w->system<AudioSystem>().masterVolume : 1.f;
}
void AudioListener::setVolume(float v) {
    if (World* w = World::current()) w->system<AudioSystem>().masterVolume = std::clamp(v, 0.f, 1.f);
}
bool AudioListener::pause() {
    World* w = World::current();
    return w && w->system<AudioSystem>().paused;
}
void AudioListener::setPause(bool p) {
    if (World* w = World::current()) w->system<AudioSystem>().paused = p;
}

}  // namespace sk
