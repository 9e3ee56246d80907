// Registers the audio components with content (AudioSource, AudioListener).
#pragma once

namespace sk {

class ComponentRegistry;
void registerAudioComponents(ComponentRegistry& registry);

}  // namespace sk
