// TeamButton: the character preview beside the team choice. Its controls pick which of the three preview
// objects is shown: 1 the first team's character, 2 the second's, 3 the one of the death match.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/WorldStatic.h"

namespace sk {

class TeamButton : public Component {
public:
    SK_COMPONENT(TeamButton)

    static inline WorldStatic<Ref<TeamButton>> instance;

    // Template data: the three preview objects (paths).
    Ref<GameObject> CharacterA;
    Ref<GameObject> CharacterB;
    Ref<GameObject> CharacterZ;
    int curScreen = 0;

    void Deserialize(Fields& f) override;
    void Awake() override;
    void OnDestroy() override;

    // Also the message "SetScreen" (a control's binding). Any other number changes only curScreen.
    void SetScreen(int screen);
};

}  // namespace sk
