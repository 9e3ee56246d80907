// The core component types by name (Transform is every object's own and is not listed).
#pragma once

namespace sk {

class ComponentRegistry;

void registerCoreComponents(ComponentRegistry& registry);

}  // namespace sk
