// The corpse's death view, respawn countdown and coming to rest.
#include "game/player/RagdollController.h"

#include "game/accounts/StoredKeys.h"
#include "game/match/MatchKeys.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/gui/Display.h"
#include "platform/gui/GUI.h"
#include "platform/net/NetworkClient.h"
#include "platform/physics/Rigidbody.h"
#include "platform/store/PlayerPrefs.h"

namespace sk {

// Takes a corpse from death to rest. The messages registered in Awake decide its role:
// RespawnAfter shows the label and starts Countdown, while clearCamera removes the camera. Start
// counts the death and runs Freeze beside any countdown, and both sequences end in freezeBodies.
// Only Countdown asks for a new character; EndRespawn cuts everything short without one.
void RagdollController::Deserialize(Fields& f) {
    readSkin(f, "guiSKin", guiSKin);
    f.getRef("cam", cam);
    f.get("timer", timer);
    // A countdown that starts below 1 second would never reach its end.
    if (timer < 1) f.error("timer", str("the respawn countdown is ", timer, " s; it must be at least 1"));
}

void RagdollController::Awake() {
    onMessage("RespawnAfter", &RagdollController::RespawnAfter);
    onMessage("clearCamera", &RagdollController::clearCamera);
}

void RagdollController::RespawnAfter() {
    gui = true;
    startSequence(Countdown(), "respawn countdown");
}

void RagdollController::clearCamera() {
    if (cam) world().destroy(cam.get());
}

void RagdollController::EndRespawn() {
    // This stops Freeze as well as Countdown, so the bodies have to be frozen directly below.
    stopAllSequences();
    gui = false;
    if (cam) world().destroy(cam.get());
    freezeBodies();
}

// The death is counted only if RespawnAfter has already set gui and the camera still exists.
// Deaths keeps the total before this death: a stored 7 gives Deaths 7 and a stored 8.
void RagdollController::Start() {
    if (gui && cam) {
        Deaths.in(world()) = prefs().getInt(StoredKeys::Deaths, 0);
        prefs().setInt(StoredKeys::Deaths, Deaths.in(world()) + 1);
    }
    // Freeze gets its own copy of timer, so the ticks of Countdown do not shorten its wait.
    startSequence(Freeze(timer), "freeze");
}

Sequence RagdollController::Countdown() {
    for (;;) {
        co_await seconds(1);
        // From 5, the label shows 4, 3, 2 and 1, and the fifth tick ends the countdown.
        timer -= 1;
        // At or below 0: a countdown that skipped past 0 still ends.
        if (timer > 0) continue;
        if (cam) world().destroy(cam.get());
        // The corpse comes to rest before the countdown leaves it.
        freezeBodies();
        std::string team;
        auto& net = world().system<NetworkClient>();
        if (net.inRoom()) net.localPlayer().get(MatchKeys::TeamName, team);
        if (GameObject* network = world().findWithTag("Network"))
            network->SendMessage("SpawnPlayer", team);
        else
            log().error("RagdollController: no object tagged \"Network\" to respawn the player");
        world().destroy(this);
        co_return;
    }
}

Sequence RagdollController::Freeze(int s) {
    co_await seconds(s);
    freezeBodies();
}

void RagdollController::freezeBodies() {
    // Freeze and Countdown can both get here; the later call does nothing.
    if (frozen_) return;
    frozen_ = true;
    GameObject* root = gameObject();
    while (root->parentObject())
        root = root->parentObject();
    for (auto* body : root->GetComponentsInChildren<Rigidbody>(true))
        body->setKinematic(true);
}

void RagdollController::OnGUI() {
    if (!gui || !cam) return;
    const int w = display().width();
    const int h = display().height();
    GUI::skin = guiSKin;
    GUI::Label(Rect(static_cast<float>(w / 2 - 75), static_cast<float>(h / 2 - 15), 150, 30),
               str("Respawn in: ", timer));
}

}  // namespace sk
