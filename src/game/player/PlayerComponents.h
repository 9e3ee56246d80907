// Registers the player character's component types (health, replication, corpse, barriers) and the
// small services they reach, so that content/ can name them.
#pragma once

namespace sk {

class ComponentRegistry;

void registerPlayerComponents(ComponentRegistry& registry);

}  // namespace sk
