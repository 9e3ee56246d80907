// DestroyAfterPlay: removes its object when the object's sound has played - 0.1 seconds before the
// sound's nominal end, or as soon as the source has stopped (a long frame can carry it past the end).
#pragma once

#include "platform/core/Component.h"

namespace sk {

class AudioSource;

class DestroyAfterPlay : public Component {
public:
    SK_COMPONENT(DestroyAfterPlay)
    static constexpr float kEarly = 0.1f;

    Ref<AudioSource> source;

    void Start() override;
    void Update() override;
};

}  // namespace sk
