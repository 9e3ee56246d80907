// RestartTimer: the result screen's countdown to the next round ("00:10" down to "00:01"). It counts
// afresh every time its object is shown, so the second result screen counts down like the first.
#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/gui/Text.h"

namespace sk {

class RestartTimer : public Component {
public:
    SK_COMPONENT(RestartTimer)

    // Template data: "timer" (path of the text; the text on this object when none), "timeToStartAt"
    // (whole seconds, at least 1).
    Ref<Text> timer;
    int timeToStartAt = 10;

    void Deserialize(Fields& f) override;
    void Awake() override;
    void OnEnable() override;

    // "00:0" followed by r up to 9 seconds, else "00:" followed by r.
    static std::string countdownText(int secondsLeft);

private:
    Sequence Countdown();
};

}  // namespace sk
