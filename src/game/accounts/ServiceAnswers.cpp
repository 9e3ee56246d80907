/*
 * Turns the account service's text answers into typed values, with nullopt for an answer that
 * cannot be used. Each reader first rejects error texts, then cuts the rest into pieces and parses
 * numbers by their index. The two list readers skip single broken entries and refuse the whole
 * answer only when it held something but no entry could be read, so an empty list stays distinct
 * from a bad answer.
 */
#include "game/accounts/ServiceAnswers.h"

#include <algorithm>

#include "game/accounts/AccountUtility.h"
#include "game/accounts/Progression.h"

namespace sk::ServiceAnswers {
namespace {

// Keeps empty pieces, so field numbers stay fixed: "a;;b" gives "a", "" and "b", and "a;" gives
// "a" and "". There is at least one piece even for empty text, which makes back() valid for
// callers. The pieces are views and must not outlive the text.
std::vector<std::string_view> pieces(std::string_view text, char separator) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (true) {
        size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// A missing field and one that does not parse look the same to the caller.
std::optional<int32_t> field(const std::vector<std::string_view>& f, size_t i) {
    if (i >= f.size()) return std::nullopt;
    return AccountUtility::ParseInt32(f[i]);
}

bool blank(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

}  // namespace

bool IsError(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n'))
        ++i;
    return text.substr(i).starts_with("Error:");
}

bool IsCompleteStatistics(std::string_view text) {
    if (IsError(text)) return false;
    const auto f = pieces(text, ';');
    // Index 6 means that at least seven pieces are needed; the fields not checked here may hold
    // anything.
    for (size_t i : {1, 2, 3, 6})
        if (!field(f, i)) return false;
    return true;
}

std::optional<int32_t> ExperienceTotal(std::string_view text) {
    if (IsError(text)) return std::nullopt;
    auto total = field(pieces(text, ';'), 1);
    if (!total || *total < 0) return std::nullopt;
    return total;
}

std::optional<SpTotals> SpStatistics(std::string_view text) {
    if (IsError(text)) return std::nullopt;
    const auto f = pieces(text, ';');
    auto z = field(f, 1), s = field(f, 2), d = field(f, 3);
    if (!z || !s || !d) return std::nullopt;
    return SpTotals{*z, *s, *d};
}

std::optional<int32_t> Position(std::string_view text) {
    if (IsError(text)) return std::nullopt;
    auto p = AccountUtility::ParseInt32(text);
    if (!p || *p < 1) return std::nullopt;
    return p;
}

// Without an at sign, find returns npos and the whole name is kept.
std::string PublicName(std::string_view accountName) {
    return std::string(accountName.substr(0, accountName.find('@')));
}

std::optional<std::vector<Account>> Leaderboard(std::string_view type, std::string_view text,
                                                double baseExp) {
    const bool kdr = type == "KDR", wlr = type == "WLR";
    const bool sp = type == "Sp" || type == "Sp1" || type == "Sp2";
    if (!kdr && !wlr && !sp) return std::nullopt;
    if (IsError(text)) return std::nullopt;
    const auto entries = pieces(text, ' ');
    std::vector<Account> out;
    bool anyEntry = false;
    // Each entry ends with a separator, so the last piece is a remainder and not an entry: "x y "
    // holds two entries, while a "z" left after the last blank is not read.
    for (size_t n = 0; n + 1 < entries.size(); ++n) {
        if (entries[n].empty()) continue;
        anyEntry = true;
        const auto f = pieces(entries[n], ';');
        if (f.size() != 5 || f[0].empty()) continue;
        auto a = field(f, 1), b = field(f, 2), c = field(f, 3);
        if (!a || !b || !c) continue;
        Account acc;
        acc.username = PublicName(f[0]);
        acc.IsGuest = false;
        // The position is the place in the answer, counting skipped entries too, so a broken
        // second entry leaves positions 1 and 3.
        acc.PositionInRanking = static_cast<int32_t>(n + 1);
        if (sp) {
            acc.KillZombieSp = *a;
            acc.KillSoldierSp = *b;
            acc.TotalDeathSp = *c;
        } else {
            // With baseExp 1.5 and a third number of 6, "WLR" gives level 3 with 1.5 inside it;
            // "KDR" starts from 4.5 and gives level 3 with 0.
            if (kdr) {
                acc.kills = *a;
                acc.deaths = *b;
            } else {
                acc.gamesPlayed = *a;
                acc.gamesWon = *b;
            }
            // "KDR" counts from the total less one step (a total below one step still reads level 1).
            const LevelAndExperience l = LevelFromTotal(kdr ? *c - baseExp : *c, baseExp);
            acc.level = l.level;
            acc.experience = static_cast<float>(l.experience);
        }
        out.push_back(std::move(acc));
    }
    // Empty or blank text passes as an empty list; text without any separator is refused.
    if (out.empty() && (anyEntry || !blank(entries.back()))) return std::nullopt;
    return out;
}

std::optional<std::vector<Account>> Ranking(std::string_view text) {
    if (IsError(text)) return std::nullopt;
    const auto lines = pieces(text, '|');
    std::vector<Account> out;
    bool anyLine = false;
    for (size_t n = 0; n + 1 < lines.size(); ++n) {
        if (blank(lines[n])) continue;
        anyLine = true;
        Account acc;
        if (!AccountUtility::ParseRankingData(acc, lines[n])) continue;
        acc.username = PublicName(acc.username);
        acc.IsGuest = false;
        // Brings a level from the service into the valid range: 0 becomes 1 and 70 becomes 50.
        acc.level = std::clamp(acc.level, int32_t{1}, kMaxAccountLevel);
        out.push_back(std::move(acc));
    }
    if (out.empty() && (anyLine || !blank(lines.back()))) return std::nullopt;
    return out;
}

}  // namespace sk::ServiceAnswers
