// Feedback: the popup panel of the login and lobby scenes - a message on a panel for a given number of
// seconds. There is one per client: it survives scene loads, and a second one removes itself.
#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/WorldStatic.h"

namespace sk {

class Text;

class Feedback : public Component {
public:
    SK_COMPONENT(Feedback)

    static inline WorldStatic<Ref<Feedback>> instance;

    // Scene data: the panel shown while a popup is open and its text. Without them the popup is drawn
    // by the component itself.
    Ref<GameObject> FeedbackObj;
    Ref<Text> FeedbackText;
    // Seconds since the popup opened, and after how many it closes.
    float timer = 0;
    float hideAt = 0;

    void Deserialize(Fields& f) override;
    void Awake() override;
    void Update() override;
    void OnGUI() override;
    void OnDestroy() override;

    // Shows the message for `seconds`; a new popup replaces the one open.
    void Show(const std::string& message, float seconds);
    void Close();
    bool isOpen() const { return open_; }
    const std::string& message() const { return message_; }

    // Through the instance of the given client's world; without one the message is only logged.
    static void ShowPopup(World& world, const std::string& message, float seconds);
    static void ClosePopup(World& world);

private:
    void applyPanel();
    bool open_ = false;
    double openedAt_ = 0;
    std::string message_;
    bool duplicate_ = false;
};

}  // namespace sk
