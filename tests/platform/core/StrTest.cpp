// The cleaner for text that other players wrote, before it is shown.
#include <gtest/gtest.h>

#include "platform/core/Str.h"

namespace sk {
namespace {

// Runs a table of byte strings through the display text cleaner and compares the results exactly.
// The rows cover what passes, what becomes a blank, what is dropped and how the cap cuts; a
// failing row prints its description.
TEST(DisplayText, ControlsAndBrokenUtf8GoLineBreaksBecomeBlanksAndTheCapCountsCharacters) {
    struct Case {
        const char* what;
        // Held as a string object because one row has a NUL inside, where a plain char pointer
        // would end.
        std::string in;
        // Counts kept characters, not bytes: a cap of 3 lets three two-byte characters through,
        // six bytes in all.
        size_t cap;
        std::string out;
    };
    // Some literals are split because a hex escape swallows every hex digit after it, including a
    // following b.
    const Case cases[] = {
        {"plain text stays", "hi there", 64, "hi there"},
        {"markup stays as text", "<b>Ann</b>", 64, "<b>Ann</b>"},
        {"line breaks and tabs become blanks", "a\nb\r\nc\td", 64, "a b  c d"},
        {"C0 controls, bell and DEL go", std::string("a\x01\x07\x1b[31mb\x7f", 10), 64, "a[31mb"},
        {"a NUL inside goes", std::string("a\0b", 3), 64, "ab"},
        {"C1 controls go",
         "a\xc2\x85\xc2\x9b"
         "b",
         64, "ab"},
        {"bidirectional overrides go",
         "abc\xe2\x80\xae"
         "def\xe2\x81\xa6",
         64, "abcdef"},
        {"a lone continuation byte goes",
         "a\x80"
         "b",
         64, "ab"},
        {"an overlong slash goes",
         "a\xc0\xaf"
         "b",
         64, "ab"},
        {"a surrogate goes",
         "a\xed\xa0\x80"
         "b",
         64, "ab"},
        {"a sequence cut at the end goes", "ab\xe2\x82", 64, "ab"},
        {"past U+10FFFF goes", "a\xf4\x90\x80\x80", 64, "a"},
        {"multi-byte characters count once", "\xc3\xa9\xc3\xa9\xc3\xa9\xe2\x82\xac", 3,
         "\xc3\xa9\xc3\xa9\xc3\xa9"},
        {"a four-byte character is kept whole", "\xf0\x9f\x98\x80x", 1, "\xf0\x9f\x98\x80"},
        {"the cap cuts", "abcdef", 4, "abcd"},
        {"removed characters do not count toward the cap",
         "\x01\x02\x03"
         "abc",
         3, "abc"},
        {"empty stays empty", "", 8, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(displayText(c.in, c.cap), c.out) << c.what;
}

}  // namespace
}  // namespace sk
