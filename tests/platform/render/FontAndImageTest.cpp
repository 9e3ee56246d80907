// The font's real metrics and text layout, and images read from files, including bad ones.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/render/FontFace.h"
#include "platform/render/GuiRenderer.h"
#include "platform/render/ImageFile.h"
#include "platform/render/RichText.h"
#include "support/TempDir.h"

namespace sk {
namespace {

// Measures and lays out text with the default font, cuts marked-up text into runs, and writes and
// reads images. Layout tests take their expected positions from the font's own em metrics times
// the text size, so they check the arithmetic of placing and not fixed pixel values. The font
// loader here records a failure and returns null when loading fails, so its callers assert the
// pointer before use. Tests of bad files work in a temporary directory and check that an error
// comes back, in several cases its wording too.
std::shared_ptr<FontFace> dejaVu() {
    auto f = FontFace::load(defaultFontPath());
    EXPECT_TRUE(f) << f.error();
    return f ? *f : nullptr;
}

TEST(FontFaceTest, DejaVuSansMeasuresWithItsOwnMetrics) {
    auto font = dejaVu();
    ASSERT_TRUE(font);
    // Its line spacing and the spread of its letter widths: far from the headless 1.3 and 0.55 em.
    EXPECT_NEAR(font->lineHeightEm(), 1.164f, 0.002f);
    EXPECT_GT(font->widthEm("W"), 0.9f);
    EXPECT_LT(font->widthEm("i"), 0.3f);
    // Widths add up letter by letter.
    EXPECT_NEAR(font->widthEm("iiii"), 4 * font->widthEm("i"), 1e-5);
    EXPECT_EQ(font->widthEm(""), 0);
    // Accented letters and a malformed byte are measured, not skipped.
    EXPECT_GT(font->widthEm("\xC3\xA9"), 0.3f);
    // A lone 0xFF is decoded as the replacement character U+FFFD, which has a width of its own.
    EXPECT_GT(font->widthEm("\xFF"), 0.3f);
}

TEST(FontFaceTest, Utf8DecodesAndRefusesMalformedBytes) {
    // The two bytes C3 A9 give 3 * 64 + 0x29 = 0xE9. Some literals are split in two because 'a' is
    // a hex digit and would otherwise be read as part of the escape before it.
    struct Case {
        std::string text;
        std::vector<uint32_t> want;
    } cases[] = {
        {"ab", {'a', 'b'}},
        {"\xC3\xA9t\xC3\xA9", {0xE9, 't', 0xE9}},
        {"\xE2\x80\xA2", {0x2022}},
        {"\xFF"
         "a",
         {0xFFFD, 'a'}},
        {"\xC3", {0xFFFD}},  // cut short
        {"\xC3"
         "a",
         {0xFFFD, 'a'}},  // not a continuation byte
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeUtf8(c.text), c.want) << c.text;
}

TEST(FontFaceTest, AFileThatIsNoFontIsRefused) {
    test::TempDir dir;
    const auto path = (dir.path() / "broken.ttf").string();
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // font is loaded.
    std::ofstream(path) << "not a font at all";
    auto f = FontFace::load(path);
    ASSERT_FALSE(f);
    EXPECT_NE(f.error().find("not a TrueType font"), std::string::npos) << f.error();
    auto missing = FontFace::load((dir.path() / "none.ttf").string());
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("cannot read"), std::string::npos);
}

TEST(TextLayoutTest, LinesArePlacedByTheAnchorAndWrappedBetweenWords) {
    auto font = dejaVu();
    ASSERT_TRUE(font);
    const Rect r{10, 20, 200, 100};
    const float size = 20;
    const float w = font->widthEm("Hello") * size;
    // The baseline lies one ascent below the top of the line. For the lower right corner the
    // rectangle ends at x = 10 + 200 = 210 and y = 20 + 100 = 120, and the line's full height is
    // taken off the bottom before the ascent is added.
    struct Case {
        TextAnchor anchor;
        float x;
        float firstBaseline;
    } cases[] = {
        {TextAnchor::UpperLeft, 10, 20 + font->ascentEm() * size},
        {TextAnchor::MiddleCenter, 10 + (200 - w) / 2,
         20 + (100 - font->lineHeightEm() * size) / 2 + font->ascentEm() * size},
        {TextAnchor::LowerRight, 210 - w, 120 - font->lineHeightEm() * size + font->ascentEm() * size},
    };
    for (const Case& c : cases) {
        const auto lines = layoutText(*font, "Hello", size, r, c.anchor, false);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NEAR(lines[0].x, c.x, 1e-3);
        EXPECT_NEAR(lines[0].baseline, c.firstBaseline, 1e-3);
    }
    const auto wrapped = layoutText(*font, "one two three four five six seven", size, Rect{0, 0, 120, 300},
                                    TextAnchor::UpperLeft, true);
    ASSERT_GT(wrapped.size(), 1u);
    std::string joined;
    for (const auto& l : wrapped) {
        EXPECT_LE(l.width, 120) << l.text;
        joined += (joined.empty() ? "" : " ") + l.text;
    }
    EXPECT_EQ(joined, "one two three four five six seven") << "no word lost or split";
    // A line break in the text splits it even with wrapping off.
    EXPECT_EQ(layoutText(*font, "a\nb", size, r, TextAnchor::UpperLeft, false).size(), 2u);
}

TEST(RichTextTest, TagsCutTheTextIntoRunsOfOneSizeAndColour) {
    const Color base{0.9f, 0.9f, 0.9f, 0.8f};
    const Color red{1, 0, 0, 0.8f}, green{0, 1, 0, 0.8f};
    // Colours from tags keep the base alpha of 0.8, and an alpha given in the tag is multiplied by
    // it: 80 hex is about 0.5, which makes 0.4. Bold and italic tags end a run without changing
    // size or colour, stray closing tags vanish, and an unknown tag stays as plain text.
    struct Case {
        std::string text;
        std::vector<TextRun> want;
    } cases[] = {
        {"plain", {{"plain", 14, base}}},
        {"a <color=red>b</color> c", {{"a ", 14, base}, {"b", 14, red}, {" c", 14, base}}},
        {"<size=32><color=#00FF00>big</color></size>!", {{"big", 32, green}, {"!", 14, base}}},
        {"<b>bold</b> <i>it</i>", {{"bold", 14, base}, {" ", 14, base}, {"it", 14, base}}},
        // A colour that does not parse keeps the colour; its tags still do not show.
        {"<color=yelow>x</color>y", {{"x", 14, base}, {"y", 14, base}}},
        {"</color></size>z", {{"z", 14, base}}},
        {"<size=oops>q", {{"q", 14, base}}},
        {"1 < 2 <unknown>", {{"1 < 2 <unknown>", 14, base}}},
        {"<color=#ff000080>half</color>", {{"half", 14, Color(1, 0, 0, 0.5f * 0.8f)}}},
    };
    for (const Case& c : cases) {
        const auto runs = parseRichText(c.text, 14, base);
        ASSERT_EQ(runs.size(), c.want.size()) << c.text;
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].text, c.want[i].text) << c.text;
            EXPECT_EQ(runs[i].size, c.want[i].size) << c.text;
            // One step of an 8-bit channel is allowed, since 80 hex is 128 / 255 and not exactly
            // 0.5.
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(runs[i].color[k], c.want[i].color[k], 1.0f / 255) << c.text;
        }
    }
    Color out;
    // The digit strings are 5 and 10 long, or 6 long with letters that are not hex.
    for (const char* bad : {"#12345", "#GGGGGG", "", "yelow", "#1234567890"})
        EXPECT_FALSE(parseColor(bad, out)) << bad;
}

TEST(RichTextTest, ALineIsAsTallAsItsLargestRunAndWrapsBetweenWords) {
    auto font = dejaVu();
    ASSERT_TRUE(font);
    const auto lines = layoutRuns(*font, parseRichText("small <size=40>BIG</size>\nnext", 10, Color(1)),
                                  Rect{0, 0, 500, 200}, TextAnchor::UpperLeft, false);
    ASSERT_EQ(lines.size(), 2u);
    // The larger run sets the height and the baseline for the whole line, so the small text before
    // it sits on the same baseline.
    EXPECT_NEAR(lines[0].height, font->lineHeightEm() * 40, 1e-3);
    EXPECT_NEAR(lines[0].baseline, font->ascentEm() * 40, 1e-3);
    // The second line starts below the full height of the first, then adds only its own ascent at
    // size 10.
    EXPECT_NEAR(lines[1].baseline, font->lineHeightEm() * 40 + font->ascentEm() * 10, 1e-3);
    ASSERT_EQ(lines[0].runs.size(), 2u);
    // The space at the end of the first run counts toward where the next one starts.
    EXPECT_NEAR(lines[0].runs[1].x, font->widthEm("small ") * 10, 1e-3);
    // Wrapping across runs keeps every word whole, in order.
    const auto wrapped =
        layoutRuns(*font, parseRichText("one <color=red>two three</color> four five", 20, Color(1)),
                   Rect{0, 0, 110, 300}, TextAnchor::UpperLeft, true);
    std::string words;
    for (const auto& l : wrapped) {
        EXPECT_LE(l.width, 110.5f);
        for (const auto& r : l.runs)
            words += r.text;
        // Marks the end of a line, so that a break can stand for a space below.
        words += '|';
    }
    EXPECT_GT(wrapped.size(), 1u);
    std::string flat;
    for (char ch : words)
        flat += ch == '|' ? ' ' : ch;
    // A line may or may not keep the space at which it was broken. Squeezing double spaces makes
    // both forms equal, and the last line's mark leaves the one trailing space expected.
    std::string squeezed;
    for (char ch : flat)
        if (!(ch == ' ' && !squeezed.empty() && squeezed.back() == ' ')) squeezed += ch;
    EXPECT_EQ(squeezed, "one two three four five ");
}

TEST(ImageFileTest, PngsRoundTripAndBadFilesGiveReasons) {
    test::TempDir dir;
    PixelImage img;
    img.width = 3;
    img.height = 2;
    // Four bytes per pixel, row by row from (0, 0), so the second pixel is the green one read back
    // below.
    img.rgba = {255, 0,  0,  255, 0,  255, 0,  255, 0,  0,  255, 255,
                10,  20, 30, 255, 40, 50,  60, 128, 70, 80, 90,  0};
    const auto path = (dir.path() / "tiny.png").string();
    ASSERT_TRUE(writePng(path, img));
    auto back = readPng(path);
    ASSERT_TRUE(back) << back.error();
    // The last pixel has alpha 0 but a colour of 70, 80, 90. An exact match means colours are not
    // lost or scaled by alpha on the way.
    EXPECT_EQ(back->rgba, img.rgba);
    EXPECT_EQ(back->pixel(1, 0), Color(0, 1, 0, 1));
    EXPECT_EQ(back->pixel(5, 5), Color(0, 0, 0, 0)) << "outside the image";

    const auto junk = (dir.path() / "junk.png").string();
    // Starts with the first four bytes of the PNG signature, so it fails as a broken image and not
    // as a missing file.
    std::ofstream(junk) << "\x89PNG but then nothing";
    auto bad = readPng(junk);
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().find("junk.png"), std::string::npos);
    EXPECT_FALSE(readPng((dir.path() / "none.png").string()));
    PixelImage empty;
    // An image that was never given a size or pixels is refused.
    EXPECT_FALSE(writePng((dir.path() / "empty.png").string(), empty));
}

}  // namespace
}  // namespace sk
