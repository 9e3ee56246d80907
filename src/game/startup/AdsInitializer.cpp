// The engine ads start-up.
#include "game/startup/AdsInitializer.h"

#include "platform/ads/AdsServices.h"
#include "platform/core/Content.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"

namespace sk {

// Brings up the ads service and shows one ad. Start picks the identifier and launches run, which
// repeats initialize until it succeeds, then waits for the consent answer before calling show.
void AdsInitializer::Deserialize(Fields& f) {
    f.get("androidGameId", androidGameId);
    f.get("iosGameId", iosGameId);
    f.get("testMode", testMode);
}

void AdsInitializer::Start() {
    gameId = androidGameId;
    startSequence(run(), "AdsInitializer");
}

Sequence AdsInitializer::run() {
    for (;;) {
        // Failed attempts count too: with two failures, tries fall at about 0, 6 and 12 s and
        // calls_ ends at 3.
        ++calls_;
        Status s = world().system<AdsServices>().engineAds().initialize(gameId, testMode);
        if (s) break;
        log().info(str("ads: the engine's ads service did not start (", s.error(), "); trying again in ",
                       kRetrySeconds, " s"));
        co_await seconds(kRetrySeconds);
    }
    co_await until([this] { return world().system<AdsServices>().consentAnswered(); });
    // A refusal is logged with its reason by the service.
    (void)world().system<AdsServices>().engineAds().show(*this);
}

}  // namespace sk
