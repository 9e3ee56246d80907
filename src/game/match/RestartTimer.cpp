// The restart countdown of the result screen.
#include "game/match/RestartTimer.h"

#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Str.h"

namespace sk {

void RestartTimer::Deserialize(Fields& f) {
    f.getComponentRef("timer", timer);
    f.get("timeToStartAt", timeToStartAt);
    if (timeToStartAt < 1)
        f.error("timeToStartAt", str("the countdown starts at ", timeToStartAt, " s; it must be at least 1"));
}

void RestartTimer::Awake() {
    if (!timer) timer = GetComponent<Text>();
}

void RestartTimer::OnEnable() {
    // A countdown left over from an earlier showing would otherwise keep the text where it stopped.
    stopAllSequences();
    startSequence(Countdown(), "RestartTimer");
}

std::string RestartTimer::countdownText(int secondsLeft) {
    return secondsLeft <= 9 ? str("00:0", secondsLeft) : str("00:", secondsLeft);
}

Sequence RestartTimer::Countdown() {
    for (int i = 0; i < timeToStartAt; ++i) {
        if (Text* text = timer.get()) text->text = countdownText(timeToStartAt - i);
        co_await seconds(1);
    }
}

}  // namespace sk
