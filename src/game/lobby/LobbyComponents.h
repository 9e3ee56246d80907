// Registers the connection and lobby components that content/ may name.
#pragma once

namespace sk {

class ComponentRegistry;

void registerLobbyComponents(ComponentRegistry& registry);

}  // namespace sk
