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

void PopupInfoMessage::Awake() {
    instance = Ref<PopupInfoMessage>(this);
}

void PopupInfoMessage::OnDestroy() {
    if (instance.get() == this) instance = Ref<PopupInfoMessage>();
}

bool PopupInfoMessage::showing() const {
    return time().time < shownUntil;
}

void PopupInfoMessage::ShowMessage(const std::string& text, const Color& c) {
    message = text;
    color = c;
    shownUntil = time().time + 0.5;
    log().info(str("popup: ", text));
}

void PopupInfoMessage::Show(const std::string& text, const Color& c) {
    if (PopupInfoMessage* p = instance.get().get())
        p->ShowMessage(text, c);
    else if (World* w = World::current())
        w->log().info(str("popup: ", text));
}

void PopupInfoMessage::OnGUI() {
    if (!showing()) return;
    const float w = static_cast<float>(Screen::width());
    const float h = static_cast<float>(Screen::height());
    GUI::color = color;
    GUI::Label(Rect(w / 2 - 100, h / 2 + 40, 200, 30), message);
}

}  // namespace sk
