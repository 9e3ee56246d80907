// The welcome window.
#include "game/accounts/WelcomeWindowBehaviour.h"

#include "game/accounts/AccountUtility.h"
#include "game/accounts/Authentication.h"
#include "game/accounts/GameResources.h"
#include "platform/core/Content.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/gui/Image.h"
#include "platform/gui/Slider.h"
#include "platform/gui/Text.h"

namespace sk {

namespace {
// Longest name a welcome line shows.
constexpr size_t kShownWelcomeChars = 40;
}  // namespace

void WelcomeWindowBehaviour::Deserialize(Fields& f) {
    f.getComponentRef("Welcome", Welcome);
    f.getComponentRef("Username", Username);
    f.getComponentRef("Level", Level);
    f.getComponentRef("Statistics", Statistics);
    f.getComponentRef("experience", experience);
    f.getComponentRef("Rank", Rank);
}

void WelcomeWindowBehaviour::Awake() {
    // UIHandler reaches the window through this entry when it switches panels or starts a guest.
    instance.in(world()) = Ref<WelcomeWindowBehaviour>(this);
}

void WelcomeWindowBehaviour::Start() {
    ShowCurrentAccount();
}

// The scene name is ignored: each call greets the account afresh and restarts the statistics
// sequence.
void WelcomeWindowBehaviour::OnLevelWasLoaded(const std::string&) {
    ShowCurrentAccount();
}

void WelcomeWindowBehaviour::OnDestroy() {
    // Another window may have registered since; its entry must survive this one's end.
    if (instance.in(world()).get() == this) instance.in(world()) = Ref<WelcomeWindowBehaviour>();
}

void WelcomeWindowBehaviour::ShowCurrentAccount() {
    // The guest is made only while nobody has signed in; a signed-in account is greeted as itself.
    AccountUtility::GenerateGuest(world());
    const Account& a = Authentication::MyAccount.in(world());
    SetUserInfo(a.username, a.experience, a.level);
}

std::string WelcomeWindowBehaviour::statisticsText(int32_t position, int32_t level, int32_t kills,
                                                   int32_t deaths) {
    // A position of 0 or below counts as not given: position 0 at level 7 reads "Ranking: 7".
    return str("Ranking: ", position > 0 ? position : level, "\nKills: ", kills, "\nDeaths: ", deaths);
}

void WelcomeWindowBehaviour::SetUserInfo(const std::string& username, float exp, int32_t level) {
    statistics_.stop();
    // Without an at sign, find gives npos and substr keeps the whole name.
    const std::string name = displayText(username.substr(0, username.find('@')), kShownWelcomeChars);
    setLiteral(Welcome, str("Welcome back, ", name, "!"));
    setLiteral(Username, name);
    setLiteral(Level, str(level));
    // Emptied so that an earlier account's numbers don't stand under the new name during the wait.
    setLiteral(Statistics, "");
    double baseExp = 1.5;
    const GameResources* res = GameResources::instance.in(world()).get();
    if (res) baseExp = res->baseExp;
    if (Slider* bar = experience.get()) {
        // The bar's full length grows with the level: with the fallback 1.5, level 10 spans 0 to
        // 15.
        bar->setRange(0, static_cast<float>(baseExp * level));
        bar->setValueWithoutNotify(exp);
    }
    if (Image* icon = Rank.get()) icon->sprite = res ? res->GetRankSpriteByLevel(level).name : std::string();
    statistics_ = startSequence(StatisticsSequence(level), "WelcomeWindowBehaviour.statistics");
}

Sequence WelcomeWindowBehaviour::StatisticsSequence(int32_t level) {
    if (Authentication* auth = Authentication::instance.in(world()).get()) {
        SequenceHandle position = auth->GetPositionInRanking();
        // This waits for the request to end, not to succeed, so the text appears after a failed
        // one too. Without an Authentication the wait is skipped.
        auto w = until([position] { return !position.running(); });
        co_await std::move(w);
    }
    // The account is looked up after the wait, so position, kills and deaths are those held by
    // then, while `level` is still the one passed to SetUserInfo.
    const Account& a = Authentication::MyAccount.in(world());
    setLiteral(Statistics, statisticsText(a.PositionInRanking, level, a.kills, a.deaths));
}

}  // namespace sk
