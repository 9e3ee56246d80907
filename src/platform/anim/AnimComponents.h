// Registers the animation player with content ("Animation").
#pragma once

namespace sk {

class ComponentRegistry;
void registerAnimComponents(ComponentRegistry& registry);

}  // namespace sk
