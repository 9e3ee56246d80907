// The match screen's notice line.
#include "game/ui/PopupInfoMessage.h"

#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Str.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/gui/Display.h"
#include "platform/gui/GUI.h"

namespace sk {

// Keeps one notice at a time and draws it until a world time fixed when it was shown. Callers go
// through Show, which finds the scene's instance; ShowMessage stores text, colour and end time,
// OnGUI draws them, and Update counts down and empties the text.
void PopupInfoMessage::Awake() {
    instance.in(world()) = Ref<PopupInfoMessage>(this);
}

void PopupInfoMessage::OnDestroy() {
    if (instance.in(world()).get() == this) instance.in(world()) = Ref<PopupInfoMessage>();
}

bool PopupInfoMessage::showing() const {
    return time().time < shownUntil;
}

void PopupInfoMessage::Update() {
    timer = static_cast<float>(shownUntil - time().time);
    if (timer <= 0) {
        timer = 0;
        message.clear();
    }
}

void PopupInfoMessage::ShowMessage(const std::string& text, const Color& c) {
    message = text;
    color = c;
    timer = kShowSeconds;
    shownUntil = time().time + kShowSeconds;
    log().info(str("popup: ", text));
}

void PopupInfoMessage::Show(World& world, const std::string& text, const Color& c) {
    World* w = &world;
    if (PopupInfoMessage* p = instance.in(*w).get())
        p->ShowMessage(text, c);
    else
        w->log().info(str("popup: ", text));
}

void PopupInfoMessage::OnGUI() {
    // The time is tested here as well, so an expired notice is not drawn even if Update has not
    // yet cleared it.
    if (!showing() || message.empty()) return;
    const float w = static_cast<float>(display().width());
    const float h = static_cast<float>(display().height());
    GUI::color = color;
    // Centred across and just below the middle: at 1280 x 720 the box starts at 540, 400.
    GUI::Label(Rect(w / 2 - 100, h / 2 + 40, 200, 30), message);
}

}  // namespace sk
