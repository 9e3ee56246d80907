// The small types the ads services and the game's placements share.
#pragma once

namespace sk {

// The player's answer to the ad consent question. Until it is given it is Unknown, which counts as a
// refusal: nothing is personalised.
enum class AdConsent { Unknown, Refused, Granted };

enum class BannerPosition { Bottom, Top };
enum class BannerType { SmartBanner };

// What an ad request was for.
enum class AdKind { Banner, Interstitial, RewardedVideo, EngineAd };

const char* adKindName(AdKind kind);

}  // namespace sk
