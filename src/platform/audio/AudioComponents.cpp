// Component registration for audio.
#include "platform/audio/AudioComponents.h"

#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Content.h"

namespace sk {

// Ties the content type names "AudioSource" and "AudioListener" to their component classes in the
// registry it is given.
void registerAudioComponents(ComponentRegistry& r) {
    r.add<AudioSource>("AudioSource");
    r.add<AudioListener>("AudioListener");
}

}  // namespace sk
