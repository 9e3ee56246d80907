// The match screen's prompt line.
#include "game/ui/IngameFeedback.h"

#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/gui/Display.h"
#include "platform/gui/GUI.h"
#include "platform/gui/Text.h"

namespace sk {

// Shows a single prompt until a deadline on the game clock. ShowFeedback stores the message and
// deadline; each Update derives the remaining time and visibility from them and passes the result
// to the background and text. OnGUI draws the prompt itself when there is no text component.
void IngameFeedback::Deserialize(Fields& f) {
    f.getRef("background", background);
    f.getComponentRef("text", text);
}

void IngameFeedback::Awake() {
    // The latest component to wake takes the slot, replacing an earlier one.
    instance.in(world()) = Ref<IngameFeedback>(this);
}

void IngameFeedback::OnDestroy() {
    if (instance.in(world()).get() == this) instance.in(world()) = Ref<IngameFeedback>();
}

void IngameFeedback::Update() {
    const double now = time().time;
    // Recomputed from the deadline instead of counted down, so no error builds up: with closesAt_
    // 25 and a clock of 23.5, 1.5 seconds remain.
    timer = static_cast<float>(closesAt_ - now);
    visible_ = timer > 0;
    if (!visible_) {
        timer = 0;
        IsOpened = false;
    }
    if (GameObject* b = background.get(); b && b->activeSelf() != visible_) b->SetActive(visible_);
    if (Text* t = text.get()) {
        t->richText = false;
        t->text = visible_ ? msg : std::string();
    }
}

void IngameFeedback::OnGUI() {
    if (!visible_ || text) return;
    const float w = static_cast<float>(display().width());
    const float h = static_cast<float>(display().height());
    GUI::Box(Rect(w / 2 - 150, h - 120, 300, 30), GUIContent(msg));
}

void IngameFeedback::ShowFeedback(const std::string& message, float seconds) {
    msg = message;
    timer = seconds;
    // A new prompt replaces the message and deadline of the old one. It becomes visible at the
    // next Update, though IsOpened is set at once.
    closesAt_ = time().time + seconds;
    IsOpened = true;
}

void IngameFeedback::CloseFeedback() {
    timer = 0;
    // Moving the deadline to now makes the next Update find no time left; that Update hides the
    // prompt and clears IsOpened.
    closesAt_ = time().time;
}

void IngameFeedback::Show(World& world, const std::string& message, float seconds) {
    World* w = &world;
    if (IngameFeedback* f = instance.in(*w).get())
        f->ShowFeedback(message, seconds);
    else
        w->log().info("prompt (no prompt line in the scene): " + message);
}

}  // namespace sk
