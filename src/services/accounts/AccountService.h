// What each endpoint of the account and ranking service does, apart from HTTP: a decoded form and the
// session tokens the caller holds go in, a status, a text answer and maybe a cookie come out.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "services/accounts/AccountStore.h"
#include "services/accounts/FormData.h"
#include "services/accounts/PasswordHasher.h"
#include "services/accounts/ServiceLog.h"

namespace sk::accounts {

struct AccountServiceConfig {
    double baseExp = 1.5;                    // experience step of the levels shown in rankings
    int64_t sessionSeconds = 7 * 24 * 3600;  // how long a login's cookie stays valid
    int sessionsPerAccount = 16;             // older sessions of the same account are dropped
    int leaderboardSize = 50;                // entries per leaderboard answer
    int rankingSize = 10;                    // lines per best / worst answer
    PasswordHasher::Cost passwordCost = PasswordHasher::interactive();
    std::function<int64_t()> clockMs;  // milliseconds since 1970; the system clock when empty
};

struct ServiceRequest {
    FormData form;
    std::vector<std::string> sessionTokens;  // values of the session cookie the caller sent
    std::string address;                     // the caller's network address
};

struct ServiceReply {
    int status = 200;
    std::string body;
    std::string setCookie;  // a Set-Cookie value, or empty
};

// Writes that change an account (any non-zero total) need the session cookie of that same account.
// Answers the game parses are sent with status 200 whatever they say; refusals the game does not parse
// carry a 4xx status and a text starting with "Error:".
class AccountService {
public:
    AccountService(std::shared_ptr<AccountStore> store, AccountServiceConfig config, ServiceLog& log);

    // Under "database/allgames/".
    ServiceReply registerAccount(const ServiceRequest& r);      // Register.php
    ServiceReply login(const ServiceRequest& r);                // Login.php
    ServiceReply recover(const ServiceRequest& r);              // Recover.php
    ServiceReply postStatistics(const ServiceRequest& r);       // PostStatistics.php
    ServiceReply getExperience(const ServiceRequest& r);        // GetExp.php
    ServiceReply incrementExperience(const ServiceRequest& r);  // IncrementExperiencePoints.php
    ServiceReply setSpStatistics(const ServiceRequest& r);      // SetSpStats.php
    ServiceReply getLeaderboard(const ServiceRequest& r);       // GetLeaderboard.php
    // Under "vantor/".
    ServiceReply bestPlayers();                      // getbest.php
    ServiceReply worstPlayers();                     // getworst.php
    ServiceReply position(const ServiceRequest& r);  // getposition.php

    int64_t nowMs() const;

private:
    // The account named by the form field, or the reply to send instead.
    struct Found;
    Found findNamed(const ServiceRequest& r, const char* field);
    bool holdsSessionOf(const ServiceRequest& r, int64_t accountId);
    ServiceReply storeFailed(const std::string& what, const std::string& why);

    std::shared_ptr<AccountStore> store_;
    AccountServiceConfig config_;
    ServiceLog& log_;
    PasswordHasher hasher_;
    std::string decoyHash_;  // checked when the name is unknown, so both refusals take as long
};

}  // namespace sk::accounts
