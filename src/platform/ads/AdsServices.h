// AdsServices: the world's ads services (the mediation service and the engine's ads service; the local
// house-ads provider unless a front-end or a test installs others), the consent answer the platform keeps
// in the world's store, and the delivery of ad callbacks.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ads/AdsMediation.h"
#include "platform/ads/AdsTypes.h"
#include "platform/ads/EngineAds.h"
#include "platform/core/Ref.h"
#include "platform/core/WorldSystem.h"

namespace sk {

class World;
class Component;
class HouseAds;

class AdsServices : public WorldSystem {
public:
    // The store key of the consent answer: 1 refused, 2 granted; absent (or anything else) is unanswered.
    static constexpr const char* kConsentKey = "AdsConsent";

    explicit AdsServices(World& world);
    ~AdsServices() override;

    AdsMediation& mediation();
    EngineAds& engineAds();
    void setMediation(std::shared_ptr<AdsMediation> service) { mediation_ = std::move(service); }
    void setEngineAds(std::shared_ptr<EngineAds> service) { engineAds_ = std::move(service); }
    // The local provider (made on first use; it serves both services unless others are installed).
    HouseAds& house();

    // The stored answer; a value the store holds that is not an answer reads as Unknown.
    AdConsent storedConsent() const;
    void storeConsent(bool personalised);
    bool consentAnswered() const { return storedConsent() != AdConsent::Unknown; }
    // Only an explicit yes personalises; unanswered counts as refused.
    bool personalised() const { return storedConsent() == AdConsent::Granted; }

    // Runs `callback` once, in a later frame than this one, before Update - unless `placement` is gone by
    // then, in which case it is dropped.
    void post(const Component& placement, std::function<void()> callback);
    size_t pendingCallbacks() const { return pending_.size(); }

    void beforeUpdate() override;

    // A placement counts as gone once its object is being destroyed, not only once it has been removed.
    static bool gone(const Ref<Component>& placement);

private:
    struct Pending {
        Ref<Component> placement;
        uint64_t postedInFrame = 0;
        std::function<void()> callback;
    };

    World& world_;
    std::shared_ptr<HouseAds> house_;
    std::shared_ptr<AdsMediation> mediation_;
    std::shared_ptr<EngineAds> engineAds_;
    std::vector<Pending> pending_;
};

}  // namespace sk
