// MenuButtonHandler: one selected button per group, and the way out of a match.
#include "game/ui/MenuButtonHandler.h"

#include "game/lobby/SceneNames.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "game/ui/MenuButton.h"
#include "game/vehicles/VehicleBehaviour.h"
#include "game/vehicles/VehicleDetector.h"
#include "platform/core/GameObject.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/net/NetworkClient.h"

namespace sk {

void MenuButtonHandler::Awake() {
    instance.in(world()) = Ref<MenuButtonHandler>(this);
}

void MenuButtonHandler::OnDestroy() {
    if (instance.in(world()).get() == this) instance.in(world()) = Ref<MenuButtonHandler>();
}

void MenuButtonHandler::SetButton(MenuButton& origin) {
    // Entries of buttons that are gone (their screen was destroyed) are dropped, whatever their group:
    // the list never holds more than one live entry per group.
    std::erase_if(ActiveButtons, [](const MenuButtonProperty& p) { return !p.button; });
    auto it = std::find_if(ActiveButtons.begin(), ActiveButtons.end(),
                           [&](const MenuButtonProperty& p) { return p.kind == origin.kind; });
    if (it != ActiveButtons.end()) {
        it->button->SetButtonUnSelected();
        ActiveButtons.erase(it);
    } else {
        log().info(kFirstOfKind);
    }
    ActiveButtons.push_back({origin.kind, Ref<MenuButton>(&origin)});
    origin.SetButtonSelected();
}

MenuButton* MenuButtonHandler::selected(const std::string& kind) const {
    for (const MenuButtonProperty& p : ActiveButtons)
        if (p.kind == kind && p.button) return p.button.get();
    return nullptr;
}

void MenuButtonHandler::StartLeaving(World& world) {
    Component* owner = RoomMultiplayerMenu::instance.in(world).get();
    if (!owner) owner = instance.in(world).get();
    if (!owner) {
        world.log().warning("MenuButtonHandler: nothing in this scene can run the way out of the match");
        return;
    }
    owner->startSequence(LeaveMatch(world), "MenuButtonHandler.leave");
}

Sequence MenuButtonHandler::LeaveMatch(World& world) {
    // Out of the vehicle first, so the others see the player on foot (and the vehicle free) before he goes.
    if (VehicleDetector* d = VehicleDetector::instance.in(world).get()) {
        if (GameObject* v = d->CurrentVehicle.get())
            if (auto* vehicle = v->GetComponent<VehicleBehaviour>()) {
                try {
                    vehicle->ExitVehicle();
                } catch (const std::exception& e) {
                    world.log().warning(str("MenuButtonHandler: leaving the vehicle failed: ", e.what()));
                }
            }
    }
    co_await seconds(1);
    NetworkClient& net = world.system<NetworkClient>();
    // The match manager loads the lobby when the room is left; loading it here too would load it twice.
    if (net.inRoom() && RoomMultiplayerMenu::instance.in(world)) {
        net.LeaveRoom();
        co_return;
    }
    if (net.inRoom()) net.LeaveRoom();
    world.scenes().loadScene(SceneNames::Main);
}

}  // namespace sk
