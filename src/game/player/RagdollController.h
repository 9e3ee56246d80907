// RagdollController: the corpse left by a death. On the victim's own client it shows the death view
// and the respawn countdown, counts the death in the stored settings and, when the countdown ends,
// asks the match manager for a new character; elsewhere it is only a body that comes to rest.
#pragma once

#include "platform/core/Component.h"
#include "platform/core/WorldStatic.h"
#include "platform/gui/GUIStyle.h"

namespace sk {

class RagdollController : public Component {
public:
    SK_COMPONENT(RagdollController)

    // The last stored death count the local corpse read.
    static inline WorldStatic<int> Deaths{0};

    // Template data: "guiSKin", "cam" (path of the death-view camera object), "timer" (whole
    // seconds, at least 1).
    GUISkin guiSKin;
    Ref<GameObject> cam;
    int timer = 5;
    bool gui = false;

    void Deserialize(Fields& f) override;
    void Awake() override;
    void Start() override;
    void OnGUI() override;

    // Message "RespawnAfter": this is the local player's corpse; the countdown starts.
    void RespawnAfter();
    // Message "clearCamera": another player's corpse has no death view.
    void clearCamera();
    // The round restarts: the countdown and the death view end here, without asking for a spawn.
    void EndRespawn();

private:
    Sequence Countdown();
    Sequence Freeze(int seconds);
    void freezeBodies();
    bool frozen_ = false;
};

}  // namespace sk
