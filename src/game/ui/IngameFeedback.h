// IngameFeedback: the prompt line of the match screen ("[E] To Enter" and the like), shown for a given
// number of seconds. Callers that re-show their prompt only while `IsOpened` is false renew it every time
// it runs out, for as long as their condition lasts.
#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/WorldStatic.h"

namespace sk {

class Text;

class IngameFeedback : public Component {
public:
    SK_COMPONENT(IngameFeedback)

    static inline WorldStatic<Ref<IngameFeedback>> instance;

    // Scene data: the prompt's background and text; without them the prompt is drawn by the component.
    Ref<GameObject> background;
    Ref<Text> text;
    // Seconds left, the prompt, and whether it is up.
    float timer = 0;
    std::string msg;
    bool IsOpened = false;

    void Deserialize(Fields& f) override;
    void Awake() override;
    void Update() override;
    void OnGUI() override;
    void OnDestroy() override;

    void ShowFeedback(const std::string& message, float seconds);
    // The prompt disappears at the next frame.
    void CloseFeedback();

    // Through the scene's instance; without one the prompt is only logged.
    static void Show(World& world, const std::string& message, float seconds);

private:
    double closesAt_ = 0;
    bool visible_ = false;
};

}  // namespace sk
