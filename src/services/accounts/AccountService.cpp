// The account and ranking endpoints: checks, the max rule for totals, sessions, and the text answers.
#include "services/accounts/AccountService.h"

#include <sodium.h>
#include <chrono>

#include "platform/core/Str.h"
#include "services/accounts/AccountText.h"
#include "services/accounts/SessionToken.h"

namespace sk::accounts {

namespace {

// Takes the body by value and moves it into the reply, so the lines built by the text functions
// are not copied again. The status is 200 even when the text is a refusal, because the game reads
// these answers by their text.
ServiceReply answer(std::string body) {
    return {200, std::move(body), {}};
}
// The reply must own its body, so a view of fixed text is copied here.
ServiceReply answer(std::string_view body) {
    return {200, std::string(body), {}};
}
// For refusals that the game does not parse: the caller picks the status, and the cookie stays
// empty.
ServiceReply refuse(int status, std::string body) {
    return {status, std::move(body), {}};
}

std::string missing(const char* field) {
    return str("Error: The field \"", field, "\" is missing.");
}

// Values stand in the order the fields were asked for, and callers index them by position. A
// Counts that was never filled has allZero true, which setSpStatistics relies on to treat a form
// without totals as a read.
struct Counts {
    std::vector<int64_t> values;
    bool allZero = true;
};

// Reads every named field as a count; the first missing or malformed one is the error text.
Result<Counts> readCounts(const FormData& form, std::initializer_list<const char*> fields) {
    Counts c;
    for (const char* f : fields) {
        std::optional<std::string> v = form.get(f);
        if (!v) return fail(missing(f));
        Result<int64_t> n = text::parseCount(*v);
        if (!n) return fail(str("Error: The field \"", f, "\" ", n.error(), "."));
        // Pushed only after both checks, so a successful result holds exactly one value per
        // requested field and indexing up to that number stays in range.
        c.values.push_back(*n);
        if (*n != 0) c.allZero = false;
    }
    return c;
}

}  // namespace

// Either account is set and reply is to be ignored, or account is empty and reply is the finished
// refusal to pass on. Callers must test account before touching it.
struct AccountService::Found {
    std::optional<AccountRecord> account;
    ServiceReply reply;
};

// hasher_ is built from config_, not from the parameter, which has been moved from by then. This
// works because config_ is declared before hasher_ in the class; members are initialized in
// declaration order, so swapping the two would read an unbuilt config_.
AccountService::AccountService(std::shared_ptr<AccountStore> store, AccountServiceConfig config,
                               ServiceLog& log)
    : store_(std::move(store)), config_(std::move(config)), log_(log), hasher_(config_.passwordCost) {
    // A hash of a random password that nobody knows, with the same cost as real ones.
    unsigned char noise[16];
    randombytes_buf(noise, sizeof noise);
    Result<std::string> decoy =
        hasher_.hash(std::string_view(reinterpret_cast<const char*>(noise), sizeof noise));
    decoyHash_ = decoy ? *decoy : std::string();
}

// Times handed to the store all come from here: account creation, session start, session expiry
// checks and reset requests. A clock set in the config therefore moves all of them together.
int64_t AccountService::nowMs() const {
    if (config_.clockMs) return config_.clockMs();
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The store's or hasher's own error text goes only to the log; the caller gets a general 500 text.
// The what argument ends up in the log line, so names not yet matched to an account are passed
// through text::forLog first.
ServiceReply AccountService::storeFailed(const std::string& what, const std::string& why) {
    log_.error(str(what, ": ", why));
    return refuse(500, "Error: The account service could not complete the request; try again later.");
}

// Turns the three ways a lookup can end without an account into replies: 400 for a missing field,
// 500 when the store fails, 404 when no account has that name.
AccountService::Found AccountService::findNamed(const ServiceRequest& r, const char* field) {
    std::optional<std::string> name = r.form.get(field);
    if (!name) return {std::nullopt, refuse(400, missing(field))};
    // Two layers to test: an empty Result means the store failed, while a good Result holding an
    // empty optional means there is no such account. Mixing them up would report an outage as an
    // unknown name.
    Result<std::optional<AccountRecord>> found = store_->findAccount(*name);
    if (!found) return {std::nullopt, storeFailed(str("looking up ", text::forLog(*name)), found.error())};
    if (!*found) return {std::nullopt, refuse(404, std::string(text::kUnknownAccount))};
    return {std::move(*found), {}};
}

// The caller may send several session cookies, and one that belongs to accountId is enough. Tokens
// without a digest, expired sessions and sessions of other accounts are passed over.
bool AccountService::holdsSessionOf(const ServiceRequest& r, int64_t accountId) {
    for (const std::string& token : r.sessionTokens) {
        std::optional<SessionDigest> digest = SessionToken::digestOf(token);
        if (!digest) continue;
        Result<std::optional<int64_t>> owner = store_->sessionAccount(*digest, nowMs());
        if (!owner) {
            // A store error is logged and the next token is tried. If none matches, the result is
            // false, so a failing store leads to a refused write and not to an allowed one.
            log_.error(str("reading a session: ", owner.error()));
            continue;
        }
        if (*owner && **owner == accountId) return true;
    }
    return false;
}

// Checks run from cheap to costly: fields, name rules, empty password, lookup, and only then the
// hash. A request that fails early never takes the memory and time of a password hash.
ServiceReply AccountService::registerAccount(const ServiceRequest& r) {
    std::optional<std::string> name = r.form.get("email");
    std::optional<std::string> password = r.form.get("password");
    if (!name) return refuse(400, missing("email"));
    if (!password) return refuse(400, missing("password"));
    // "username" travels too and carries the same name; the account is named by "email" alone.
    Status valid = text::checkAccountName(*name);
    if (!valid) return refuse(400, valid.error());
    if (password->empty()) return refuse(400, "Error: The password is empty.");

    // Most duplicates are turned away before paying for a hash; the insert settles any race.
    Result<std::optional<AccountRecord>> existing = store_->findAccount(*name);
    if (!existing) return storeFailed(str("registering ", *name), existing.error());
    // A taken name is an ordinary answer with status 200, unlike the malformed input above, which
    // gets 400.
    if (*existing) return answer(text::kAccountExists);
    Result<std::string> hash = hasher_.hash(*password);
    if (!hash) return storeFailed(str("registering ", *name), hash.error());
    Result<bool> created = store_->createAccount(*name, *hash, nowMs());
    if (!created) return storeFailed(str("registering ", *name), created.error());
    // False is not a store failure: another request took the name between the lookup and the
    // insert. It gets the same text as a duplicate found early.
    if (!*created) return answer(text::kAccountExists);
    log_.info(str("registered ", *name, " from ", r.address));
    return answer(text::kRegistered);
}

// A missing field or store failure ends early. Otherwise one password check runs whether or not
// the name exists, and a good one creates a session whose token travels back in the cookie.
ServiceReply AccountService::login(const ServiceRequest& r) {
    std::optional<std::string> name = r.form.get("email");
    std::optional<std::string> password = r.form.get("password");
    if (!name) return refuse(400, missing("email"));
    if (!password) return refuse(400, missing("password"));
    Result<std::optional<AccountRecord>> found = store_->findAccount(*name);
    if (!found) return storeFailed(str("login of ", text::forLog(*name)), found.error());

    bool good = false;
    if (*found) {
        good = hasher_.verify((*found)->passwordHash, *password);
    } else {
        // Unknown names still pay for one check, so the time taken does not tell which names exist.
        (void)hasher_.verify(decoyHash_, *password);
    }
    // An unknown name and a wrong password share this branch, with the same log text and the same
    // answer. Past it the account is certainly present, since good can only become true in the
    // branch that found one, so reading its id below is valid.
    if (!good) {
        log_.info(str("login refused for ", text::forLog(*name), " from ", r.address));
        return answer(text::kLoginRefused);
    }
    SessionToken token = SessionToken::generate();
    int64_t now = nowMs();
    // The store counts in milliseconds and the config in seconds, hence the factor: the default
    // 604800 seconds becomes 604800000 ms after now. Only the digest is handed over; the token
    // itself goes to the caller alone.
    Status saved = store_->addSession(token.digest, (*found)->id, now, now + config_.sessionSeconds * 1000,
                                      config_.sessionsPerAccount);
    if (!saved) return storeFailed(str("login of ", *name), saved.error());
    log_.info(str("login of ", *name, " from ", r.address));
    ServiceReply reply = answer(text::kLoginGood);
    // Set only after the session was saved, so no cookie is sent for a session the store does not
    // know. It takes seconds, from the same setting as the stored expiry, so both end at about the
    // same time.
    reply.setCookie = token.setCookie(config_.sessionSeconds);
    return reply;
}

// The answer is the same text whether or not the account exists; only a known name leaves a reset
// request in the store and a line in the log.
ServiceReply AccountService::recover(const ServiceRequest& r) {
    std::optional<std::string> name = r.form.get("email");
    if (!name) return refuse(400, missing("email"));
    Result<std::optional<AccountRecord>> found = store_->findAccount(*name);
    if (!found) return storeFailed(str("reset request for ", text::forLog(*name)), found.error());
    if (*found) {
        Status s = store_->recordResetRequest((*found)->id, r.address, nowMs());
        if (!s) return storeFailed(str("reset request for ", *name), s.error());
        log_.info(str("password reset requested for ", *name, " from ", r.address));
    }
    return answer(text::kRecoverAnswer);
}

// One endpoint for reading and writing. All eight fields must be present and well formed even for
// a read, which sends them as zeros and needs no session.
ServiceReply AccountService::postStatistics(const ServiceRequest& r) {
    // The order must match the members of Statistics, because the values are handed on by position
    // further down. Swapping two names here would store one total under the other.
    Result<Counts> counts =
        readCounts(r.form, {"gamesPlayed", "gamesWon", "timesDestroyed", "shotsFired", "bombsDropped",
                            "planesDestroyed", "carriersDestroyed", "bombsHit"});
    // The counts are already read, but their error is held back so that a missing email is
    // reported first.
    if (!r.form.has("email")) return refuse(400, missing("email"));
    if (!counts) return refuse(400, counts.error());
    Found f = findNamed(r, "email");
    if (!f.account) return f.reply;
    const AccountRecord& a = *f.account;
    // All zeros asks for the totals; anything else is a write and must come from the account's own login.
    if (counts->allZero) return answer(text::statisticsLine(a.name, a.stats));
    if (!holdsSessionOf(r, a.id)) return refuse(403, std::string(text::kNotLoggedIn));
    const std::vector<int64_t>& v = counts->values;
    // Each total is raised on its own, so a zero among non-zero values changes nothing. With 10
    // played and 4 won stored, sending 12 and 0 leaves 12 and 4, and the answer shows those merged
    // totals, not the sent ones.
    Result<Statistics> after =
        store_->raiseStatistics(a.id, {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]});
    if (!after) return storeFailed(str("statistics of ", a.name), after.error());
    return answer(text::statisticsLine(a.name, *after));
}

// Needs no session: anyone who knows the name can read the experience.
ServiceReply AccountService::getExperience(const ServiceRequest& r) {
    Found f = findNamed(r, "email");
    if (!f.account) return f.reply;
    return answer(text::experienceLine(f.account->name, f.account->experience));
}

// Despite the name nothing is added: the sent value is a whole total. With 500 stored, sending 620
// gives 620, and sending 620 again still gives 620.
ServiceReply AccountService::incrementExperience(const ServiceRequest& r) {
    if (!r.form.has("email")) return refuse(400, missing("email"));
    std::optional<std::string> sent = r.form.get("experience");
    if (!sent) return refuse(400, missing("experience"));
    Result<double> total = text::parseExperience(*sent);
    if (!total) return refuse(400, str("Error: The field \"experience\" ", total.error(), "."));
    Found f = findNamed(r, "email");
    if (!f.account) return f.reply;
    const AccountRecord& a = *f.account;
    // The client sends its whole total; keeping the larger one makes a replay or a late request harmless.
    if (*total == 0) return answer(text::experienceLine(a.name, a.experience));
    if (!holdsSessionOf(r, a.id)) return refuse(403, std::string(text::kNotLoggedIn));
    Result<double> after = store_->raiseExperience(a.id, *total);
    if (!after) return storeFailed(str("experience of ", a.name), after.error());
    return answer(text::experienceLine(a.name, *after));
}

// Reads when the three totals are absent or all zero, and writes otherwise. Unlike postStatistics,
// a read may leave the fields out altogether.
ServiceReply AccountService::setSpStatistics(const ServiceRequest& r) {
    if (!r.form.has("email")) return refuse(400, missing("email"));
    // Counts how many of the three are present. One or two would leave it open whether a read or a
    // write was meant, so only 0 and 3 pass.
    int sentFields = r.form.has("KillZombie") + r.form.has("KillSoldier") + r.form.has("TotalDeath");
    if (sentFields != 0 && sentFields != 3)
        return refuse(
            400, "Error: Send all of \"KillZombie\", \"KillSoldier\" and \"TotalDeath\", or none of them.");
    Counts counts;
    if (sentFields == 3) {
        Result<Counts> read = readCounts(r.form, {"KillZombie", "KillSoldier", "TotalDeath"});
        if (!read) return refuse(400, read.error());
        counts = std::move(*read);
    }
    Found f = findNamed(r, "email");
    if (!f.account) return f.reply;
    const AccountRecord& a = *f.account;
    if (counts.allZero) return answer(text::spLine(a.name, a.sp));
    if (!holdsSessionOf(r, a.id)) return refuse(403, std::string(text::kNotLoggedIn));
    const std::vector<int64_t>& v = counts.values;
    // Indexing is valid here because allZero can only be false after readCounts filled all three
    // values.
    Result<SpStatistics> after = store_->raiseSpStatistics(a.id, {v[0], v[1], v[2]});
    if (!after) return storeFailed(str("single-player statistics of ", a.name), after.error());
    return answer(text::spLine(a.name, *after));
}

// A missing leaderboardID and an unknown one get the same answer with status 200. Once board is
// set, id is known to hold a value, so the error text below may use it.
ServiceReply AccountService::getLeaderboard(const ServiceRequest& r) {
    std::optional<std::string> id = r.form.get("leaderboardID");
    std::optional<Leaderboard> board = id ? text::leaderboardFromId(*id) : std::nullopt;
    if (!board) return answer(text::kUnknownLeaderboard);
    Result<std::vector<AccountRecord>> rows = store_->leaderboard(*board, config_.leaderboardSize);
    if (!rows) return storeFailed(str("leaderboard ", *id), rows.error());
    return answer(text::leaderboardText(*board, *rows));
}

// Levels are not stored: rankingText works them out from each account's experience and baseExp, so
// changing that setting changes the levels shown for existing accounts.
ServiceReply AccountService::bestPlayers() {
    Result<std::vector<RankedAccount>> rows = store_->bestPlayers(config_.rankingSize);
    if (!rows) return storeFailed("best players", rows.error());
    return answer(text::rankingText(*rows, config_.baseExp));
}

// Rows arrive with the very last account first, and each carries its position in the full ranking,
// so the numbers count down instead of starting at 1.
ServiceReply AccountService::worstPlayers() {
    Result<std::vector<RankedAccount>> rows = store_->worstPlayers(config_.rankingSize);
    if (!rows) return storeFailed("worst players", rows.error());
    return answer(text::rankingText(*rows, config_.baseExp));
}

// The name comes in "username" here, while the account endpoints use "email". The answer is the
// bare 1-based number with nothing around it.
ServiceReply AccountService::position(const ServiceRequest& r) {
    Found f = findNamed(r, "username");
    if (!f.account) return f.reply;
    Result<int64_t> pos = store_->rankingPosition(f.account->id);
    if (!pos) return storeFailed(str("ranking position of ", f.account->name), pos.error());
    return answer(str(*pos));
}

}  // namespace sk::accounts
