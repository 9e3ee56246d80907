// The listener: the world's audio system knows where the world is heard from.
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

}  // namespace sk
