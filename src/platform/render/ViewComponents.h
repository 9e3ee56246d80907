// The camera and light component types by name.
#pragma once

namespace sk {

class ComponentRegistry;

void registerViewComponents(ComponentRegistry& registry);

}  // namespace sk
