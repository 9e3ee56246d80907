// PopupInfoMessage: the short coloured notice line of the match screen (experience, level and
// damage notices), shown for half a second.
#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/WorldStatic.h"

namespace sk {

class PopupInfoMessage : public Component {
public:
    SK_COMPONENT(PopupInfoMessage)

    static inline WorldStatic<Ref<PopupInfoMessage>> instance;
    static constexpr float kShowSeconds = 0.5f;

    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    void OnGUI() override;

    // Shows the message in the colour for 0.5 seconds (a new one replaces the old).
    void ShowMessage(const std::string& message, const Color& color);
    // Through the scene's instance; without one the notice is only logged.
    static void Show(World& world, const std::string& message, const Color& color);

    // The text on screen ("" once the time is over) and its colour.
    std::string message;
    Color color{1, 1, 1, 1};
    // Seconds left.
    float timer = 0;
    // World time until which the message stays on screen.
    double shownUntil = -1;
    bool showing() const;
};

}  // namespace sk
