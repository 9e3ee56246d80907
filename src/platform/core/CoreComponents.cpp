// The core component types by name (Transform is every object's own and is not listed).
#include "platform/core/CoreComponents.h"

#include "platform/core/Content.h"
#include "platform/core/Renderer.h"

namespace sk {

void registerCoreComponents(ComponentRegistry& registry) {
    registry.add<Renderer>();
}

}  // namespace sk
