// VehicleDetector: the local player's link to vehicles. On foot it looks along the view for a vehicle
// within reach, prompts "[E] To Enter", checks the side and the one-active-vehicle rule, takes
// ownership if needed and, on E, puts the player in. In a vehicle it is the chase camera behind the
// turret. Others read `CurrentVehicle` to know whether the local player sits in a vehicle.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/WorldStatic.h"
#include "platform/gui/Display.h"
#include "platform/net/INetworkCallbacks.h"

namespace sk {

class VehicleBehaviour;

enum class CameraMode { FPS = 0, VehicleChase = 1, HelicopterChase = 2 };

class VehicleDetector : public Component, public INetworkCallbacks {
public:
    SK_COMPONENT(VehicleDetector)

    // The local player's detector.
    static inline WorldStatic<Ref<VehicleDetector>> instance;

    // Template data: "maxInteractDistance", "VerticalOffset", "ObjectsToDisableWhenUsingVehicle" (object
    // paths below this one, looked up when needed: the first-person weapons are added at run time).
    void Deserialize(Fields& f) override;
    std::vector<std::string> ObjectsToDisableWhenUsingVehicle;

    float maxInteractDistance = 7;
    float VerticalOffset = 7;  // height of the helicopter chase camera above the helicopter
    Vector3 OriginalPos{0, 0, 0};
    CameraMode mode = CameraMode::FPS;
    // The vehicle the local player sits in, or none.
    Ref<GameObject> CurrentVehicle;
    float x = 0, y = 0;  // chase camera pitch and yaw
    // The in-match prompt shown now ("" for none) and when it goes.
    std::string prompt;
    double promptUntil = 0;

    void Awake() override;
    void Update() override;
    void LateUpdate() override;
    void OnGUI() override;
    void OnDestroy() override;
    // Leaving the room (or losing it) takes the player out of his seat.
    void OnLeftRoom() override;
    void OnDisconnected(const std::string& reason) override;

    // The vehicles' EnterVehicle: the player sits in `vehicle` with that camera. The on-foot look is
    // suspended and the cursor taken for the chase camera until the player is out again.
    void takeSeat(GameObject* vehicle, CameraMode cameraMode);
    // The player leaves the driver's seat without getting out (his character is being removed): the
    // vehicle is told by the message "ReleaseDriver" that nobody drives it now.
    void ReleaseCurrentVehicle();
    // Back on foot: the view returns to the character, and no current vehicle. Every way out (the exit
    // key, death, a team swap, a restart, leaving the room) ends here: the look sensitivity comes back
    // and the cursor is given back as it was before entering, unless something else (a menu) has taken
    // it over meanwhile.
    void leaveVehicle();
    // Chase camera degrees per mouse unit: the player's look sensitivity (the settings' default
    // without settings), as on foot.
    float chaseSensitivity();
    // The root object of the local player's character.
    GameObject* playerRoot() const;
    // Shows an in-match prompt for `seconds`.
    void showPrompt(const std::string& text, double seconds = 1);

    // What looking at a vehicle within reach did this frame (E pressed or not).
    enum class Interaction { None, Prompted, Refused, OwnershipRequested, Entered };
    Interaction interactWith(VehicleBehaviour& vehicle, bool pressed);
    // The prompt of a level-locked object the view rests on.
    static std::string rankPrompt(int level);
    // False (with the prompt) while the local account's level is below what `object` or one of its
    // parents asks for; true when nothing is asked.
    bool levelAllows(GameObject& object);
    // The vehicle this player asked for and gets into as soon as it is handed over (while the
    // request is fresh and the vehicle still free), or none.
    GameObject* pendingVehicle() const { return pending_.get(); }
    // How long a request for a vehicle waits for the hand-over before the player has to ask again.
    static constexpr double kRequestSeconds = 2.0;

private:
    // Gets into the vehicle asked for once it is ours; drops the request when it went to another
    // player, got driven or timed out.
    void finishPendingEntry();
    Ref<GameObject> pending_;
    double pendingUntil_ = 0;
    int pendingEpoch_ = 0;  // the vehicle's ownership epoch when the player asked
    // The frame the player last got out: the E that got him out does not also get him back in.
    int64_t leftFrame_ = -1;
    void lookForVehicle();
    // Hides the listed objects while in a vehicle and shows again those it hid.
    void showOnFootObjects(bool show);
    std::vector<Ref<GameObject>> hidden_;
    void enter(VehicleBehaviour& vehicle);
    // Gives back the look and the cursor taken by takeSeat (once per seat).
    void restoreOnFoot();
    bool seated_ = false;
    CursorLockMode cursorLockBefore_ = CursorLockMode::None;
    bool cursorVisibleBefore_ = true;
};

}  // namespace sk
