// The login scene's two panels.
#include "game/accounts/UIHandler.h"

#include "game/accounts/AccountUtility.h"
#include "game/accounts/Authentication.h"
#include "game/accounts/LoginInterface.h"
#include "game/accounts/WelcomeWindowBehaviour.h"
#include "game/lobby/ConnectMenu.h"
#include "game/ui/MenuButton.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"

namespace sk {

void UIHandler::Deserialize(Fields& f) {
    f.getRef("LoginInterface", LoginInterface);
    f.getRef("UserInfoAndRegionSelect", UserInfoAndRegionSelect);
}

void UIHandler::Awake() {
    instance.in(world()) = Ref<UIHandler>(this);
    onMessage("ShowLogin", &UIHandler::ShowLogin);
    onMessage("ShowWelcome", &UIHandler::ShowWelcome);
    onMessage("JoinRegion", &UIHandler::JoinRegion);
    Ref<UIHandler> self(this);
    MenuButton::setRoute(world(), ButtonAction::PlayAsGuest, [self](MenuButton&) {
        if (UIHandler* handler = self.get()) handler->PlayAsGuest();
    });
}

void UIHandler::Start() {
    // The scene opens on the welcome panel, as the account client starts: a guest can pick a region at
    // once, and signing in is one button away.
    if (GameObject* login = LoginInterface.get()) {
        if (auto* screen = login->GetComponent<sk::LoginInterface>()) screen->prepare();
        login->SetActive(false);
    }
    if (GameObject* welcome = UserInfoAndRegionSelect.get()) welcome->SetActive(true);
}

void UIHandler::OnDestroy() {
    if (instance.in(world()).get() != this) return;
    instance.in(world()) = Ref<UIHandler>();
    MenuButton::clearRoute(world(), ButtonAction::PlayAsGuest);
}

void UIHandler::PlayAsGuest() {
    // An account that is signed in stays signed in: the guest is made only without one, and the
    // welcome then greets whoever plays.
    AccountUtility::GenerateGuest(world());
    if (GameObject* login = LoginInterface.get()) login->SetActive(false);
    if (GameObject* welcome = UserInfoAndRegionSelect.get()) welcome->SetActive(true);
    if (WelcomeWindowBehaviour* w = WelcomeWindowBehaviour::instance.in(world()).get()) {
        const Account& a = Authentication::MyAccount.in(world());
        w->SetUserInfo(a.username, a.experience, a.level);
    }
}

void UIHandler::ShowLogin() {
    if (GameObject* welcome = UserInfoAndRegionSelect.get()) welcome->SetActive(false);
    if (GameObject* login = LoginInterface.get()) login->SetActive(true);
    if (sk::LoginInterface* screen = sk::LoginInterface::instance.in(world()).get()) screen->SetScreen(0);
}

void UIHandler::ShowWelcome() {
    if (GameObject* login = LoginInterface.get()) login->SetActive(false);
    if (GameObject* welcome = UserInfoAndRegionSelect.get()) welcome->SetActive(true);
    if (WelcomeWindowBehaviour* w = WelcomeWindowBehaviour::instance.in(world()).get())
        w->ShowCurrentAccount();
}

void UIHandler::JoinRegion(const std::string& region) {
    ConnectMenu* menu = ConnectMenu::instance.in(world()).get();
    if (!menu) {
        log().error(str("UIHandler: no connection manager in this scene to join region \"", region, "\""));
        return;
    }
    menu->JoinRegion(region);
}

}  // namespace sk
