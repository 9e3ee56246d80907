// AdsInitializer: starts the engine's ads service with the application's identifier and, once the player
// has answered the ad consent question, shows one ad. An initialisation that fails is tried again every
// six seconds until one succeeds (never again after that), for as long as the component lives.
#pragma once

#include <string>

#include "platform/core/Component.h"

namespace sk {

class AdsInitializer : public Component {
public:
    SK_COMPONENT(AdsInitializer)
    static constexpr float kRetrySeconds = 6;

    std::string androidGameId;  // configuration (the same identifier for both)
    std::string iosGameId;
    bool testMode = false;
    std::string gameId;  // the identifier in use

    void Deserialize(Fields& f) override;
    void Start() override;

    int initializeCalls() const { return calls_; }

private:
    Sequence run();
    int calls_ = 0;
};

}  // namespace sk
