// The account service's answers and input checks.
#include "services/accounts/AccountText.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "platform/core/Str.h"

namespace sk::accounts::text {

namespace {

// The code points of valid UTF-8 (no overlong forms, no surrogates); nothing when invalid.
std::optional<std::vector<uint32_t>> codePoints(std::string_view s) {
    // Decodes one character per round: length from the lead byte, then the payload bits of the
    // following bytes, then a range check. One bad sequence rejects the whole text.
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        // The high bits of the lead byte give the length: 0xC3 shifted right by 5 is 0x6, so two
        // bytes. A stray continuation byte such as 0x80 matches no pattern and yields 0.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // Also refuses a sequence cut off by the end of the text, which keeps the reads of s[i +
        // k] below in bounds.
        if (len == 0 || i + len > s.size()) return std::nullopt;
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (size_t k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // The smallest code point that needs each length, indexed by len. The bytes C0 BB decode
        // to 0x3B, a semicolon, but 0x3B is below 0x80, so this overlong form is refused.
        static constexpr uint32_t kMinForLen[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMinForLen[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        i += len;
        out.push_back(cp);
    }
    return out;
}

// Characters that show as nothing or as a blank, or that reorder or join the text around them: two names
// that differ only in these look the same on every screen.
bool isBlankOrInvisible(uint32_t cp) {
    struct Range {
        uint32_t first, last;
    };
    // Both ends are inclusive, so the first range also bans the ordinary space. The notes beside
    // the table describe the range on their own line together with the one above it.
    static constexpr Range kRanges[] = {
        {0x0000, 0x0020},
        {0x007F, 0x00A0},  // C0 controls, blank, DEL, C1 controls, no-break space
        {0x00AD, 0x00AD},
        {0x034F, 0x034F},  // soft hyphen, combining grapheme joiner
        {0x061C, 0x061C},
        {0x115F, 0x1160},  // Arabic letter mark, Hangul fillers
        {0x1680, 0x1680},
        {0x17B4, 0x17B5},  // Ogham space, Khmer invisible vowels
        {0x180B, 0x180F},
        {0x2000, 0x200F},  // Mongolian selectors, spaces, zero-width, LRM / RLM
        {0x2028, 0x202F},
        {0x205F, 0x206F},  // separators, bidi embeddings and overrides, word joiner,
                           // invisible operators, bidi isolates
        {0x2800, 0x2800},
        {0x3000, 0x3000},  // braille blank, ideographic space
        {0x3164, 0x3164},
        {0xFE00, 0xFE0F},  // Hangul filler, variation selectors
        {0xFEFF, 0xFEFF},
        {0xFFA0, 0xFFA0},  // byte order mark, half-width Hangul filler
        {0xFFF0, 0xFFFB},
        {0x1BCA0, 0x1BCA3},  // interlinear annotations, shorthand format controls
        {0x1D173, 0x1D17A},
        {0xE0000, 0xE0FFF},  // musical format controls, tags and more selectors
    };
    for (const Range& r : kRanges)
        if (cp >= r.first && cp <= r.last) return true;
    return false;
}

// Rounds down, so 1234.9 shows as 1234 and a player never sees a point not yet earned. Totals
// accepted by parseExperience are at most 1e15, well within int64_t.
std::string wholeNumber(double v) {
    return str(static_cast<int64_t>(std::floor(v)));
}

// A divisor below 1 counts as 1: 7 kills and 0 deaths give 7, not a division by zero. This also
// covers a negative divisor, which arises when the stored games won exceed the games played. It
// matches the ratio in the store's board order.
double perOne(int64_t a, int64_t b) {
    return static_cast<double>(a) / static_cast<double>(b > 1 ? b : 1);
}

}  // namespace

// Works on code points, not bytes, so an accented letter stored as two bytes counts once towards
// the length limit.
Status checkAccountName(std::string_view name) {
    if (name.empty()) return fail("Error: The account name is empty.");
    std::optional<std::vector<uint32_t>> chars = codePoints(name);
    if (!chars) return fail("Error: The account name is not valid UTF-8 text.");
    if (chars->size() > kMaxNameChars)
        return fail(str("Error: The account name is longer than ", kMaxNameChars, " characters."));
    for (uint32_t cp : *chars) {
        if (isBlankOrInvisible(cp))
            return fail("Error: The account name must not contain blanks or control characters.");
        // These two separate fields and rows in the answers. A name holding ";" would shift every
        // field after it, and the blanks refused above would break leaderboardText, which ends
        // each entry with a space.
        if (cp == ';' || cp == '|') return fail("Error: The account name must not contain \";\" or \"|\".");
    }
    return {};
}

// Only plain digits pass, so signs, blanks and decimals are refused. Leading zeros are accepted
// within ten characters: "007" is 7.
Result<int64_t> parseCount(std::string_view text) {
    if (text.empty() || text.size() > 10) return fail("must be a whole number from 0 to 2147483647");
    for (char c : text)
        if (c < '0' || c > '9') return fail("must be a whole number from 0 to 2147483647");
    int64_t v = 0;
    // The result needs no check: at least one digit is certain, and ten digits reach at most
    // 9999999999, which fits int64_t. The limit of 2147483647 is tested afterwards for that
    // reason.
    std::from_chars(text.data(), text.data() + text.size(), v);
    if (v > 2147483647) return fail("must be a whole number from 0 to 2147483647");
    return v;
}

Result<double> parseExperience(std::string_view text) {
    static constexpr const char* kWhy = "must be a decimal number such as 12.5 (or 1.5e+06), not negative";
    // A leading minus is refused before parsing, so "-0" fails as well, although its value would
    // pass the range check.
    if (text.empty() || text.size() > 32 || text[0] == '-' || text[0] == '+') return fail(kWhy);
    // Keeps out "inf" and "nan", which from_chars would otherwise accept. Plus and minus are let
    // through for exponents such as 1.5e+06.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
            return fail(kWhy);
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    // The end must be the end of the text: "1.2.3" parses as 1.2 and stops at the second dot, so
    // it is refused. Something like 1e400 fails through ec, being too large for a double.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || v < 0 || v > 1e15)
        return fail(kWhy);
    return v;
}

// Leaving level n costs baseExp times n. With baseExp 1.5 and a total of 10, the steps 1.5, 3 and
// 4.5 are paid, leaving 1; the next costs 6, so the result is level 4 with 1 left over.
LevelProgress levelFromTotal(double total, double baseExp) {
    LevelProgress p{1, total};
    // An exact match levels up: a total of 1.5 gives level 2 with 0 left. The level cap also ends
    // the loop when baseExp is 0, and at the cap the remaining experience simply stays in the
    // result.
    while (p.level < kMaxLevel && baseExp * p.level <= p.experience) {
        p.experience -= baseExp * p.level;
        ++p.level;
    }
    return p;
}

// The order is that of Statistics and of the form fields. Readers of this line find values by
// position, so a new total cannot be put in the middle.
std::string statisticsLine(std::string_view name, const Statistics& s) {
    return str(name, ';', s.gamesPlayed, ';', s.gamesWon, ';', s.timesDestroyed, ';', s.shotsFired, ';',
               s.bombsDropped, ';', s.planesDestroyed, ';', s.carriersDestroyed, ';', s.bombsHit);
}

std::string experienceLine(std::string_view name, double total) {
    return str(name, ';', wholeNumber(total));
}

std::string spLine(std::string_view name, const SpStatistics& s) {
    return str(name, ';', s.killZombie, ';', s.killSoldier, ';', s.totalDeath);
}

// The match is exact and case-sensitive: "kdr" is unknown.
std::optional<Leaderboard> leaderboardFromId(std::string_view id) {
    if (id == "KDR") return Leaderboard::KillsDeaths;
    if (id == "WLR") return Leaderboard::WinsLosses;
    if (id == "Sp") return Leaderboard::SpTotal;
    if (id == "Sp1") return Leaderboard::SpZombies;
    if (id == "Sp2") return Leaderboard::SpSoldiers;
    return std::nullopt;
}

// Entries keep the order of the given rows; nothing is sorted here. Each one ends with a space,
// the last included, and no accounts give an empty text.
std::string leaderboardText(Leaderboard board, const std::vector<AccountRecord>& accounts) {
    std::string out;
    for (const AccountRecord& a : accounts) {
        const Statistics& s = a.stats;
        const SpStatistics& sp = a.sp;
        switch (board) {
            case Leaderboard::KillsDeaths:
                out +=
                    str(a.name, ';', s.planesDestroyed, ';', s.timesDestroyed, ';', wholeNumber(a.experience),
                        ';', fixed(perOne(s.planesDestroyed, s.timesDestroyed), 2));
                break;
            case Leaderboard::WinsLosses:
                // The ratio is wins per loss: 8 played and 5 won leave 3 losses, shown as 1.67.
                out += str(a.name, ';', s.gamesPlayed, ';', s.gamesWon, ';', wholeNumber(a.experience), ';',
                           fixed(perOne(s.gamesWon, s.gamesPlayed - s.gamesWon), 2));
                break;
            case Leaderboard::SpTotal:
            case Leaderboard::SpZombies:
            case Leaderboard::SpSoldiers: {
                // The last field repeats the figure the board is sorted by. With 30 zombies, 12
                // soldiers and 4 deaths, the total board ends in 30;12;4;42, the zombie board in
                // 30 and the soldier board in 12.
                int64_t score = board == Leaderboard::SpTotal     ? sp.killZombie + sp.killSoldier
                                : board == Leaderboard::SpZombies ? sp.killZombie
                                                                  : sp.killSoldier;
                out += str(a.name, ';', sp.killZombie, ';', sp.killSoldier, ';', sp.totalDeath, ';', score);
                break;
            }
        }
        out += ' ';
    }
    return out;
}

// Makes text from a request fit on one log line: a line feed becomes \x0a, so it cannot start a
// line of its own. The limit counts input bytes, and an escaped byte takes four characters in the
// output.
std::string forLog(std::string_view sent) {
    static constexpr size_t kKeep = 80;
    std::string out;
    for (size_t i = 0; i < sent.size() && i < kKeep; ++i) {
        auto u = static_cast<unsigned char>(sent[i]);
        // The backslash is escaped too, as \x5c; otherwise a sent text that spells out \x0a would
        // look just like an escaped line feed.
        if (u < 0x20 || u == 0x7F || u == '\\') {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += sent[i];
        }
    }
    if (sent.size() > kKeep) out += "...";
    return out;
}

// Rows end with "|", the last included. Position 3 with experience 10, baseExp 1.5, 12 kills and 5
// deaths gives 3;4;name;12;5 and the bar.
std::string rankingText(const std::vector<RankedAccount>& accounts, double baseExp) {
    std::string out;
    for (const RankedAccount& r : accounts) {
        const AccountRecord& a = r.account;
        out += str(r.position, ';', levelFromTotal(a.experience, baseExp).level, ';', a.name, ';',
                   a.stats.planesDestroyed, ';', a.stats.timesDestroyed, '|');
    }
    return out;
}

}  // namespace sk::accounts::text
