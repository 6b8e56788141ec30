/*
 * Parses small JSON texts and checks what the layout holds afterwards. A broken document gives an
 * error text and a layout of defaults, and a bad single entry falls back without failing the rest.
 * Lookups by name return a fallback or null for an unknown name and note it in a list, once per
 * name.
 */
#include "gui/porzellan/Layout.h"
#include "helpers/LayoutChecks.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

using qo::gui::porzellan::Layout;
using qo::test::expectRect;
using qo::test::parseOk;

TEST(Layout, ReportsDocumentErrorsAndKeepsDefaults)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    // A base with one number gives the same error as no base at all.
    for (const auto& c : {Case{"{}", "design or base size missing"}, Case{"[1, 2]", "not a JSON object"},
                          Case{"{\"design\": [701, 601], \"base\": [560]}", "design or base size missing"}})
    {
        juce::String error;
        const auto layout = Layout::parse(c.text, &error);
        EXPECT_EQ(error, c.error) << c.text;
        if (c.text[0] == '{')
        {
            EXPECT_EQ(layout.a.id, "a");
        }
        EXPECT_FALSE(layout.a.hasStateBox);
        EXPECT_TRUE(layout.a.hit.isEmpty());
        EXPECT_FLOAT_EQ(layout.uniformScale(), 1.0f);
    }

    juce::String syntaxError;
    juce::var unused;
    // The expected text comes from JUCE itself, so its wording may change. The check for non-empty
    // keeps two empty strings from passing as equal.
    const auto expected = juce::JSON::parse("{\"a\": ", unused).getErrorMessage();
    Layout::parse("{\"a\": ", &syntaxError);
    EXPECT_FALSE(expected.isEmpty());
    EXPECT_EQ(syntaxError, expected);

    // A null error pointer is allowed.
    EXPECT_NO_THROW(Layout::parse("not json", nullptr));

    // Damaged documents found by fuzzing: nesting deep enough to overflow the parser's stack, a number
    // too long for its integer, an exponent too long for its int, and a font weight too large for an
    // int.
    juce::String deepError;
    Layout::parse(juce::String::repeatedString("[", 200000), &deepError);
    EXPECT_EQ(deepError, "nested too deeply");
    juce::String longError;
    Layout::parse("{\"design\": [5555555555555555555, 601]}", &longError);
    EXPECT_EQ(longError, "number too long");
    juce::String exponentError;
    // 4294967297 is 2^32 + 1; wrapped to 32 bits it would be 1, and the size would read as a
    // plausible 70.
    Layout::parse("{\"design\": [7e4294967297, 601]}", &exponentError);
    EXPECT_EQ(exponentError, "number too long");
    const auto heavy = parseOk(
        "{\"design\": [701, 601], \"base\": [560, 480], \"fonts\": {\"value\": {\"weight\": 1e300}}}");
    EXPECT_EQ(heavy.font("value").weight, 1000);
}

TEST(Layout, ColourTexts)
{
    auto layout = Layout::parse(R"({"colors": {"ink": "#3A4650", "glass": "80FFFFFF", "twice": "##112233",
        "padded": "  #a0b0c0 ", "five": "#12345", "seven": "1234567", "letter": "#12345G", "dup": "#000001",
        "dup": "#000002", "number": 7}})",
                                nullptr);
    // Six digits are opaque, eight start with alpha; leading # signs and outer spaces are ignored,
    // and the last of two equal keys wins.
    EXPECT_EQ(layout.colour("ink").getARGB(), 0xFF3A4650u);
    EXPECT_EQ(layout.colour("glass").getARGB(), 0x80FFFFFFu);
    EXPECT_EQ(layout.colour("twice").getARGB(), 0xFF112233u);
    EXPECT_EQ(layout.colour("padded").getARGB(), 0xFFA0B0C0u);
    EXPECT_EQ(layout.colour("dup").getARGB(), 0xFF000002u);
    for (auto dropped : {"five", "seven", "letter", "number"})
        EXPECT_EQ(layout.colour(dropped).getARGB(), 0xFFFF00FFu) << dropped;
    // Asking again for a name already noted must not make the count 5.
    layout.colour("five");
    EXPECT_EQ(layout.missing.size(), 4);
    EXPECT_TRUE(layout.missing.contains("color five"));
}

TEST(Layout, KnobAndFontDefaults)
{
    const auto layout = Layout::parse(R"({"knobs": [{"id": "k", "cap_d": 74, "dish_d": 114, "angles": [10],
        "pointer": {"shadow_offset": [1]}, "bipolar": true}, {}],
        "fonts": {"_note": "text", "half": {"weight": 450.9}, "bad": {"weight": "bold", "px": "9"}, "m": {"weight": 500, "px": 11.5}}})",
                                      nullptr);
    ASSERT_EQ(layout.knobs.size(), 2u);
    const auto& k = layout.knobs[0];
    // The dish radius is 114 / 2 = 57; hitR equals it and arcR is 9 less. The pointer radii are
    // 0.41 and 0.1 times the cap's 74.
    EXPECT_FLOAT_EQ(k.arcR, 48.0f);
    EXPECT_NEAR(k.pointerR1, 30.34f, 1e-4f);
    EXPECT_NEAR(k.pointerR0, 7.4f, 1e-4f);
    EXPECT_FLOAT_EQ(k.hitR, 57.0f);
    // One angle or one offset is not a pair, so both parts take their defaults.
    EXPECT_FLOAT_EQ(k.startAngle, -135.0f);
    EXPECT_FLOAT_EQ(k.endAngle, 135.0f);
    EXPECT_EQ(k.shadowOffset, juce::Point<float>(0.6f, 0.8f));
    EXPECT_TRUE(k.bipolar);
    EXPECT_FLOAT_EQ(layout.knobs[1].arcR, 11.0f);
    EXPECT_FALSE(layout.knobs[1].bipolar);

    EXPECT_EQ(layout.fonts.size(), 3u);
    EXPECT_EQ(layout.fonts.count("_note"), 0u);
    // Weights are cut, not rounded; text in place of a number gives the default.
    EXPECT_EQ(layout.font("half").weight, 450);
    EXPECT_EQ(layout.font("bad").weight, 400);
    EXPECT_FLOAT_EQ(layout.font("bad").px, 12.0f);
    EXPECT_FLOAT_EQ(layout.font("m").px, 11.5f);
    EXPECT_EQ(layout.font("nothing").weight, 400);
    EXPECT_TRUE(layout.missing.contains("font nothing"));
}

TEST(Layout, RectanglesPointsAndHelpers)
{
    using namespace qo::gui::porzellan;
    const auto doc =
        juce::JSON::parse(R"({"r": [10, 20, 4, 5], "p": [1, "2"], "o": {"x": {"y": 3}}, "s": 2})");
    // The four numbers are two corners, so the size is 4 - 10 = -6 by 5 - 20 = -15, and the
    // negative size is kept.
    expectRect(readRect(readPath(doc, "r")), 10, 20, -6, -15);
    EXPECT_TRUE(readRect(juce::var("x")).isEmpty());
    // One text entry voids the whole point, so x is not 1.
    EXPECT_EQ(readPoint(readPath(doc, "p")), juce::Point<float>());
    EXPECT_FLOAT_EQ(readNumber(readPath(doc, "o.x.y"), 0.0f), 3.0f);
    EXPECT_TRUE(readPath(doc, "s.y").isVoid());
    EXPECT_TRUE(readPath(doc, "o.missing.y").isVoid());
    EXPECT_FLOAT_EQ(readNumber(juce::var("4"), 9.0f), 9.0f);
    EXPECT_FLOAT_EQ(readNumber(juce::var((juce::int64)5), 9.0f), 5.0f);
    EXPECT_TRUE(isNumberArray(readPath(doc, "r"), 4));
    EXPECT_FALSE(isNumberArray(readPath(doc, "p"), 2));

    const auto dup =
        Layout::parse(R"({"windows": [{"id": "w", "radius": 1}, {"id": "w", "radius": 2}, 5]})", nullptr);
    ASSERT_NE(dup.findWindow("w"), nullptr);
    // Unlike colours, the first of two equal ids wins, but all three entries are kept, even the
    // bare 5.
    EXPECT_FLOAT_EQ(dup.findWindow("w")->radius, 1.0f);
    EXPECT_EQ(dup.windows.size(), 3u);
    EXPECT_EQ(dup.findWindow("W"), nullptr);
    dup.findWindow("W");
    EXPECT_EQ(dup.missing, juce::StringArray("window W"));
}
