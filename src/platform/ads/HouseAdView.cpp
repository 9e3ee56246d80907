// Drawing the house ads.
#include "platform/ads/HouseAdView.h"

#include <cmath>

#include "platform/ads/AdsServices.h"
#include "platform/ads/HouseAds.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/gui/Display.h"
#include "platform/gui/GUI.h"

namespace sk {

// Steps the house ads once a frame and draws whichever are up: a banner strip along one edge and,
// over it, a full-screen ad with its Close button. The ads' state belongs to HouseAds, reached
// through AdsServices on each call. The view reads that state and passes back the frame tick and
// the player's Close.
void HouseAdView::Update() {
    world().system<AdsServices>().house().tick();
}

void HouseAdView::OnGUI() {
    HouseAds& house = world().system<AdsServices>().house();
    const float w = static_cast<float>(display().width());
    const float h = static_cast<float>(display().height());
    // Above the game's screens.
    GUI::depth = -50;
    if (const HouseAd* b = house.banner()) {
        // On a display 720 high a bottom banner starts at y 670 and a top one at 0.
        const float y = house.bannerPosition() == BannerPosition::Bottom ? h - kBannerHeight : 0;
        const Rect r(0, y, w, kBannerHeight);
        GUI::color = b->color;
        GUI::Box(r, GUIContent(""));
        GUI::color = Color{1, 1, 1, 1};
        if (!b->texture.empty())
            GUI::DrawTexture(Rect(0, y, kBannerHeight * 6, kBannerHeight), b->texture, ScaleMode::ScaleToFit);
        GUI::Label(Rect(kBannerHeight * 6 + 10, y, w - kBannerHeight * 6 - 10, kBannerHeight),
                   GUIContent(b->text));
    }
    if (const HouseAd* f = house.fullScreen()) {
        // Ten below the banner's depth, so the full-screen ad covers it.
        GUI::depth = -60;
        GUI::color = f->color;
        GUI::Box(Rect(0, 0, w, h), GUIContent(""));
        GUI::color = Color{1, 1, 1, 1};
        if (!f->texture.empty())
            GUI::DrawTexture(Rect(w * 0.1f, h * 0.1f, w * 0.8f, h * 0.6f), f->texture, ScaleMode::ScaleToFit);
        GUI::Label(Rect(w * 0.1f, h * 0.72f, w * 0.8f, 40), GUIContent(f->text));
        if (f->kind == AdKind::RewardedVideo) {
            // Rounded up for display: 4.2 seconds left reads 5, and the count never shows 0 while
            // time remains.
            const float left = house.secondsLeft();
            if (left > 0)
                GUI::Label(Rect(w * 0.1f, h * 0.8f, w * 0.5f, 30),
                           GUIContent(str("Reward in ", static_cast<int>(std::ceil(left)), " s")));
        }
        // The click is acted on after drawing.
        if (GUI::Button(Rect(w - 130, 20, 110, 40), GUIContent(HouseAds::kCloseText)))
            house.closeFullScreen();
    }
}

}  // namespace sk
