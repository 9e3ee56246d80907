// The guest account and the account service's line formats.
#include "game/accounts/AccountUtility.h"

#include <algorithm>
#include <charconv>

#include "game/accounts/Authentication.h"
#include "game/accounts/StoredKeys.h"
#include "platform/core/Content.h"
#include "platform/core/Str.h"
#include "platform/core/World.h"
#include "platform/net/NetLimits.h"
#include "platform/net/NetworkClient.h"
#include "platform/store/PlayerPrefs.h"

namespace sk {

namespace {

// Turns stored keys and the service's separated text into Account values and back into stored
// totals. Text is cut into views by splitFields and numbers go through ParseInt32, which reports
// bad input as an empty optional instead of throwing. The guest path and the statistics merge both
// work on the world's PlayerPrefs, while the ranking parsers touch nothing but the accounts they
// fill. Views returned by splitFields point into the caller's text, so that text must outlive
// them.
std::vector<std::string_view> splitFields(std::string_view data, char separator) {
    std::vector<std::string_view> out;
    size_t start = 0;
    // Keeps empty fields, so positions stay fixed: "a;;b" gives "a", "" and "b". Empty text gives
    // one empty field, and a separator at the end adds an empty last one.
    for (;;) {
        const size_t end = data.find(separator, start);
        out.push_back(
            data.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return out;
        start = end + 1;
    }
}

// Reads a stored int total, storing 0 when it is absent.
int32_t totalOrStoreZero(PlayerPrefs& prefs, const char* key) {
    // Writing the zero makes the key exist from now on, so later hasKey checks see a known total.
    if (!prefs.hasKey(key)) {
        prefs.setInt(key, 0);
        return 0;
    }
    return StoredKeys::readTotal(prefs, key);
}

}  // namespace

std::optional<int32_t> AccountUtility::ParseInt32(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    int32_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so "12x" parses 12 but leaves ptr
    // short of the end and is refused. "-5" is accepted, "+5" is not, and 3000000000 fails with a
    // range error.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

std::vector<std::string> AccountUtility::GuestNames(const Content& content) {
    std::vector<std::string> names;
    Fields::Context context;
    std::optional<Fields> table = content.table(kGuestNamesTable, context);
    if (!table) return names;
    for (size_t i = 0; i < table->arraySize("names"); ++i)
        if (std::optional<std::string> n = table->textAt("names", i); n && !n->empty()) names.push_back(*n);
    return names;
}

std::string AccountUtility::NetworkName(std::string_view accountName) {
    std::string_view local = accountName.substr(0, accountName.find('@'));
    std::string name;
    for (char c : local) {
        const auto u = static_cast<unsigned char>(c);
        // The test works on the unsigned value, so bytes from 0x80 up, the parts of UTF-8
        // characters, are kept.
        if (u < 0x20 || u == 0x7f || c == '<' || c == '>') continue;
        name.push_back(c);
    }
    name = trim(name);
    if (name.size() > netlimits::kMaxNameBytes) {
        size_t cut = netlimits::kMaxNameBytes;
        // Never split a UTF-8 sequence: back up to the first byte of the character that is cut.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    return name.empty() ? std::string(kFallbackGuestName) : name;
}

bool AccountUtility::GenerateGuest(World& world) {
    // Without this guard the assignment at the end would replace the signed-in account with the
    // guest.
    if (Authentication::signedIn.in(world)) {
        world.log().info("AccountUtility: an account is signed in; no guest account was made");
        return false;
    }
    PlayerPrefs& prefs = world.system<PlayerPrefs>();
    Account guest;
    guest.IsGuest = true;

    guest.username = prefs.getString(StoredKeys::GuestName);
    // A name is drawn once and stored, so the same guest returns at the next start; a stored name
    // of blanks counts as none. The world's own name list goes before the one in content.
    if (trim(guest.username).empty()) {
        std::vector<std::string> names = Authentication::possiblePlayerNames.in(world);
        if (names.empty()) names = GuestNames(world.content());
        if (names.empty()) {
            world.log().warning("AccountUtility: no guest names to draw from; the guest is called \"" +
                                std::string(kFallbackGuestName) + "\"");
            guest.username = kFallbackGuestName;
        } else {
            guest.username =
                names[static_cast<size_t>(world.random().Range(0, static_cast<int>(names.size())))];
        }
        prefs.setString(StoredKeys::GuestName, guest.username);
    }

    if (prefs.hasKey(StoredKeys::Level)) {
        guest.level = StoredKeys::readLevel(prefs);
    } else {
        prefs.setInt(StoredKeys::Level, StoredKeys::kMinLevel);
        guest.level = StoredKeys::kMinLevel;
    }
    // The result is dropped on purpose: this call makes sure the key exists, and readExperience
    // below supplies the value.
    totalOrStoreZero(prefs, StoredKeys::Experience);
    guest.experience = StoredKeys::readExperience(prefs);
    guest.kills = totalOrStoreZero(prefs, StoredKeys::OldKills);
    guest.deaths = totalOrStoreZero(prefs, StoredKeys::OldDeaths);
    guest.gamesPlayed = totalOrStoreZero(prefs, StoredKeys::OldGamesPlayed);
    guest.gamesWon = totalOrStoreZero(prefs, StoredKeys::OldGamesWon);
    guest.KillZombieSp = totalOrStoreZero(prefs, StoredKeys::KillZombie);
    guest.KillSoldierSp = totalOrStoreZero(prefs, StoredKeys::KillSoldier);
    guest.TotalDeathSp = StoredKeys::readTotal(prefs, StoredKeys::Deaths);

    // Replaces the whole record, so fields not filled above, such as PositionInRanking, fall back
    // to their defaults.
    Authentication::MyAccount.in(world) = guest;
    world.log().info(str("AccountUtility: playing as guest \"", guest.username, "\", level ", guest.level));
    return true;
}

void AccountUtility::ParseAccountData(World& world, Account& account, std::string_view data) {
    account.IsGuest = false;
    PlayerPrefs& prefs = world.system<PlayerPrefs>();
    const std::vector<std::string_view> fields = splitFields(data, ';');
    struct Total {
        size_t field;
        const char* key;
        int32_t Account::*value;
    };
    // The order of the rows matters, because the merge ends at the first bad field. For
    // "x;10;4;7;0;0;9" the rows give kills 9, deaths 7, games played 10 and games won 4.
    static constexpr Total kTotals[] = {{6, StoredKeys::OldKills, &Account::kills},
                                        {3, StoredKeys::OldDeaths, &Account::deaths},
                                        {1, StoredKeys::OldGamesPlayed, &Account::gamesPlayed},
                                        {2, StoredKeys::OldGamesWon, &Account::gamesWon}};
    bool merging = true;
    for (const Total& t : kTotals) {
        const int32_t stored = StoredKeys::readTotal(prefs, t.key);
        int32_t& mine = account.*t.value;
        if (merging) {
            std::optional<int32_t> service;
            if (t.field < fields.size()) service = ParseInt32(fields[t.field]);
            if (service) {
                // With 5 from the service, 8 stored and 6 in the account the result is 8; the 0
                // keeps negative input out.
                mine = std::max({*service, stored, mine, 0});
            } else {
                merging = false;
            }
        }
        // What the device knew is never lowered by a short answer or a fresh record.
        prefs.setInt(t.key, std::max({mine, stored, 0}));
    }
    const std::string custom = prefs.getString(StoredKeys::CustomName);
    if (!trim(custom).empty()) world.system<NetworkClient>().setNickName(NetworkName(custom));
}

bool AccountUtility::ParseRankingData(Account& account, std::string_view data) {
    const std::vector<std::string_view> f = splitFields(data, ';');
    if (f.size() < 5) return false;
    // All four numbers are parsed before the account is touched, so a bad one leaves it unchanged.
    const auto position = ParseInt32(f[0]), level = ParseInt32(f[1]), kills = ParseInt32(f[3]),
               deaths = ParseInt32(f[4]);
    if (!position || !level || !kills || !deaths) return false;
    account.PositionInRanking = *position;
    account.level = *level;
    account.username = std::string(f[2]);
    account.kills = *kills;
    account.deaths = *deaths;
    return true;
}

std::vector<Account> AccountUtility::ParseRankingList(std::string_view text) {
    std::vector<Account> out;
    // A line break at the end yields an empty last line, which has one field and is dropped. A
    // carriage return before the break sits in the deaths field, where ParseInt32 strips it.
    for (std::string_view line : splitFields(text, '\n')) {
        Account a;
        if (ParseRankingData(a, line)) out.push_back(std::move(a));
    }
    return out;
}

}  // namespace sk
