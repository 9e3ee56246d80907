// The team choice's character preview.
#include "game/match/TeamButton.h"

#include "platform/core/Content.h"
#include "platform/core/GameObject.h"

namespace sk {

// Shows one of three preview objects by screen number. Awake registers the component as its
// world's instance and binds the message that reaches SetScreen; OnDestroy withdraws it.
void TeamButton::Deserialize(Fields& f) {
    f.getRef("CharacterA", CharacterA);
    f.getRef("CharacterB", CharacterB);
    f.getRef("CharacterZ", CharacterZ);
}

void TeamButton::Awake() {
    instance.in(world()) = Ref<TeamButton>(this);
    onMessage("SetScreen", &TeamButton::SetScreen);
}

void TeamButton::OnDestroy() {
    // Another TeamButton may have registered since, and its entry must stay.
    if (instance.in(world()).get() == this) instance.in(world()) = Ref<TeamButton>();
}

void TeamButton::SetScreen(int screen) {
    curScreen = screen;
    if (screen < 1 || screen > 3) return;
    const Ref<GameObject>* shown[] = {&CharacterA, &CharacterB, &CharacterZ};
    // Screen 2 activates index 1, CharacterB, and deactivates the others.
    for (int i = 0; i < 3; ++i)
        if (GameObject* o = shown[i]->get(); o && o->activeSelf() != (i == screen - 1))
            o->SetActive(i == screen - 1);
}

}  // namespace sk
