// The service's input checks and text answers, read back by the splitting rules the game client uses.
#include <gtest/gtest.h>

#include "platform/core/Str.h"
#include "services/accounts/AccountText.h"
#include "services/accounts/FormData.h"
#include "services/accounts/SessionToken.h"

namespace sk::accounts {
namespace {

// A name becomes the first field of answers split at semicolons, so separators, blanks, control
// characters and broken UTF-8 are refused. Look-alike names made with invisible characters are
// refused too, while other scripts stay allowed.
TEST(AccountsText, AccountNamesThatWouldBreakTheAnswersAreRefused) {
    struct Case {
        std::string name;
        bool ok;
    };
    // The limit counts characters, not bytes: 64 pass and 65 fail, whether a character takes one
    // byte or two.
    const std::string sixtyFour(64, 'a');
    std::string sixtyFourWide;  // 64 two-byte characters: 128 bytes, still 64 characters
    for (int i = 0; i < 64; ++i)
        sixtyFourWide += "\xc3\xa9";
    // Some literals are split, as in "\x8b" "ce", because a hex escape takes in every hex digit
    // that follows: joined, the "ce" would become part of the escape. The name with a nul gives
    // its length, 8, since the string would otherwise end at the nul.
    const Case cases[] = {
        {"alice@example.com", true},
        {sixtyFour, true},
        {sixtyFour + "b", false},
        {sixtyFourWide, true},
        {sixtyFourWide + "\xc3\xa9", false},
        {"", false},
        {" ", false},
        {"two words", false},
        {"tab\there", false},
        {"line\nbreak", false},
        {"semi;colon", false},
        {"pi|pe", false},
        {std::string("nul\0byte", 8), false},
        {"del\x7f", false},
        {"\xc3", false},          // cut-off UTF-8
        {"\xc0\xaf", false},      // overlong "/"
        {"\xed\xa0\x80", false},  // a UTF-16 surrogate
        {"o'brien--", true},      // quotes are harmless: values are bound, never spliced
        // Invisible and blank characters: the name would look like another one.
        {"ali\xe2\x80\x8b"
         "ce",
         false},  // zero-width space
        {"ali\xe2\x80\x8d"
         "ce",
         false},  // zero-width joiner
        {"\xe2\x80\xae"
         "ecila",
         false},  // right-to-left override
        {"ali\xe2\x81\xa6"
         "ce",
         false},  // left-to-right isolate
        {"ali\xc2\xa0"
         "ce",
         false},  // no-break space
        {"\xef\xbb\xbf"
         "alice",
         false},  // byte order mark
        {"ali\xc2\x85"
         "ce",
         false},  // a C1 control (next line)
        {"ali\xc2\xad"
         "ce",
         false},  // soft hyphen
        {"ali\xe3\x80\x80"
         "ce",
         false},  // ideographic space
        {"ali\xe2\x81\xa0"
         "ce",
         false},  // word joiner
        {"ali\xf3\xa0\x80\x81"
         "ce",
         false},                   // a tag character
        {"a\xef\xb8\x8f", false},  // a variation selector
        // Letters of other scripts stay allowed.
        {"\xd0\xb0\xd0\xbd\xd1\x8f", true},  // Cyrillic
        {"\xe5\xa4\xaa\xe9\x83\x8e", true},  // CJK
        {"jos\xc3\xa9", true},               // Latin with an accent
    };
    for (const Case& c : cases) {
        Status s = text::checkAccountName(c.name);
        EXPECT_EQ(s.ok(), c.ok) << "name \"" << c.name << "\"";
        if (!s.ok()) {
            // A refusal starts with "Error: " and must not contain "Success", the text that
            // answers a registration that worked.
            EXPECT_EQ(s.error().rfind("Error: ", 0), 0u);
            EXPECT_EQ(s.error().find("Success"), std::string::npos);
        }
    }
}

TEST(AccountsText, CountsAreWholeNumbersInTheGamesRange) {
    // An empty optional stands for a refused input. Leading zeros are allowed, so "007" reads as
    // 7; signs, blanks, fractions and exponents are not. 2147483647, the largest signed 32-bit
    // value, passes and one more fails.
    const std::pair<std::string, std::optional<int64_t>> cases[] = {
        {"0", 0},           {"17", 17},          {"007", 7},     {"2147483647", 2147483647},
        {"2147483648", {}}, {"-1", {}},          {"", {}},       {"1.5", {}},
        {" 1", {}},         {"1 ", {}},          {"+1", {}},     {"1e3", {}},
        {"0x10", {}},       {"99999999999", {}}, {"1;DROP", {}},
    };
    for (const auto& [in, want] : cases) {
        Result<int64_t> got = text::parseCount(in);
        EXPECT_EQ(got.ok(), want.has_value()) << "\"" << in << "\"";
        // The values are compared only when both sides have one; a mismatch has already been
        // reported above.
        if (got.ok() && want) {
            EXPECT_EQ(*got, *want) << in;
        }
    }
}

TEST(AccountsText, ExperienceIsADecimalTotal) {
    // Exponents are accepted here, unlike for counts, but not signs, hex, "nan" or "inf". "1e400"
    // overflows a double, while 9999999999999999 fits in one and is still refused, so there is an
    // upper limit as well.
    const std::pair<std::string, std::optional<double>> cases[] = {
        {"12.5", 12.5}, {"0", 0.0}, {"4", 4.0},  {"0.25", 0.25}, {"1.5e+06", 1.5e6},
        {"-1", {}},     {"+1", {}}, {"nan", {}}, {"inf", {}},    {"1e400", {}},
        {"1.2.3", {}},  {"", {}},   {"1,5", {}}, {" 2", {}},     {"9999999999999999", {}},
        {"0x10", {}},   {"1e", {}},
    };
    for (const auto& [in, want] : cases) {
        Result<double> got = text::parseExperience(in);
        EXPECT_EQ(got.ok(), want.has_value()) << "\"" << in << "\"";
        if (got.ok() && want) {
            EXPECT_DOUBLE_EQ(*got, *want) << in;
        }
    }
}

// Going from level n to n + 1 costs 1.5 x n. A total of 12.5 pays 1.5 + 3 + 4.5 = 9 for level 4
// and leaves 3.5. A total that pays a step exactly, such as 4.5, starts the new level with nothing
// left.
TEST(AccountsText, LevelsFromTotalExperience) {
    struct Case {
        double total;
        int level;
        // What remains after the steps already paid for, not the total.
        double left;
    };
    const Case cases[] = {
        {0, 1, 0},
        {1.4, 1, 1.4},
        {1.5, 2, 0},
        {4.4, 2, 2.9},
        {4.5, 3, 0},
        {12.5, 4, 3.5},
        // 1.5 x (1 + ... + 49) = 1837.5 reaches the last level; nothing beyond it.
        {1837.5, 50, 0},
        {1e9, 50, 1e9 - 1837.5},
    };
    for (const Case& c : cases) {
        text::LevelProgress p = text::levelFromTotal(c.total, 1.5);
        EXPECT_EQ(p.level, c.level) << c.total;
        // The tolerance is needed because remainders such as 4.4 - 1.5 are not exact in binary
        // floating point.
        EXPECT_NEAR(p.experience, c.left, 1e-6) << c.total;
    }
}

TEST(AccountsText, StatisticsLineCarriesTheTotalsWhereTheClientReadsThem) {
    // The values are positional. The name takes field 0 of the line, so the third value, 4, lands
    // in f[3] and the sixth, 9, in f[6].
    Statistics s{3, 2, 4, 0, 0, 9, 0, 0};
    std::vector<std::string> f = split(text::statisticsLine("alice@example.com", s), ';');
    ASSERT_EQ(f.size(), 9u);
    EXPECT_EQ(f[1], "3");  // games played
    EXPECT_EQ(f[2], "2");  // games won
    EXPECT_EQ(f[3], "4");  // deaths
    EXPECT_EQ(f[6], "9");  // kills
    // The fraction is cut off, not rounded: 12.9 is sent as 12.
    EXPECT_EQ(split(text::experienceLine("a", 12.9), ';')[1], "12");
    EXPECT_EQ(text::spLine("a", {5, 1, 2}), "a;5;1;2");
}

TEST(AccountsText, NamesAreMadeSafeForOneLogLine) {
    EXPECT_EQ(text::forLog("bob"), "bob");
    // The backslash is escaped along with the newline; otherwise a name holding the typed text
    // \x0a would look the same in the log as one with a real line break.
    EXPECT_EQ(text::forLog("a\nb\\c"), "a\\x0ab\\x5cc");
    // A name of 200 characters is cut to its first 80, and the dots show that something is
    // missing.
    std::string longName(200, 'x');
    std::string cut(80, 'x');
    cut.append("...");  // built apart: GCC 12 misreads `string + literal` here
    EXPECT_EQ(text::forLog(longName), cut);
}

TEST(AccountsForm, DecodesStrictly) {
    struct Case {
        std::string body;
        bool ok;
        std::vector<std::pair<std::string, std::string>> fields;
    };
    // A plus sign decodes to a space, a field without "=" has an empty value, and empty pieces
    // between "&" signs are skipped. Incomplete or non-hex escapes, a missing field name and a
    // repeated name refuse the whole body.
    const Case cases[] = {
        {"", true, {}},
        {"email=a%40b.c&password=two+words", true, {{"email", "a@b.c"}, {"password", "two words"}}},
        {"a=%3B%7C%25&b=", true, {{"a", ";|%"}, {"b", ""}}},
        {"flag", true, {{"flag", ""}}},
        {"a=1&&b=2&", true, {{"a", "1"}, {"b", "2"}}},
        {"x=%00y", true, {{"x", std::string("\0y", 2)}}},
        {"a=%", false, {}},
        {"a=%4", false, {}},
        {"a=%zz", false, {}},
        {"=value", false, {}},
        {"a=1&a=2", false, {}},
        {"a=1&b=2&c=3&d=4&e=5", false, {}},  // over the limit of 4 used here
    };
    for (const Case& c : cases) {
        Result<FormData> form = FormData::parse(c.body, 4);
        ASSERT_EQ(form.ok(), c.ok) << "\"" << c.body << "\"";
        if (!form.ok()) continue;
        // The size check catches extra fields, which looking up the expected ones would not show.
        EXPECT_EQ(form->size(), c.fields.size()) << c.body;
        for (const auto& [k, v] : c.fields)
            EXPECT_EQ(form->get(k), v) << c.body << " field " << k;
    }
}

TEST(AccountsSession, TokensAreFreshAndOnlyTheirDigestIsKept) {
    SessionToken a = SessionToken::generate();
    SessionToken b = SessionToken::generate();
    EXPECT_EQ(a.text.size(), 64u);
    EXPECT_NE(a.text, b.text);
    EXPECT_NE(a.digest, b.digest);
    // Hashing the text again has to give the digest made with the token, because that is how a
    // token coming back is matched to its session.
    ASSERT_TRUE(SessionToken::digestOf(a.text).has_value());
    EXPECT_EQ(*SessionToken::digestOf(a.text), a.digest);
    // Empty, one character short, one too long, a letter that is no hex digit, and upper case:
    // text outside the form of 64 lower-case hex digits gives no digest at all.
    for (std::string bad :
         {std::string(), a.text.substr(1), a.text + "0", std::string(64, 'g'), std::string(64, 'A')})
        EXPECT_FALSE(SessionToken::digestOf(bad).has_value()) << bad;

    std::string cookie = a.setCookie(3600);
    EXPECT_NE(cookie.find("skirmish_session=" + a.text), std::string::npos);
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
    EXPECT_NE(cookie.find("Max-Age=3600"), std::string::npos);
}

TEST(AccountsSession, CookieHeadersAreSearchedForOurCookie) {
    // The first header has a blank after the value, which is trimmed; the second has quotes, which
    // are removed. A longer name that merely starts with ours does not match, and the stray "="
    // and ";" are skipped. Results keep the order of the headers.
    std::vector<std::string> got =
        SessionToken::fromCookieHeaders({"theme=dark; skirmish_session=abc ;other=1",
                                         "skirmish_session=\"def\"", "skirmish_sessionx=no; =;;"});
    EXPECT_EQ(got, (std::vector<std::string>{"abc", "def"}));
}

}  // namespace
}  // namespace sk::accounts
