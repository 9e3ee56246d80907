// ServerChose: the region dialog of the lobby. Each button connects to one region with the dialog's own
// version string; when the connection drops, the lobby panel is hidden and the dialog shown again.
#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/net/INetworkCallbacks.h"

namespace sk {

class ServerChose : public Component, public INetworkCallbacks {
public:
    SK_COMPONENT(ServerChose)

    // Scene data.
    std::string GameVersion = "2.0";
    Ref<GameObject> lob;           // the lobby panel
    Ref<GameObject> serverdialog;  // the region dialog

    void Deserialize(Fields& f) override;
    void Awake() override;

    void us() { connect("us"); }
    void eu() { connect("eu"); }
    void au() { connect("au"); }
    void asia() { connect("asia"); }
    void jp() { connect("jp"); }
    // Disconnects the world's client from the service.
    static void chooseserverondisconect(World& world);

    void OnDisconnected(const std::string& reason) override;

private:
    void connect(const std::string& region);
    std::string lobPath_, dialogPath_;
};

}  // namespace sk
