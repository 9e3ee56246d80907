// LoginInterface: the login panel and its sub-panels (login form, registration, recovery, the
// keep-or-reset question after a registration, the single-player load and profile panels). Exactly one
// sub-panel is up at a time; `SetScreen` chooses it. Its forms hand their fields to the account client,
// whose messages appear on the panel's feedback line.
#pragma once

#include <cstdint>
#include <string>

#include "game/ui/ButtonAction.h"
#include "platform/core/Component.h"
#include "platform/core/WorldStatic.h"

namespace sk {

class InputField;
class World;
class Text;

class LoginInterface : public Component {
public:
    SK_COMPONENT(LoginInterface)

    static inline WorldStatic<Ref<LoginInterface>> instance;

    // The welcome line shown with the login form (its trailing blank belongs to it).
    static constexpr const char* kLoginHelp =
        "Login , Create New Account or Recover your Password\n- Recover Your rank by Login\n-To see Leader "
        "Board you need to login to your account\n- If you want to submit your offline rank to your "
        "account will not work ";
    static constexpr const char* kRegisterHelp = "Fill all the fields to create your account";
    // The menu button actions the panel takes over while it exists.
    static constexpr ButtonAction kRoutedActions[] = {ButtonAction::GoLoginMain, ButtonAction::ShowRegister,
                                                      ButtonAction::Login, ButtonAction::Register};

    // Scene data: paths from this object's root.
    Ref<Text> Feedback;
    Ref<GameObject> Main, Register, Recover;
    Ref<InputField> Username, Password;
    Ref<InputField> RecoverUsername;
    Ref<InputField> RegisterUsername, RegisterPassword, RegisterPasswordConfirm;
    Ref<GameObject> keepOrResetStatsPanel;
    Ref<GameObject> loadSavePanel;             // may be absent
    Ref<GameObject> profileSingleplayerPanel;  // may be absent

    void Deserialize(Fields& f) override;
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // 0 login form, 1 registration, 2 recovery, 3 keep-or-reset, 4 single-player load, 5 single-player
    // profile, 6 the single-player leaderboard (the login form first when nobody has signed in), -1 none.
    // Every screen leaves only its own sub-panel up; another number changes nothing.
    void SetScreen(int32_t screen);
    // The login form, for sending the single-player totals once signed in.
    void SubmitScores();
    // What the panel does at start (the stored name and password into the form, the account client's
    // feedback line and keep-or-reset question onto this panel); once. The scene's panel switch calls it
    // before it hides the panel, whose own start then waits until it is shown.
    void prepare();

    // The forms' buttons.
    void submitLogin();
    void submitRegister();
    void submitRecover();
    // The keep-or-reset answer: the new account takes the device's progress, or starts afresh.
    void answerKeepStats(bool keep);

    // The end of a single-player login: the login screen's object hidden, and the single-player profile
    // panel shown (or hidden too). Nothing without a login screen in the world.
    static void showSingleplayerProfile(World& world, bool profile);

private:
    void showFeedback(const std::string& text, bool white);
    void hookAccountClient();
    bool prepared_ = false;
    bool hooked_ = false;
};

}  // namespace sk
