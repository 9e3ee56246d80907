// EngineAds: the engine's own ads service - initialised with the application's identifier, then asked to
// show an ad. A show that cannot be served answers an error with the reason.
#pragma once

#include <string>

#include "platform/core/Result.h"

namespace sk {

class Component;

class EngineAds {
public:
    virtual ~EngineAds() = default;

    // Fails (with the reason) while the service cannot be reached or the identifier is not usable; the
    // caller may try again later.
    virtual Status initialize(const std::string& gameId, bool testMode) = 0;
    virtual bool isInitialized() const = 0;
    virtual Status show(const Component& placement) = 0;
};

}  // namespace sk
