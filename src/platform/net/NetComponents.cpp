// The networking client's component types by name.
#include "platform/net/NetComponents.h"

#include "platform/core/Content.h"
#include "platform/net/NetworkView.h"

namespace sk {

void registerNetComponents(ComponentRegistry& registry) {
    registry.add<NetworkView>();
}

}  // namespace sk
