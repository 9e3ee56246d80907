// The camera and light component types by name.
#include "platform/render/ViewComponents.h"

#include "platform/core/Content.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"

namespace sk {

void registerViewComponents(ComponentRegistry& registry) {
    registry.add<Camera>();
    registry.add<Light>();
}

}  // namespace sk
