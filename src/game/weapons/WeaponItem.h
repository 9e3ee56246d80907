// WeaponItem: a weapon lying in the world, shared by the room. Walking into its trigger offers it to
// the local player's WeaponPickUp; taking it is a request to the room's master, who grants it to the
// first asker and removes it over the network, so one crate serves one player, on every client and
// for every late joiner.
#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/net/RpcReceiver.h"

namespace sk {

class NetworkView;

class WeaponItem : public Component, public RpcReceiver {
    SK_COMPONENT(WeaponItem)

public:
    // Seconds a take waits for the master's answer before it may be asked again.
    static constexpr double kRequestSeconds = 2;

    // Template data: "weaponName", the weapon it gives; the object is named after it.
    std::string weaponName;

    void Deserialize(Fields& f) override;
    void Awake() override;
    void Start() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

    // Asks for this pick-up; false while an earlier request still waits. Without a network view (a
    // scene played alone) the take is granted at once.
    bool requestTake();
    bool requestPending() const;

    // Remote calls. "RequestTake" is answered on the master only, once per pick-up; "TakeGranted" is
    // believed only from the master and only by the client that asked.
    void RequestTake(const MessageInfo& info);
    void TakeGranted(const MessageInfo& info);

private:
    NetworkView* view() const;
    void grantedHere();

    bool granted_ = false;        // the master gave it away already
    double requestedUntil_ = -1;  // world time until which our request waits for an answer
};

}  // namespace sk
