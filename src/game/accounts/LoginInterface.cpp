// The login panel.
#include "game/accounts/LoginInterface.h"

#include "game/accounts/Authentication.h"
#include "game/accounts/StoredKeys.h"
#include "game/ui/MenuButton.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/World.h"
#include "platform/gui/InputField.h"
#include "platform/gui/Text.h"
#include "platform/store/PlayerPrefs.h"

namespace sk {

namespace {
// A null reference is skipped, so panels the scene leaves out need no check at the call sites.
void show(const Ref<GameObject>& panel, bool on) {
    if (GameObject* o = panel.get()) o->SetActive(on);
}
// A missing field reads as an empty string, so a form without it still submits and the account
// client gets the blank.
std::string textOf(const Ref<InputField>& field) {
    const InputField* f = field.get();
    return f ? f->text() : std::string();
}
}  // namespace

void LoginInterface::Deserialize(Fields& f) {
    f.getComponentRef("Feedback", Feedback);
    f.getRef("Main", Main);
    f.getRef("Register", Register);
    f.getRef("Recover", Recover);
    f.getComponentRef("Username", Username);
    f.getComponentRef("Password", Password);
    f.getComponentRef("RecoverUsername", RecoverUsername);
    f.getComponentRef("RegisterUsername", RegisterUsername);
    f.getComponentRef("RegisterPassword", RegisterPassword);
    f.getComponentRef("RegisterPasswordConfirm", RegisterPasswordConfirm);
    f.getRef("keepOrResetStatsPanel", keepOrResetStatsPanel);
    f.getRef("loadSavePanel", loadSavePanel);
    f.getRef("profileSingleplayerPanel", profileSingleplayerPanel);
}

// Publishes this panel as the world's login screen and connects two ways in: named messages, and
// the menu button routes below. A later panel replaces an earlier one here, which is why OnDestroy
// compares the instance before it undoes anything.
void LoginInterface::Awake() {
    instance.in(world()) = Ref<LoginInterface>(this);
    onMessage("SetScreen", &LoginInterface::SetScreen);
    onMessage("SubmitScores", &LoginInterface::SubmitScores);
    onMessage("Login", &LoginInterface::submitLogin);
    onMessage("Register", &LoginInterface::submitRegister);
    onMessage("Recover", &LoginInterface::submitRecover);
    onMessage("KeepStats", [this](const MessageArg&) { answerKeepStats(true); });
    onMessage("ResetStats", [this](const MessageArg&) { answerKeepStats(false); });
    // The panel's menu buttons: their actions come here while the panel exists.
    Ref<LoginInterface> self(this);
    // These actions must stay the same set as kRoutedActions, because OnDestroy clears by that
    // list. One added only here would keep its route after the panel is gone.
    const std::pair<ButtonAction, void (*)(LoginInterface&)> routes[] = {
        {ButtonAction::GoLoginMain, [](LoginInterface& l) { l.SetScreen(0); }},
        {ButtonAction::ShowRegister, [](LoginInterface& l) { l.SetScreen(1); }},
        {ButtonAction::Login, [](LoginInterface& l) { l.submitLogin(); }},
        {ButtonAction::Register, [](LoginInterface& l) { l.submitRegister(); }},
    };
    for (auto [action, call] : routes)
        MenuButton::setRoute(world(), action, [self, call](MenuButton&) {
            // The route holds a reference rather than a bare pointer, so a click that arrives
            // after the panel is destroyed does nothing.
            if (LoginInterface* screen = self.get()) call(*screen);
        });
}

void LoginInterface::Start() {
    prepare();
}

void LoginInterface::prepare() {
    // Start and an earlier direct call both come through here. The flag lets only the first one
    // act, so a late Start cannot overwrite what the user has typed since.
    if (prepared_) return;
    prepared_ = true;
    PlayerPrefs& prefs = world().system<PlayerPrefs>();
    // An empty stored name leaves the field's own text as it is; the remembered password below is
    // treated the same way.
    if (InputField* name = Username.get(); name && !prefs.getString(StoredKeys::Username).empty())
        name->setText(prefs.getString(StoredKeys::Username));
    if (InputField* pass = Password.get()) {
        const std::string remembered = prefs.rememberedPassword();
        if (!remembered.empty()) pass->setText(remembered);
    }
    hookAccountClient();
}

// Without an account client nothing is connected and hooked_ stays false. Since prepare runs once,
// the client has to exist by the time of that first call.
void LoginInterface::hookAccountClient() {
    Authentication* auth = Authentication::instance.in(world()).get();
    if (!auth) return;
    // The feedback line is handed over before the last message is repeated, so that the repeat can
    // reach this panel.
    auth->FeedbackText = Feedback;
    // What the client said before this panel existed is not lost.
    auth->showFeedback(auth->feedback, auth->feedbackColor);
    // The client outlives this scene: the hook holds a reference that reads null once the panel is gone.
    Ref<LoginInterface> self(this);
    // Remembers that this panel set the client's callback; OnDestroy removes the callback only in
    // that case.
    hooked_ = true;
    auth->onKeepOrReset = [self](Authentication&) {
        if (LoginInterface* screen = self.get()) screen->SetScreen(3);
    };
}

void LoginInterface::OnDestroy() {
    // A panel that has already been replaced leaves everything alone: the instance, the routes and
    // the callback then belong to its successor.
    if (instance.in(world()).get() != this) return;
    instance.in(world()) = Ref<LoginInterface>();
    for (ButtonAction a : kRoutedActions)
        MenuButton::clearRoute(world(), a);
    // Without this panel nobody would answer the question: the scene's keepStats holds again.
    if (hooked_)
        if (Authentication* auth = Authentication::instance.in(world()).get()) auth->onKeepOrReset = nullptr;
}

// Goes through the account client when there is one, otherwise straight to the text. When white is
// false the colour in use is kept: the client's, or failing that the text's own.
void LoginInterface::showFeedback(const std::string& text, bool white) {
    Authentication* auth = Authentication::instance.in(world()).get();
    const Color color = white            ? Authentication::kWhite
                        : auth           ? auth->feedbackColor
                        : Feedback.get() ? Feedback.get()->color
                                         : Authentication::kWhite;
    if (auth) {
        auth->showFeedback(text, color);
    } else if (Text* t = Feedback.get()) {
        t->text = text;
        t->color = color;
        // The direct path draws the message literally, without reading markup in it.
        t->richText = false;
    }
}

// Hides and shows by comparing the number with each sub-panel, so -1 and 6 match none and close
// them all. For 6 with an empty username, the nested call with 0 then opens the login form, the
// object is activated, and the client is told that the leaderboard is wanted. The nested call
// cannot recurse again, because 0 is not 6.
void LoginInterface::SetScreen(int32_t screen) {
    if (screen < -1 || screen > 6) return;
    // Only the chosen sub-panel stays up.
    const bool main = screen == 0, reg = screen == 1, recover = screen == 2, keep = screen == 3,
               load = screen == 4, profile = screen == 5;
    // Only the login form and the registration replace the feedback text; the other screens leave
    // the last message standing.
    if (main) showFeedback(kLoginHelp, true);
    if (reg) showFeedback(kRegisterHelp, false);
    show(Main, main);
    show(Register, reg);
    show(Recover, recover);
    show(keepOrResetStatsPanel, keep);
    show(loadSavePanel, load);
    show(profileSingleplayerPanel, profile);
    if (screen == 6 && Authentication::MyAccount.in(world()).username.empty()) {
        // Nobody to show the board of: sign in first, then the board comes.
        SetScreen(0);
        gameObject()->SetActive(true);
        if (Authentication* auth = Authentication::instance.in(world()).get())
            auth->isGoingSpLeaderboard = true;
    }
}

// Opens the login form even if the panel's object was inactive, and leaves a flag on the client,
// since the scores can only follow a login. Without a client just the form appears.
void LoginInterface::SubmitScores() {
    SetScreen(0);
    gameObject()->SetActive(true);
    if (Authentication* auth = Authentication::instance.in(world()).get()) auth->isSubmittingScore = true;
}

// Passes the fields on as typed; nothing is checked here. Like the other two forms, it does
// nothing without an account client.
void LoginInterface::submitLogin() {
    if (Authentication* auth = Authentication::instance.in(world()).get())
        auth->Login(textOf(Username), textOf(Password));
}

void LoginInterface::submitRegister() {
    if (Authentication* auth = Authentication::instance.in(world()).get())
        auth->Register(textOf(RegisterUsername), textOf(RegisterPassword), textOf(RegisterPasswordConfirm));
}

void LoginInterface::submitRecover() {
    if (Authentication* auth = Authentication::instance.in(world()).get())
        auth->Recover(textOf(RecoverUsername));
}

// The question is closed before the client gets the answer, so anything the client opens in
// response is not hidden again by this call. It closes even when there is no client to tell.
void LoginInterface::answerKeepStats(bool keep) {
    show(keepOrResetStatsPanel, false);
    if (Authentication* auth = Authentication::instance.in(world()).get()) auth->AnswerKeepStats(keep);
}

// Static, so that callers need no panel of their own: it finds the world's current one and returns
// if there is none.
void LoginInterface::showSingleplayerProfile(World& world, bool profile) {
    LoginInterface* screen = instance.in(world).get();
    if (!screen) return;
    screen->gameObject()->SetActive(false);
    show(screen->profileSingleplayerPanel, profile);
}

}  // namespace sk
