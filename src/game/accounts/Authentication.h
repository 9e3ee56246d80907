// Authentication: the client of the account service (registration, login, password recovery, progress,
// leaderboards) and of the ranking service (best and worst players, the player's position). It holds the
// current account `MyAccount` of its world and keeps the device's stored progress in step with the
// service. One per client: it survives scene loads, and a second one removes itself.
//
// Every request goes through the world's web client, whose cookie jar keeps the session cookie of the
// login; every write to the service carries it. Passwords and the cookie travel only over https, or
// over plain http to this machine (loopback).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/accounts/Account.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Result.h"
#include "platform/core/WorldStatic.h"

namespace sk {

class RoomMultiplayerMenu;
class Text;
class WebClient;
class WebForm;
class WebRequest;
struct WebOptions;

// The two base addresses; the front-ends set them from "--accounts" before the first scene.
struct ServiceAddresses {
    std::string accounts;  // "http://host:port/": the account endpoints are "database/allgames/..." below it
    std::string ranking;   // `NameServer`: "http://host:port/vantor/"
    // Both from one base address of the account service ("http://host:port/", the slash may be left off).
    static ServiceAddresses fromBase(std::string base);
};

class Authentication : public Component {
public:
    SK_COMPONENT(Authentication)

    // The account of this client's player (per world).
    static inline WorldStatic<Account> MyAccount;
    // True while an account of the account service is signed in; a guest never replaces it then.
    static inline WorldStatic<bool> signedIn{false};
    // Names a new guest is drawn from; empty: the content table "accounts/guestNames".
    static inline WorldStatic<std::vector<std::string>> possiblePlayerNames;
    // Where this world's client finds the services (configuration; scene data may override it).
    static inline WorldStatic<ServiceAddresses> configuredAddresses;
    static inline WorldStatic<Ref<Authentication>> instance;

    // Scene data: "keepStats", "AccountServer", "NameServer", "FeedbackText" (the login screen's line).
    void Deserialize(Fields& f) override;
    void Awake() override;
    void OnDestroy() override;
    void OnDisable() override;

    bool keepStats = false;
    bool justRegistered = false;
    std::string AccountServer;  // base address of the account service
    std::string NameServer;     // base address of the ranking service
    bool isGoingSpStats = false, isGoingSpLeaderboard = false, isSubmittingScore = false;
    Ref<Text> FeedbackText;
    // Experience step of the level conversions (the resource holder's, when there is one).
    double baseExp() const;

    // The feedback line of the login screen: its text and colour.
    std::string feedback;
    Color feedbackColor{1, 1, 1, 1};

    // The keep-or-reset question after a registration on a device that holds progress: the login
    // screen sets onKeepOrReset to show it, and the login waits until AnswerKeepStats is called. Without
    // a screen for it, `keepStats` as the scene set it is the answer.
    std::function<void(Authentication&)> onKeepOrReset;
    bool keepOrResetOpen = false;
    void AnswerKeepStats(bool keep);

    // The lobby's ranking list (the "KDR" and "WLR" leaderboards, the best and worst players) and the
    // last single-player board. A refused or unreadable answer leaves them as they were.
    std::vector<Account> rankingList;
    std::string rankingKind;  // "KDR", "WLR", "best", "worst"; "" before the first list
    std::vector<Account> spLeaderboard;

    // What the progress pushes did: pushes that reached the service, and the last refusal or error.
    int pushesLanded = 0;
    int pushesFailed = 0;
    std::string lastPushError;
    // Not 0 while a push is out or waiting to go.
    int pushesRunning() const { return pushesRunning_ + (pushActive_ ? 1 : 0); }
    // Logins that ran to their end since the start.
    int loginsFinished = 0;

    // Called when a login has finished (the welcome window and the lobby screens hang here).
    std::function<void(Authentication&)> onLoginFinished;

    void Register(const std::string& username, const std::string& password,
                  const std::string& confirmPassword);
    void Login(const std::string& username, const std::string& password);
    void Recover(const std::string& username);
    // Stores the progress on the device, then (for a service account) sends the totals to the service.
    void PushProgress();
    // The end of a round: one game played (and won), then the push.
    void RoundEnded(bool won);
    // The same from the match manager's result: counted for a player on a team (or in a free-for-all),
    // won when the player's team scored more, or the player leads a free-for-all.
    static void RoundEndedIn(RoomMultiplayerMenu& match);
    void GetLeaderboard(const std::string& type);
    void GetBestPlayers();
    void GetWorstPlayers();
    // Ends at once for a guest; otherwise asks the ranking service for MyAccount's position.
    SequenceHandle GetPositionInRanking();

    // The whole text is one address: something, one at sign, a dot with something on both sides after
    // it, and no blanks.
    static bool IsValidEmail(std::string_view email);
    // An address a password or a session cookie may be sent to: https anywhere, plain http only to
    // this machine.
    static Status checkServiceAddress(std::string_view url);
    // The account whose progress goes to the service: signed in, not a guest, with a name.
    static bool isServiceAccount(World& world);

    // The login screen's line (also drawn into FeedbackText when the scene has one).
    void showFeedback(const std::string& text, const Color& color);

    static inline const Color kRed{1, 0, 0, 1};
    static inline const Color kWhite{1, 1, 1, 1};
    static inline const Color kCyan{0, 1, 1, 1};
    static inline const Color kGreen{0, 1, 0, 1};

private:
    Sequence RegisterSequence(std::string username, std::string password);
    Sequence LoginSequence(std::string username, std::string password);
    Sequence RecoverSequence(std::string username);
    Sequence PushLoop();
    Sequence PushSequence();
    Sequence LeaderboardSequence(std::string type);
    Sequence RankingSequence(bool best);
    Sequence PositionSequence();

    WebClient& web();
    WebOptions requestOptions();
    std::string accountUrl(std::string_view endpoint) const;
    std::string rankingUrl(std::string_view endpoint) const;
    void resetProgressKeys();
    // Level, experience (whole and exact), kills and deaths of MyAccount into the stored keys.
    void storeDeviceProgress();
    // "Error:\n" and the reason, in red.
    void showError(const std::string& reason);

    // What the last push that landed sent; a push of the very same totals is not sent again.
    struct LandedTotals {
        std::string name;
        int32_t played, won, deaths, kills;
        std::string experience;
        bool operator==(const LandedTotals&) const = default;
    };
    std::optional<LandedTotals> landed_;
    bool landedAlready();
    int pushesRunning_ = 0;
    bool pushActive_ = false, pushAgain_ = false;
    bool duplicate_ = false;
    int positionsAsked_ = 0;
};

}  // namespace sk
