// Registers the weapon component types that content/ templates name.
#pragma once

namespace sk {

class ComponentRegistry;

void registerWeaponComponents(ComponentRegistry& registry);

}  // namespace sk
