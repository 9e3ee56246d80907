// UIHandler: the two top-level panels of the login scene, of which one is up at a time: the login panel
// (sign in, register, recover) and the welcome-and-region panel. It also carries the scene buttons that
// belong to neither panel alone: switching between them and choosing a region.
#pragma once

#include <string>

#include "platform/core/Component.h"
#include "platform/core/WorldStatic.h"

namespace sk {

class UIHandler : public Component {
public:
    SK_COMPONENT(UIHandler)

    static inline WorldStatic<Ref<UIHandler>> instance;

    // Scene data: paths from this object's root.
    Ref<GameObject> LoginInterface;           // the login panel
    Ref<GameObject> UserInfoAndRegionSelect;  // the welcome-and-region panel

    void Deserialize(Fields& f) override;
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // The login panel on its login form; the welcome panel hidden.
    void ShowLogin();
    // The welcome panel with the current account (a guest when nobody has signed in); the login panel
    // hidden.
    void ShowWelcome();
    // The guest button: the guest account (unless one is signed in), the login panel hidden, and the
    // welcome panel greeting the account.
    void PlayAsGuest();
    // A region button: connects through the connection manager, which loads the lobby.
    void JoinRegion(const std::string& region);
};

}  // namespace sk
