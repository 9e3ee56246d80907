// HouseAds: the local ads provider. It serves the game's own ads, listed in content/ads (data table
// "ads/house"), by drawing them into the display list; it never touches the network. It answers both the
// mediation service and the engine's ads service. Nothing is shown before the player has answered the
// consent question, and a request it cannot serve says why.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ads/AdsMediation.h"
#include "platform/ads/AdsTypes.h"
#include "platform/ads/EngineAds.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"

namespace sk {

class World;
class GameObject;

// One ad of the catalogue.
struct HouseAd {
    std::string name;
    AdKind kind =
        AdKind::Banner;  // Banner, Interstitial or RewardedVideo (the engine's ads use the last two)
    std::string text;
    std::string texture;  // "" for a coloured panel only
    Color color{0.2f, 0.2f, 0.25f, 1};
    float seconds = 0;  // full-screen ads: the length of a full viewing
};

// One request the provider answered, shown or not.
struct AdRequest {
    AdKind kind = AdKind::Banner;
    bool shown = false;
    bool personalised = false;
    std::string ad;      // the ad shown ("" when none)
    std::string reason;  // why it was not shown
};

class HouseAds : public AdsMediation, public EngineAds {
public:
    // The data table of the catalogue.
    static constexpr const char* kCatalogue = "ads/house";
    static constexpr const char* kCloseText = "Close";

    explicit HouseAds(World& world);
    ~HouseAds() override;

    // ---- mediation ----
    void initialize() override;
    bool initialized() const override { return mediationReady_; }
    void setUserConsent(bool personalised) override;
    AdConsent consent() const override;
    bool isBannerAvailable() const override;
    Status showBanner(BannerPosition position, BannerType type) override;
    void hideBanner() override;
    bool bannerShown() const override { return banner_.has_value(); }
    Status showInterstitial(const Component& placement, std::function<void()> closed) override;
    Status showRewardedVideo(const Component& placement,
                             std::function<void(bool completed)> finished) override;

    // ---- engine ads ----
    Status initialize(const std::string& gameId, bool testMode) override;
    bool isInitialized() const override { return engineReady_; }
    Status show(const Component& placement) override;

    // ---- what is on screen ----
    const std::vector<HouseAd>& catalogue() const { return catalogue_; }
    const std::vector<AdRequest>& requests() const { return requests_; }
    const HouseAd* banner() const { return banner_ ? &*banner_ : nullptr; }
    BannerPosition bannerPosition() const { return bannerPosition_; }
    // The full-screen ad being shown, or null.
    const HouseAd* fullScreen() const { return full_ ? &full_->ad : nullptr; }
    // Seconds left of a rewarded video's full viewing (0 for other ads).
    float secondsLeft() const;
    // Every frame (the view's Update): ends a full viewing, and takes down an ad whose placement is gone.
    void tick();
    // The player's Close: ends the full-screen ad (a rewarded video not yet watched to its end earns
    // nothing).
    void closeFullScreen();

private:
    struct FullScreen {
        HouseAd ad;
        Ref<Component> placement;
        double endsAt = 0;  // unscaled time of the end of a full viewing (rewarded videos)
        std::function<void()> closed;
        std::function<void(bool)> finished;
    };

    void loadCatalogue();
    const HouseAd* pick(AdKind kind) const;
    // Why nothing of this kind can be shown now ("" when it can).
    std::string refusal(AdKind kind, bool needsMediation) const;
    Status answer(AdKind kind, const HouseAd* ad, std::string reason);
    Status showFullScreen(AdKind kind, const Component& placement, std::function<void()> closed,
                          std::function<void(bool)> finished, bool needsMediation);
    void endFullScreen(bool completed);
    void ensureView();

    World& world_;
    bool catalogueLoaded_ = false;
    std::vector<HouseAd> catalogue_;
    bool mediationReady_ = false;
    bool engineReady_ = false;
    std::optional<HouseAd> banner_;
    BannerPosition bannerPosition_ = BannerPosition::Bottom;
    std::optional<FullScreen> full_;
    std::vector<AdRequest> requests_;
    Ref<GameObject> view_;
};

}  // namespace sk
