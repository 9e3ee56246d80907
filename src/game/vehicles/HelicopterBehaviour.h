// HelicopterBehaviour: the game side of a flyable, armed helicopter, a twin of the ground vehicle:
// the same ownership (the owner flies it and, while a pilot sits in it, fires its weapons; the other
// clients follow a per-tick stream), weapon records, weapon keys, fire timing, muzzle flashes, E to
// get out after half a second, ramming and sides. It differs in the flight (the HelicopterController
// on the same object), the aim (the view ray's hit point, which travels in the stream), a helicopter
// parked on the ground being frozen in place, the hit sounds and the chase camera.
#pragma once

#include <vector>

#include "game/vehicles/VehicleBehaviour.h"
#include "platform/audio/AudioClip.h"

namespace sk {

class HelicopterController;

class HelicopterBehaviour : public VehicleBehaviour {
public:
    SK_COMPONENT(HelicopterBehaviour)

    // The state one tick carries, in stream order.
    struct HeliState {
        bool IsBeingDriven = false;
        Vector3 position{0, 0, 0};
        Vector3 velocity{0, 0, 0};
        Quaternion rotation{1, 0, 0, 0};
        bool IsShooting = false;
        int CurrentWeapon = 0;
        Vector3 lastMousePos{0, 0, 0};
        float mainRotorSpeed = 0;
        float tailRotorSpeed = 0;
        std::string teamName;
        float Health = 100;
        bool operator==(const HeliState&) const = default;
    };
    static void serializeHeli(NetStream& stream, HeliState& s);
    bool acceptHeli(const HeliState& s, std::string& reason) const;

    // Template data as the ground vehicle's (no turret), plus "HitClips" (one plays at every collision).
    void Deserialize(Fields& f) override;
    std::vector<AudioClip> HitClips;

    Ref<HelicopterController> heli;
    // The aim point: the view ray's last hit (the helicopter fires at it even when the ray now misses).
    Vector3 lastMousePos{0, 0, 0};
    // Hit sounds played by this copy.
    int hitClipsPlayed = 0;

    void Awake() override;
    void OnGUI() override;
    void OnCollisionEnter(const Collision& collision) override;
    void OnSerializeNetworkView(NetStream& stream, bool isWriting) override;

    void EnterVehicle() override;
    // A ray from 0.25 above the origin straight down, 0.5 long, past the helicopter's own colliders.
    bool IsOnGround() const;
    // Slower than this on the ground without a pilot, it is parked and frozen in place.
    static constexpr float kParkedSpeed = 0.5f;
    // 5 units to the left (or the first free spot around), where "TeleportPosition" puts the pilot.
    Vector3 exitPoint() const override;

protected:
    void localStep(float dt) override;
    void remoteStep(float dt) override;
    void setSeatLayer(int layer) override;
    void stopDriving() override;

private:
    void aim();
    void fire();
    void replay();
    void playAudio(bool on);
    HeliState captureHeli() const;
    void applyHeli(const HeliState& s);
    bool haveAim_ = false;
    HeliState lastSentHeli_;
};

}  // namespace sk
