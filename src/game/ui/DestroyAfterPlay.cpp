// Removal of one-shot sound objects.
#include "game/ui/DestroyAfterPlay.h"

#include "platform/audio/AudioSource.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"

namespace sk {

void DestroyAfterPlay::Start() {
    if (!source) source = GetComponent<AudioSource>();
}

void DestroyAfterPlay::Update() {
    AudioSource* s = source.get();
    // Without a source there is nothing to wait for.
    if (!s || (!s->isPlaying() && !s->isPaused()) || s->time() + kEarly >= s->clipLength())
        world().destroy(gameObject());
}

}  // namespace sk
