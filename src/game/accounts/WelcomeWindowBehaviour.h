// WelcomeWindowBehaviour: the welcome window of the login scene. It greets the current account with its
// name (up to the at sign), level, experience bar and rank icon, then asks the ranking service for the
// account's position and shows its statistics once the answer is in.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Sequence.h"
#include "platform/core/WorldStatic.h"

namespace sk {

class Image;
class Slider;
class Text;

class WelcomeWindowBehaviour : public Component {
public:
    SK_COMPONENT(WelcomeWindowBehaviour)

    static inline WorldStatic<Ref<WelcomeWindowBehaviour>> instance;

    // Scene data: paths from this object's root.
    Ref<Text> Welcome, Username, Level, Statistics;
    Ref<Slider> experience;
    Ref<Image> Rank;

    void Deserialize(Fields& f) override;
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void OnLevelWasLoaded(const std::string& scene) override;

    // Shows an account: the texts at once, the statistics after the position request has ended. A newer
    // call ends the statistics of an older one, so a late answer never replaces newer texts.
    void SetUserInfo(const std::string& username, float experience, int32_t level);
    // Makes the guest when nobody has signed in, then shows the current account.
    void ShowCurrentAccount();

    // "Ranking: <position>\nKills: <kills>\nDeaths: <deaths>"; the level stands in for a position the
    // ranking service has not given (a guest has none).
    static std::string statisticsText(int32_t position, int32_t level, int32_t kills, int32_t deaths);

private:
    Sequence StatisticsSequence(int32_t level);
    SequenceHandle statistics_;
};

}  // namespace sk
