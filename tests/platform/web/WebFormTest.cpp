// Form encoding byte by byte, and which addresses the game may request or open.
#include "platform/web/WebForm.h"

#include <gtest/gtest.h>

namespace sk {
namespace {

TEST(WebFormTest, EncodesEachByteTheFormWay) {
    struct Case {
        std::string in, out;
    };
    // The encoder works on bytes, not characters, so the two-byte é becomes two escapes, %C3%A9,
    // and the lone byte 0xFF, which is not valid UTF-8, still becomes %FF. The NUL case gives its
    // length because a plain "\0" literal would convert to an empty string.
    const std::vector<Case> cases = {
        {"abcXYZ019", "abcXYZ019"},
        {"-._*", "-._*"},
        {"a b", "a+b"},
        {"+", "%2B"},
        {"&=%", "%26%3D%25"},
        {"~!'()", "%7E%21%27%28%29"},
        {"@;|/?#", "%40%3B%7C%2F%3F%23"},
        {"\r\n\t", "%0D%0A%09"},
        {std::string("\0", 1), "%00"},
        {"é€", "%C3%A9%E2%82%AC"},
        {"\xff", "%FF"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formEncode(c.in), c.out) << c.in;
}

TEST(WebFormTest, JoinsFieldsInTheOrderTheyWereAdded) {
    WebForm form;
    form.AddField("email", "a b@c.d");
    form.AddField("gamesPlayed", 0);
    form.AddField("experience", "12.5");
    form.AddField("delta", int64_t{-3});
    // Names and values are joined by = and &, so those characters inside a value must be escaped;
    // the minus of -3 passes unchanged.
    EXPECT_EQ(form.encoded(), "email=a+b%40c.d&gamesPlayed=0&experience=12.5&delta=-3");
    EXPECT_EQ(WebForm{}.encoded(), "");
}

TEST(WebAddressTest, OnlyHttpAndHttpsWithAHostPass) {
    for (const char* good :
         {"http://example.com", "https://example.com/vantor/getbest.php", "HTTPS://Example.com:8443/x?y=1",
          "http://127.0.0.1:8080/database/allgames/Login.php", "http://[::1]:80/", "http://user@host/"})
        EXPECT_TRUE(checkWebAddress(good).ok()) << good;
    for (const char* bad :
         {"", "example.com", "file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/",
          "mailto:a@b.c", "http://", "https:///path", "http://:80/", "-h", "http://exa mple.com/",
          "http://example.com/\n", "https://example.com/\x7f", "data:text/html,hi"})
        EXPECT_FALSE(checkWebAddress(bad).ok()) << bad;
}

TEST(WebAddressTest, LogLinesLeaveOutTheQuery) {
    // The cut falls at the ? itself, so neither the token's name nor its value reaches a log.
    EXPECT_EQ(addressForLog("http://h/p.php?token=secret"), "http://h/p.php");
    EXPECT_EQ(addressForLog("http://h/p#frag"), "http://h/p");
    EXPECT_EQ(addressForLog("http://h/p"), "http://h/p");
}

}  // namespace
}  // namespace sk
