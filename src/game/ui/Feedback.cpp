// The lobby's popup panel.
#include "game/ui/Feedback.h"

#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/core/World.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Display.h"
#include "platform/gui/GUI.h"
#include "platform/gui/Text.h"

namespace sk {

// Shows one message at a time for a set number of seconds. Show and Close change the open state
// and the message, Update ends the popup when its time is up, and applyPanel copies that state to
// the scene's panel and text. The static forms reach the component through the world's instance
// slot, which Awake fills and OnDestroy clears.
void Feedback::Deserialize(Fields& f) {
    f.getRef("FeedbackObj", FeedbackObj);
    f.getComponentRef("FeedbackText", FeedbackText);
}

void Feedback::Awake() {
    if (Feedback* other = instance.in(world()).get(); other && other != this) {
        // The one that came first keeps the popup that may be open; this scene's copy goes.
        duplicate_ = true;
        world().destroy(gameObject());
        return;
    }
    instance.in(world()) = Ref<Feedback>(this);
    GameObject* root = gameObject();
    // The flag goes on the topmost parent, so the whole hierarchy holding this object is kept
    // across scene loads.
    while (root->parentObject())
        root = root->parentObject();
    root->dontDestroyOnLoad = true;
    // Nothing is open yet, so this hides a panel that the scene saved as active.
    applyPanel();
}

void Feedback::OnDestroy() {
    // A duplicate never took the slot, so its removal leaves the first one registered.
    if (instance.in(world()).get() == this) instance.in(world()) = Ref<Feedback>();
}

void Feedback::applyPanel() {
    if (GameObject* panel = FeedbackObj.get()) {
        // Above every other screen.
        if (Canvas* canvas = panel->GetComponentInParent<Canvas>()) canvas->sortingOrder = 2;
        if (panel->activeSelf() != open_) panel->SetActive(open_);
    }
    if (Text* text = FeedbackText.get()) {
        text->richText = false;
        text->text = message_;
    }
}

void Feedback::Update() {
    if (duplicate_) return;
    if (open_) {
        // Measured on unscaled time, so slowing or pausing the game clock does not hold the popup
        // open. Opened at 12.0 with hideAt 3, it closes in the first update at 15.0 or later.
        timer = static_cast<float>(time().unscaledTime - openedAt_);
        if (timer >= hideAt) open_ = false;
    }
    applyPanel();
}

void Feedback::OnGUI() {
    if (duplicate_ || !open_ || FeedbackObj) return;
    const float w = static_cast<float>(display().width());
    const float h = static_cast<float>(display().height());
    GUI::depth = -10;
    // Centred, 440 by 80: on a 1280 by 720 display its corner is at 420, 320.
    GUI::Box(Rect(w / 2 - 220, h / 2 - 40, 440, 80), GUIContent(message_));
}

void Feedback::Show(const std::string& message, float seconds) {
    message_ = message;
    open_ = true;
    openedAt_ = time().unscaledTime;
    timer = 0;
    hideAt = seconds;
    applyPanel();
    log().info("popup: " + message);
}

void Feedback::Close() {
    open_ = false;
    applyPanel();
}

void Feedback::ShowPopup(World& world, const std::string& message, float seconds) {
    if (Feedback* f = instance.in(world).get())
        f->Show(message, seconds);
    else
        world.log().info("popup (no popup panel in the scene): " + message);
}

void Feedback::ClosePopup(World& world) {
    if (Feedback* f = instance.in(world).get()) f->Close();
}

}  // namespace sk
