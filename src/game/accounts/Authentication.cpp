// The account client's sequences. Each waits for its own requests frame by frame; nothing blocks a
// frame. A login reads everything it needs from the service before it changes anything, so a refusal
// or an unreadable answer half-way leaves the account and the device as they were.
#include "game/accounts/Authentication.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "game/accounts/AccountUtility.h"
#include "game/accounts/GameResources.h"
#include "game/accounts/LoginInterface.h"
#include "game/accounts/Progression.h"
#include "game/accounts/ServiceAnswers.h"
#include "game/accounts/StoredKeys.h"
#include "game/accounts/UIHandler.h"
#include "game/accounts/WelcomeWindowBehaviour.h"
#include "game/lobby/LobbyInterface.h"
#include "game/lobby/SceneNames.h"
#include "game/match/GameModes.h"
#include "game/match/MatchKeys.h"
#include "game/match/RoomMultiplayerMenu.h"
#include "platform/core/Content.h"
#include "platform/core/GameObject.h"
#include "platform/core/SceneManager.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/gui/Text.h"
#include "platform/net/NetworkClient.h"
#include "platform/store/PlayerPrefs.h"
#include "platform/web/WebClient.h"
#include "platform/web/WebForm.h"

namespace sk {
namespace {

// Runs the account client as coroutine sequences that post forms to the service, check the answers
// and then update the world's current Account, the device's PlayerPrefs and the feedback line.
// Public methods check their input and start a sequence; registering leads into a login, and a
// login can lead into a progress push or a leaderboard. Pushes merge the service's totals into the
// account before sending, so neither side is lowered. Because the account can change while a
// request is out, pushes and position questions remember the name they started with and compare it
// afterwards. Addresses are settled in Awake, before requests are built from them.
constexpr const char* kAccountPath = "database/allgames/";
// The lobby screen a login from the lobby ends on for a guest: a number of no screen of its own, so the
// lobby's panels stay as they are.
constexpr int kLobbyGuestScreen = 11;
constexpr const char* kLoginRefused = "Error: The user name or the password is incorrect.";
constexpr const char* kAccountExists = "Error: That account already exists.";
// Service texts shown on the feedback line are cut to this many bytes.
constexpr size_t kShownAnswerBytes = 200;

std::string withSlash(std::string base) {
    // An empty base stays empty, so an address that was not configured can still be recognised as
    // such.
    if (!base.empty() && base.back() != '/') base += '/';
    return base;
}

// The service's own text for the feedback line: one line of printable text, cut short.
std::string shownAnswer(std::string_view text) {
    std::string out;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            // A run of control characters becomes one space and none is put at the front, so
            // "\r\nError:\r\nno" reads "Error: no".
            if (!out.empty() && out.back() != ' ') out += ' ';
            continue;
        }
        out += c;
    }
    out = trim(out);
    if (out.size() > kShownAnswerBytes) {
        size_t cut = kShownAnswerBytes;
        // A byte of the form 10xxxxxx continues a character, so the cut moves back until out[cut],
        // the first byte dropped, starts one. The result may be a few bytes shorter than the
        // limit.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;
        out.resize(cut);
    }
    return out.empty() ? std::string("The account service gave an empty answer.") : out;
}

// A total of experience as the service reads it: "." as the separator whatever the locale.
std::string decimalText(double value) {
    // to_chars ignores the locale and, given a float, writes the shortest text that reads back as
    // the same float: 1234.5 gives "1234.5". It adds no terminating zero, hence the string built
    // from two pointers.
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<float>(value));
    if (ec != std::errc()) return "0";
    return std::string(buf, end);
}

// Maps the game's totals to the field names the service takes: deaths travel as timesDestroyed and
// kills as planesDestroyed, and the fields without a counterpart here are sent as 0. With all four
// totals at 0 the same form serves as a question for the stored statistics.
WebForm statisticsForm(const std::string& name, int32_t played, int32_t won, int32_t deaths, int32_t kills) {
    WebForm f;
    f.AddField("email", name);
    f.AddField("gamesPlayed", played);
    f.AddField("gamesWon", won);
    f.AddField("timesDestroyed", deaths);
    f.AddField("shotsFired", int32_t{0});
    f.AddField("bombsDropped", int32_t{0});
    f.AddField("planesDestroyed", kills);
    f.AddField("carriersDestroyed", int32_t{0});
    f.AddField("bombsHit", int32_t{0});
    return f;
}

// A dotted address of 127.0.0.0/8 (four decimal parts of at most 255), nothing else.
bool isLoopbackIPv4(std::string_view host) {
    int parts = 0;
    size_t start = 0;
    while (start <= host.size()) {
        size_t dot = host.find('.', start);
        std::string_view part =
            host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        int value = -1;
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || part.size() > 3 || ec != std::errc() || end != part.data() + part.size() ||
            value > 255)
            return false;
        if (parts == 0 && value != 127) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts == 4;
}

bool isBlank(char c) {
    // isspace is undefined for negative values other than EOF, and a plain char of a UTF-8 text
    // can be negative, hence the cast.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

// Derives both service addresses from one base: "base" gives "base/" for accounts and
// "base/vantor/" for rankings. An empty base leaves both empty, which Awake takes as not
// configured.
ServiceAddresses ServiceAddresses::fromBase(std::string base) {
    base = withSlash(std::move(base));
    return {base, base.empty() ? std::string() : base + "vantor/"};
}

void Authentication::Deserialize(Fields& f) {
    f.get("keepStats", keepStats);
    f.get("AccountServer", AccountServer);
    f.get("NameServer", NameServer);
    f.getComponentRef("FeedbackText", FeedbackText);
}

void Authentication::Awake() {
    // The first instance of a world wins. A later one marks itself before it is destroyed, so that
    // OnDestroy leaves the registered instance alone, and returns before it reads addresses or
    // totals.
    if (Authentication* other = instance.in(world()).get(); other && other != this) {
        duplicate_ = true;
        log().info("Authentication: one account client per game; the second one removes itself");
        world().destroy(gameObject());
        return;
    }
    instance.in(world()) = Ref<Authentication>(this);
    // Only an object without a parent is flagged here to outlive a scene change.
    if (gameObject()->parentObject() == nullptr) gameObject()->dontDestroyOnLoad = true;
    // Configuration wins over what a scene was saved with.
    const ServiceAddresses& configured = configuredAddresses.in(world());
    if (!configured.accounts.empty()) AccountServer = configured.accounts;
    if (!configured.ranking.empty()) NameServer = configured.ranking;
    // The URL builders join the address and the path without a separator, so both addresses need
    // their slash before the first request.
    AccountServer = withSlash(AccountServer);
    NameServer = withSlash(NameServer);
    // The single-player totals the device knows.
    PlayerPrefs& prefs = world().system<PlayerPrefs>();
    Account& a = MyAccount.in(world());
    a.KillZombieSp = StoredKeys::readTotal(prefs, StoredKeys::KillZombie);
    a.KillSoldierSp = StoredKeys::readTotal(prefs, StoredKeys::KillSoldier);
    a.TotalDeathSp = StoredKeys::readTotal(prefs, StoredKeys::Deaths);
}

// A push that is cut off does not reach the end of PushLoop, where pushActive_ is cleared. Left
// set, it would make later pushes queue behind one that no longer runs.
void Authentication::OnDisable() {
    // Deactivation ends the sequences where they stand.
    pushActive_ = false;
    pushAgain_ = false;
}

void Authentication::OnDestroy() {
    if (!duplicate_ && instance.in(world()).get() == this) instance.in(world()) = Ref<Authentication>();
}

double Authentication::baseExp() const {
    // A world without a GameResources instance falls back to 1.5, so the conversions between level
    // and total experience still have a base.
    if (GameResources* r = GameResources::instance.in(world()).get()) return r->baseExp;
    return 1.5;
}

WebClient& Authentication::web() {
    return world().system<WebClient>();
}

WebOptions Authentication::requestOptions() {
    WebOptions o = web().defaults();
    // A few requests a round: an idle connection kept open would only hold one of the service's threads.
    o.keepConnection = false;
    return o;
}

std::string Authentication::accountUrl(std::string_view endpoint) const {
    return str(AccountServer, kAccountPath, endpoint);
}

std::string Authentication::rankingUrl(std::string_view endpoint) const {
    return str(NameServer, endpoint);
}

bool Authentication::IsValidEmail(std::string_view email) {
    // Blanks are refused anywhere in the text, not only at its ends.
    if (email.empty() || std::any_of(email.begin(), email.end(), isBlank)) return false;
    const size_t at = email.find('@');
    if (at == 0 || at == std::string_view::npos || email.find('@', at + 1) != std::string_view::npos)
        return false;
    const std::string_view domain = email.substr(at + 1);
    // A dot with something before and after it.
    const size_t dot = domain.find('.', 1);
    return dot != std::string_view::npos && dot + 1 < domain.size();
}

// Called by the sequences before they post to the account service. It accepts https for any host
// and plain http for this machine only; the returned Status carries the reason that players or the
// log see.
Status Authentication::checkServiceAddress(std::string_view url) {
    if (url.empty()) return fail("no address of the account service is configured");
    Status web = checkWebAddress(url);
    if (!web) return web;
    // The scheme and host names do not depend on case, so the comparisons below run on a
    // lower-case copy.
    std::string lower(url);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.starts_with("https://")) return Status::success();
    std::string_view rest = std::string_view(lower).substr(7);  // after "http://"
    // Cuts the path, query and fragment off first, so an at sign or colon in them cannot be
    // mistaken for part of the host.
    rest = rest.substr(0, rest.find_first_of("/?#"));
    // Whatever stands before the last at sign is user information and not the host:
    // "localhost@other" is judged by "other".
    if (const size_t userinfo = rest.rfind('@'); userinfo != std::string_view::npos)
        rest = rest.substr(userinfo + 1);
    std::string_view host;
    // An IPv6 address has colons of its own, so it is taken up to its closing bracket; for other
    // hosts the first colon starts the port.
    if (rest.starts_with('[')) {
        host = rest.substr(0, rest.find(']') + 1);
    } else {
        host = rest.substr(0, rest.find(':'));
    }
    const bool loopback = host == "localhost" || host == "[::1]" || isLoopbackIPv4(host);
    if (loopback) return Status::success();
    return fail(str("the account service at ", host,
                    " must be reached over https: passwords and the login are never sent "
                    "in the clear"));
}

// A guest or a record without a name does not count, even while signedIn is set. Pushes and
// position questions depend on this check.
bool Authentication::isServiceAccount(World& world) {
    const Account& a = MyAccount.in(world);
    return signedIn.in(world) && !a.IsGuest && !a.username.empty();
}

// Keeps the text and colour in the component as well, so they can be read when no Text is
// attached. The text may carry the service's own words, which are not markup, so richText is
// turned off.
void Authentication::showFeedback(const std::string& text, const Color& color) {
    feedback = text;
    feedbackColor = color;
    if (Text* t = FeedbackText.get()) {
        t->text = text;
        t->color = color;
        t->richText = false;
    }
}

void Authentication::showError(const std::string& reason) {
    showFeedback("Error:\n" + reason, kRed);
}

// Leaves the KillZombie and KillSoldier keys as they are, in line with LoginSequence, which
// carries those two totals over to the fresh account.
void Authentication::resetProgressKeys() {
    PlayerPrefs& prefs = world().system<PlayerPrefs>();
    prefs.setInt(StoredKeys::Level, 1);
    prefs.setInt(StoredKeys::Experience, 0);
    prefs.setFloat(StoredKeys::ExactExperience, 0);
    for (const char* key : {StoredKeys::Kills, StoredKeys::Deaths, StoredKeys::OldKills,
                            StoredKeys::OldDeaths, StoredKeys::OldGamesPlayed, StoredKeys::OldGamesWon})
        prefs.setInt(key, 0);
}

void Authentication::storeDeviceProgress() {
    PlayerPrefs& prefs = world().system<PlayerPrefs>();
    const Account& a = MyAccount.in(world());
    prefs.setInt(StoredKeys::Level, std::clamp(a.level, int32_t{1}, kMaxAccountLevel));
    // Converting a NaN or infinite float to int is undefined, so such a value becomes 0 before the
    // cast below.
    const float exp = std::isfinite(a.experience) ? std::max(0.0f, a.experience) : 0.0f;
    // Experience is stored twice, as a whole number and exactly: 12.7 goes out as 12 and as 12.7.
    prefs.setInt(StoredKeys::Experience, static_cast<int32_t>(exp));
    prefs.setFloat(StoredKeys::ExactExperience, exp);
    prefs.setInt(StoredKeys::Kills, a.kills);
    prefs.setInt(StoredKeys::Deaths, a.deaths);
}

// ---- register, login, recover ----

void Authentication::Register(const std::string& username, const std::string& password,
                              const std::string& confirmPassword) {
    if (username.empty() || !IsValidEmail(username)) {
        showFeedback("Invalid email.\nPlease enter a valid email.", kRed);
        return;
    }
    // The checks run in order and the first that fails is the one shown; no request goes out until
    // all have passed.
    if (password.empty()) return showFeedback("Invalid Password.", kRed);
    if (confirmPassword.empty()) return showFeedback("Invalid Password Confirmation.", kRed);
    if (password != confirmPassword) return showFeedback("Passwords doesn't match!", kRed);
    startSequence(RegisterSequence(username, password), "Authentication.register");
}

// Takes its strings by value, because the sequence resumes in later frames, when the caller's
// strings may be gone.
Sequence Authentication::RegisterSequence(std::string username, std::string password) {
    // Must come before the form is posted, since the form carries the password.
    if (Status s = checkServiceAddress(AccountServer); !s) {
        showError(s.error());
        co_return;
    }
    WebForm form;
    form.AddField("email", username);
    form.AddField("username", username);
    form.AddField("password", password);
    WebRequest r = web().post(accountUrl("Register.php"), form, requestOptions());
    {
        auto w = r.wait();
        co_await std::move(w);
    }
    // error() covers a request that failed as such; a refusal by the service arrives as ordinary
    // text and is handled further down.
    if (!r.error().empty()) {
        log().info(str("Authentication: registering failed: ", r.error()));
        showError(r.error());
        co_return;
    }
    log().info(str("Authentication: register answered \"", shownAnswer(r.text()), "\""));
    if (trim(r.text()) == kAccountExists) {
        showFeedback("That account already exists.", kRed);
        co_return;
    }
    // Success needs both signs: the answer is not an error and it contains the registered phrase.
    // Anything else is shown in the service's words.
    if (ServiceAnswers::IsError(r.text()) ||
        r.text().find(ServiceAnswers::kRegistered) == std::string::npos) {
        showFeedback(shownAnswer(r.text()), kRed);
        co_return;
    }
    showFeedback("Account created!\nLogging in automatically...", kCyan);
    co_await seconds(1);
    // Set just before Login, because LoginSequence reads it to treat the account as new: it then
    // starts from level 1 and may ask about the device's progress.
    justRegistered = true;
    Login(username, password);
}

void Authentication::Login(const std::string& username, const std::string& password) {
    showFeedback("Authenticating...", kWhite);
    // A login that stops here must clear justRegistered, or the next one, perhaps to an old
    // account, would be handled as a new account.
    if (username.empty()) {
        justRegistered = false;
        return showFeedback("Invalid Username.", kRed);
    }
    if (password.empty()) {
        justRegistered = false;
        return showFeedback("Invalid Password", kRed);
    }
    startSequence(LoginSequence(username, password), "Authentication.login");
}

// Works in three stages: sign in and read everything, then switch the account and the device over,
// then choose the screen to show. Up to the switch each failure goes through stop and ends the
// sequence. The strings are held by value because they are needed many frames later.
Sequence Authentication::LoginSequence(std::string username, std::string password) {
    PlayerPrefs& prefs = world().system<PlayerPrefs>();
    // Ends the login here without changing anything.
    auto stop = [this](const std::string& shown, const Color& color) {
        justRegistered = false;
        showFeedback(shown, color);
    };
    if (Status s = checkServiceAddress(AccountServer); !s) {
        stop("Error:\n" + s.error(), kRed);
        co_return;
    }
    WebForm loginForm;
    loginForm.AddField("email", username);
    loginForm.AddField("password", password);
    WebRequest login = web().post(accountUrl("Login.php"), loginForm, requestOptions());
    {
        auto w = login.wait();
        co_await std::move(w);
    }
    if (!login.error().empty()) {
        stop("Error:\n" + login.error(), kRed);
        co_return;
    }
    // The phrase may stand anywhere in the answer, so extra text around it does not turn a good
    // login into a refusal.
    if (login.text().find(ServiceAnswers::kLoginGood) == std::string::npos) {
        const std::string answer = trim(login.text());
        // A wrong name or password is the game's own line; any other refusal (a name the service
        // cannot hold, too many requests) is shown as the service words it.
        const bool refused = answer == kLoginRefused || !ServiceAnswers::IsError(answer);
        log().info(str("Authentication: login of ", ServiceAnswers::PublicName(username),
                       " refused: ", shownAnswer(answer)));
        stop(refused ? std::string("Incorrect Credentials") : shownAnswer(answer), kRed);
        co_return;
    }
    showFeedback("Success!", kWhite);
    co_await seconds(0.2);

    // Everything the account holds, read before anything changes.
    if (!isSubmittingScore) showFeedback("Gathering User Data", kWhite);
    // The zero totals make this a question: the answer is checked and merged below as the
    // account's stored statistics.
    WebRequest stats =
        web().post(accountUrl("PostStatistics.php"), statisticsForm(username, 0, 0, 0, 0), requestOptions());
    {
        auto w = stats.wait();
        co_await std::move(w);
    }
    WebForm nameOnly;
    nameOnly.AddField("email", username);
    WebRequest exp = web().post(accountUrl("GetExp.php"), nameOnly, requestOptions());
    {
        auto w = exp.wait();
        co_await std::move(w);
    }
    WebRequest sp = web().post(accountUrl("SetSpStats.php"), nameOnly, requestOptions());
    {
        auto w = sp.wait();
        co_await std::move(w);
    }
    // All three answers must be usable. One failed or refused request ends the login while the
    // account and the keys are still untouched.
    for (const WebRequest* r : {&stats, &exp, &sp}) {
        if (!r->error().empty()) {
            stop("Error:\n" + r->error(), kRed);
            co_return;
        }
        if (ServiceAnswers::IsError(r->text())) {
            stop(shownAnswer(r->text()), kRed);
            co_return;
        }
    }
    const std::optional<int32_t> serviceTotal = ServiceAnswers::ExperienceTotal(exp.text());
    const std::optional<ServiceAnswers::SpTotals> spTotals = ServiceAnswers::SpStatistics(sp.text());
    if (!ServiceAnswers::IsCompleteStatistics(stats.text()) || !serviceTotal || !spTotals) {
        log().warning(str("Authentication: unreadable account data for ",
                          ServiceAnswers::PublicName(username), ": \"", shownAnswer(stats.text()), "\", \"",
                          shownAnswer(exp.text()), "\", \"", shownAnswer(sp.text()), "\""));
        stop("Error:\nThe account service sent data the game cannot read; try again later.", kRed);
        co_return;
    }

    // The login is good: from here on the device follows this account.
    const std::string lastName = prefs.getString(StoredKeys::LastLoggedInName);
    // Compares with the last login that ran to its end. If "a" was last and "b" signs in now, this
    // is true and a's progress is dropped; on a device with neither a stored Username nor a last
    // name it is false, and guest progress is merged into the account.
    const bool otherAccountBefore = (prefs.hasKey(StoredKeys::Username) && lastName != username) ||
                                    (prefs.getString(StoredKeys::RememberedUsername) != username &&
                                     !lastName.empty() && lastName != username);
    // What the device held before this account, for the keep-or-reset question of a new account.
    struct DeviceProgress {
        int32_t level, kills, deaths, played, won;
        float experience;
        // Games played and won do not count here, so a device that knows only those raises no
        // question.
        bool any() const { return level > 1 || experience > 0 || kills > 0 || deaths > 0; }
    };
    // Taken before resetProgressKeys and ParseAccountData overwrite these keys. The values are
    // matched by position, so their order must follow the members of DeviceProgress.
    const DeviceProgress before{prefs.getInt(StoredKeys::Level),
                                StoredKeys::readTotal(prefs, StoredKeys::Kills),
                                StoredKeys::readTotal(prefs, StoredKeys::Deaths),
                                StoredKeys::readTotal(prefs, StoredKeys::OldGamesPlayed),
                                StoredKeys::readTotal(prefs, StoredKeys::OldGamesWon),
                                StoredKeys::readExperience(prefs)};
    Account& a = MyAccount.in(world());
    if (otherAccountBefore || justRegistered) {
        // Another account's progress (or, for a new account, the guest's until the player says to keep
        // it) is not this account's.
        const Account previous = a;
        // A fresh record clears name, level and multiplayer totals; the three single-player totals
        // are put back from the copy.
        a = Account{};
        a.KillZombieSp = previous.KillZombieSp;
        a.KillSoldierSp = previous.KillSoldierSp;
        a.TotalDeathSp = previous.TotalDeathSp;
        resetProgressKeys();
    }
    a.username = username;
    // Must follow the reset above: the merge takes the largest of service, device and account, so
    // the old values would otherwise end up in this account.
    AccountUtility::ParseAccountData(world(), a, stats.text());
    a.IsGuest = false;
    signedIn.in(world()) = true;
    prefs.setString(StoredKeys::Username, username);
    prefs.setString(StoredKeys::GuestName, ServiceAnswers::PublicName(username));
    prefs.rememberPassword(password);

    if (justRegistered) {
        a.level = 1;
    } else {
        // Levels with partial experience cannot be compared directly, so both sides are turned
        // into one total, the larger wins, and it is split into level and remainder again.
        const double local = TotalExperience(a.level, a.experience, baseExp());
        const LevelAndExperience l = LevelFromTotal(std::max(local, double(*serviceTotal)), baseExp());
        a.level = l.level;
        a.experience = static_cast<float>(l.experience);
    }
    if (spTotals->killZombie > a.KillZombieSp) a.KillZombieSp = spTotals->killZombie;
    if (spTotals->killSoldier > StoredKeys::readTotal(prefs, StoredKeys::KillSoldier))
        a.KillSoldierSp = spTotals->killSoldier;
    if (spTotals->totalDeath > StoredKeys::readTotal(prefs, StoredKeys::Deaths))
        a.TotalDeathSp = spTotals->totalDeath;
    storeDeviceProgress();
    co_await seconds(0.2);

    if (justRegistered) {
        if (before.any()) {
            // The keep-or-reset question, when a screen asks it; else the scene's keepStats holds.
            if (onKeepOrReset) {
                // Set before the callback runs, so a screen that answers at once through
                // AnswerKeepStats is not left waiting for a second answer.
                keepOrResetOpen = true;
                showFeedback("", kWhite);
                onKeepOrReset(*this);
                auto w = until([this] { return !keepOrResetOpen; });
                co_await std::move(w);
            }
            if (keepStats) {
                // The level key may be absent or out of range, so it is clamped to
                // 1..kMaxAccountLevel before it becomes the account's level.
                a.level = std::clamp(before.level, int32_t{1}, kMaxAccountLevel);
                a.experience = before.experience;
                a.kills = before.kills;
                a.deaths = before.deaths;
                a.gamesPlayed = std::max(a.gamesPlayed, before.played);
                a.gamesWon = std::max(a.gamesWon, before.won);
                // By now signedIn and the name are set, so this stores the kept progress and also
                // starts a push to the service.
                PushProgress();
            }
        } else {
            a.level = 1;
            prefs.setInt(StoredKeys::Level, 1);
        }
        justRegistered = false;
    }

    // Written after the keep-or-reset question is settled; the next login compares its name with
    // these two keys to tell whether the account changed.
    prefs.setString(StoredKeys::RememberedUsername, username);
    prefs.setString(StoredKeys::LastLoggedInName, username);
    prefs.save();
    ++loginsFinished;
    log().info(
        str("Authentication: signed in as ", ServiceAnswers::PublicName(username), ", level ", a.level));
    // The three single-player flags take precedence over the login scene's welcome, and
    // isGoingSpStats over the other two. With none set and another scene active, the lobby branch
    // applies.
    const bool anySp = isGoingSpStats || isGoingSpLeaderboard || isSubmittingScore;
    if (world().scenes().activeSceneName() == SceneNames::Login && !anySp) {
        // The welcome window greets the account that signed in.
        if (UIHandler* ui = UIHandler::instance.in(world()).get())
            ui->ShowWelcome();
        else if (WelcomeWindowBehaviour* w = WelcomeWindowBehaviour::instance.in(world()).get())
            w->SetUserInfo(ServiceAnswers::PublicName(username), a.experience, a.level);
    } else if (isGoingSpStats) {
        LoginInterface::showSingleplayerProfile(world(), true);
        isGoingSpStats = false;
    } else if (isGoingSpLeaderboard || isSubmittingScore) {
        // Read once before the request, so the branch after the wait matches the screen that was
        // opened before it.
        const bool board = isGoingSpLeaderboard;
        if (board) LoginInterface::showSingleplayerProfile(world(), false);
        WebForm spForm;
        spForm.AddField("email", username);
        spForm.AddField("KillZombie", a.KillZombieSp);
        spForm.AddField("KillSoldier", a.KillSoldierSp);
        spForm.AddField("TotalDeath", a.TotalDeathSp);
        WebRequest sent = web().post(accountUrl("SetSpStats.php"), spForm, requestOptions());
        {
            auto w = sent.wait();
            co_await std::move(w);
        }
        log().info(str("Authentication: single-player totals sent: ",
                       sent.error().empty() ? shownAnswer(sent.text()) : sent.error()));
        if (board) {
            isGoingSpLeaderboard = false;
            GetLeaderboard("Sp");
        } else {
            LoginInterface::showSingleplayerProfile(world(), true);
            isSubmittingScore = false;
        }
    } else {
        // A login from the lobby: its ranking screen follows (a guest's lobby keeps what it shows).
        LobbyInterface* lobby = LobbyInterface::instance.in(world()).get();
        if (prefs.getInt(StoredKeys::PromptLogin) == 1) {
            if (LoginInterface* screen = LoginInterface::instance.in(world()).get())
                screen->gameObject()->SetActive(false);
            if (lobby) lobby->SetScreen(LobbyInterface::kFind);
        } else if (lobby) {
            lobby->SetScreen(LobbyInterface::kPlayers);
        }
        prefs.setInt(StoredKeys::PromptLogin, 1);
        if (lobby)
            lobby->SetScreen(MyAccount.in(world()).IsGuest ? kLobbyGuestScreen : LobbyInterface::kPlayers);
    }
    if (onLoginFinished) onLoginFinished(*this);
}

// The login sequence polls keepOrResetOpen, so keepStats has to hold the answer before the flag is
// cleared.
void Authentication::AnswerKeepStats(bool keep) {
    keepStats = keep;
    keepOrResetOpen = false;
}

// The name is not checked here; the sequence shows on the feedback line whatever the service
// answers to it.
void Authentication::Recover(const std::string& username) {
    startSequence(RecoverSequence(username), "Authentication.recover");
}

Sequence Authentication::RecoverSequence(std::string username) {
    if (Status s = checkServiceAddress(AccountServer); !s) {
        showError(s.error());
        co_return;
    }
    WebForm form;
    form.AddField("email", username);
    WebRequest r = web().post(accountUrl("Recover.php"), form, requestOptions());
    {
        auto w = r.wait();
        co_await std::move(w);
    }
    if (!r.error().empty()) {
        showError(r.error());
        co_return;
    }
    // The service says what it did; no mail is promised here.
    showFeedback(shownAnswer(r.text()), ServiceAnswers::IsError(r.text()) ? kRed : kGreen);
}

// ---- progress ----

void Authentication::PushProgress() {
    PlayerPrefs& prefs = world().system<PlayerPrefs>();
    const Account& a = MyAccount.in(world());
    // The device first: a service that is down or refuses loses nothing.
    storeDeviceProgress();
    const bool service = isServiceAccount(world());
    // GenerateGuest reads a guest's totals back from these keys. For a service account
    // PushSequence writes them after merging the service's numbers.
    if (!service) {
        prefs.setInt(StoredKeys::OldKills, a.kills);
        prefs.setInt(StoredKeys::OldDeaths, a.deaths);
        prefs.setInt(StoredKeys::OldGamesPlayed, a.gamesPlayed);
        prefs.setInt(StoredKeys::OldGamesWon, a.gamesWon);
    }
    NetworkClient& net = world().system<NetworkClient>();
    std::string mode;
    // The zombie total is stored here only while the client is in a room whose mode is
    // WaveZombies. Outside a room the pointer is null and the condition ends there.
    if (const NetRoom* room = net.inRoom() ? net.room() : nullptr;
        room && room->get(MatchKeys::GameMode, mode) && mode == "WaveZombies")
        prefs.setInt(StoredKeys::KillZombie, a.KillZombieSp);
    prefs.save();
    if (!service) return;
    // One push at a time: a push asked for while one is out goes once that one ends, with the totals
    // of then. Pushes send totals, so nothing is lost by sending them once instead of twice.
    if (pushActive_) {
        pushAgain_ = true;
        return;
    }
    pushActive_ = true;
    startSequence(PushLoop(), "Authentication.push");
}

// Compares the current totals with those of the last push that succeeded, the name included, so
// another account's push does not count. Experience is compared as the text that would be sent,
// which avoids a second push for a difference the service would not see.
bool Authentication::landedAlready() {
    const Account& a = MyAccount.in(world());
    const LandedTotals now{a.username, a.gamesPlayed,
                           a.gamesWon, a.deaths,
                           a.kills,    decimalText(TotalExperience(a.level, a.experience, baseExp()))};
    return landed_ && *landed_ == now;
}

Sequence Authentication::PushLoop() {
    do {
        // Cleared before the push starts, so a request made while it is out is still seen by the
        // loop condition. A push reads its totals after its first answer, so such a request may
        // already be covered; landedAlready then ends the loop.
        pushAgain_ = false;
        Sequence push = PushSequence();
        co_await std::move(push);
    } while (pushAgain_ && isServiceAccount(world()) && !landedAlready());
    pushAgain_ = false;
    pushActive_ = false;
}

// Counts the round for guests too; PushProgress decides whether the totals also go to the service.
void Authentication::RoundEnded(bool won) {
    Account& a = MyAccount.in(world());
    ++a.gamesPlayed;
    if (won) ++a.gamesWon;
    PushProgress();
}

void Authentication::RoundEndedIn(RoomMultiplayerMenu& match) {
    World& w = match.world();
    Authentication* auth = instance.in(w).get();
    NetworkClient& net = w.system<NetworkClient>();
    // Outside a room there is no round to count, and without an account client no one to count it.
    if (!auth || !net.inRoom()) return;
    const NetPlayer& me = net.localPlayer();
    bool won = false;
    if (match.gameMode == GameModes::DM) {
        // In DM the winner is matched by nickname, and an empty leading name means nobody won.
        won = !match.leadingPlayer.empty() && match.leadingPlayer == me.nickName;
    } else {
        std::string team;
        me.get(MatchKeys::TeamName, team);
        if (team == match.team_1.teamName) {
            // The comparison is strict, so a draw such as 5 to 5 counts as played but not as won.
            won = match.team1Score > match.team2Score;
        } else if (team == match.team_2.teamName) {
            won = match.team2Score > match.team1Score;
        } else {
            return;  // watching is not playing
        }
    }
    World::Scope scope(w);
    auth->RoundEnded(won);
}

Sequence Authentication::PushSequence() {
    ++pushesRunning_;
    // Lowers the counter when the coroutine's frame is destroyed, which covers each early
    // co_return as well as a sequence ended from outside.
    struct Running {
        int& n;
        ~Running() { --n; }
    } running{pushesRunning_};
    // Records a failure for others to read and leaves the stored progress alone; the totals are
    // cumulative, so a later push makes up for this one.
    auto failed = [this](const std::string& why) {
        ++pushesFailed;
        lastPushError = why;
        log().warning(str("Authentication: progress push failed: ", why, " (sent again at the next push)"));
    };
    if (Status s = checkServiceAddress(AccountServer); !s) {
        failed(s.error());
        co_return;
    }
    PlayerPrefs& prefs = world().system<PlayerPrefs>();
    // A copy, not a reference, because the account behind it can be replaced during the waits.
    const std::string name = MyAccount.in(world()).username;
    WebRequest ask =
        web().post(accountUrl("PostStatistics.php"), statisticsForm(name, 0, 0, 0, 0), requestOptions());
    {
        auto w = ask.wait();
        co_await std::move(w);
    }
    if (!ask.error().empty()) {
        failed(ask.error());
        co_return;
    }
    if (!ServiceAnswers::IsCompleteStatistics(ask.text())) {
        failed(shownAnswer(ask.text()));
        co_return;
    }
    // Another account signed in while the question was out: this push is not its.
    if (!isServiceAccount(world()) || MyAccount.in(world()).username != name) co_return;
    Account& a = MyAccount.in(world());
    // Merging before sending keeps the larger side: with 20 kills at the service and 18 in the
    // account, 20 is sent.
    AccountUtility::ParseAccountData(world(), a, ask.text());
    a.IsGuest = false;

    WebRequest statsSent =
        web().post(accountUrl("PostStatistics.php"),
                   statisticsForm(name, a.gamesPlayed, a.gamesWon, a.deaths, a.kills), requestOptions());
    prefs.setInt(StoredKeys::OldGamesPlayed, a.gamesPlayed);
    prefs.setInt(StoredKeys::OldGamesWon, a.gamesWon);
    prefs.setInt(StoredKeys::OldDeaths, a.deaths);
    prefs.setInt(StoredKeys::OldKills, a.kills);
    WebForm expForm;
    expForm.AddField("email", name);
    // The whole total, never a gain: the service keeps the larger one.
    const LandedTotals sending{name,       a.gamesPlayed,
                               a.gamesWon, a.deaths,
                               a.kills,    decimalText(TotalExperience(a.level, a.experience, baseExp()))};
    expForm.AddField("experience", sending.experience);
    WebRequest expSent = web().post(accountUrl("IncrementExperiencePoints.php"), expForm, requestOptions());
    prefs.setInt(StoredKeys::OldExp, static_cast<int32_t>(std::max(0.0f, a.experience)));
    {
        auto w = expSent.wait();
        co_await std::move(w);
    }
    {
        auto w = statsSent.wait();
        co_await std::move(w);
    }
    std::string problem;
    // Both answers are checked whatever the first one says; if both failed, the problem of the
    // statistics request is the one reported.
    for (const WebRequest* r : {&expSent, &statsSent}) {
        if (!r->error().empty())
            problem = r->error();
        else if (ServiceAnswers::IsError(r->text()))
            problem = shownAnswer(r->text());
    }
    if (!problem.empty()) {
        failed(problem);
    } else {
        ++pushesLanded;
        landed_ = sending;
    }
    // If another account signed in during the waits, storing now would write its progress on
    // behalf of this push, so it is skipped.
    if (MyAccount.in(world()).username == name) storeDeviceProgress();
    prefs.save();
}

// ---- rankings ----

void Authentication::GetLeaderboard(const std::string& type) {
    startSequence(LeaderboardSequence(type), "Authentication.leaderboard");
}

Sequence Authentication::LeaderboardSequence(std::string type) {
    // The push is awaited so that the player's latest totals can appear on the board. It runs
    // outside PushLoop, and its failure does not stop the leaderboard request.
    if (isServiceAccount(world())) {
        storeDeviceProgress();
        Sequence push = PushSequence();
        co_await std::move(push);
    }
    if (Status s = checkServiceAddress(AccountServer); !s) {
        log().warning(str("Authentication: no leaderboard: ", s.error()));
        co_return;
    }
    WebForm form;
    form.AddField("leaderboardID", type);
    WebRequest r = web().post(accountUrl("GetLeaderboard.php"), form, requestOptions());
    {
        auto w = r.wait();
        co_await std::move(w);
    }
    if (!r.error().empty()) {
        log().info(str("Authentication: leaderboard ", type, " failed: ", r.error()));
        co_return;
    }
    std::optional<std::vector<Account>> rows = ServiceAnswers::Leaderboard(type, r.text(), baseExp());
    // A refused or unreadable answer leaves the rows of the earlier request in place.
    if (!rows) {
        log().info(str("Authentication: leaderboard ", type, " not shown: \"", shownAnswer(r.text()), "\""));
        co_return;
    }
    // KDR and WLR share one list, with rankingKind telling which it holds; any other type goes to
    // the single-player board.
    if (type == "KDR" || type == "WLR") {
        rankingList = std::move(*rows);
        rankingKind = type;
    } else {
        spLeaderboard = std::move(*rows);
    }
}

void Authentication::GetBestPlayers() {
    startSequence(RankingSequence(true), "Authentication.best");
}

void Authentication::GetWorstPlayers() {
    startSequence(RankingSequence(false), "Authentication.worst");
}

Sequence Authentication::RankingSequence(bool best) {
    if (Status s = checkWebAddress(NameServer); !s || NameServer.empty()) {
        // The condition is also met by a good status with an empty address, and a good status has
        // no error text, so that case gets its own wording.
        log().warning(
            str("Authentication: no ranking: ", s ? std::string("no address configured") : s.error()));
        co_return;
    }
    WebRequest r = web().get(rankingUrl(best ? "getbest.php" : "getworst.php"), requestOptions());
    {
        auto w = r.wait();
        co_await std::move(w);
    }
    if (!r.error().empty()) {
        log().info(str("Authentication: ranking failed: ", r.error()));
        co_return;
    }
    std::optional<std::vector<Account>> rows = ServiceAnswers::Ranking(r.text());
    if (!rows) {
        log().info(str("Authentication: ranking not shown: \"", shownAnswer(r.text()), "\""));
        co_return;
    }
    rankingList = std::move(*rows);
    rankingKind = best ? "best" : "worst";
}

SequenceHandle Authentication::GetPositionInRanking() {
    // A guest has no place in the ranking: the caller gets an empty handle and no request is made.
    if (!isServiceAccount(world())) return {};
    return startSequence(PositionSequence(), "Authentication.position");
}

Sequence Authentication::PositionSequence() {
    if (Status s = checkWebAddress(NameServer); !s || NameServer.empty()) co_return;
    // Only the latest question sets the position: an older answer that comes late is not news.
    const int asked = ++positionsAsked_;
    const std::string name = MyAccount.in(world()).username;
    WebForm form;
    form.AddField("username", name);
    WebRequest r = web().post(rankingUrl("getposition.php"), form, requestOptions());
    {
        auto w = r.wait();
        co_await std::move(w);
    }
    if (!r.error().empty()) co_return;
    std::optional<int32_t> p = ServiceAnswers::Position(r.text());
    if (!p) {
        log().info(str("Authentication: position not read: \"", shownAnswer(r.text()), "\""));
        co_return;
    }
    // If questions 3 and 4 are out and the answer to 3 comes last, 3 no longer equals the counter
    // and is dropped. The name check drops an answer that belongs to an account no longer current.
    if (asked == positionsAsked_ && MyAccount.in(world()).username == name)
        MyAccount.in(world()).PositionInRanking = *p;
}

}  // namespace sk
