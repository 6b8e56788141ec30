#include "core/NumberText.h"

#include <gtest/gtest.h>

#include <limits>

using qo::core::boundExponents;
using qo::core::numberFromText;
using qo::core::numberFromVar;

// Exponents past nine digits overflowed JUCE's reader (4294967297 wrapped to 1, so "1e4294967297"
// read as 10); they now read as the infinity or zero they stand for. Everything else reads as before.
TEST(NumberText, ReadsLikeJuceWithLongExponentsBounded)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        const char* text;
        double value;
    } rows[] = {
        {"-3.5 dB", -3.5},
        {"2.5e3 ms", 2500.0},
        {"abc", 0.0},
        {"1e0000000000000002", 100.0}, // leading zeros are no digits of the power
        {"1e4294967297", inf},
        {"-1e77777777777777821", -inf},
        {"1E+4294967297 dB", inf},
        {"1e-4294967297", 0.0},
        {"1e77777777777777821", inf}, // found by fuzzing a typed value
        {"\xc2\xa3"
         "1e77777777777777821",
         0.0}, // no leading number
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.text);
        const auto text = juce::String::fromUTF8(r.text);
        EXPECT_EQ(numberFromText(text), r.value);
        EXPECT_EQ(numberFromVar(juce::var(text)), r.value);
    }
    EXPECT_EQ(numberFromVar(juce::var(-2.25)), -2.25);
    EXPECT_EQ(numberFromVar(juce::var(7)), 7.0);
}

TEST(NumberText, OnlyLongExponentsAreRewritten)
{
    const juce::String plain = "gain 1.5e12 and 3e-7, names like e1234567 or x9e";
    EXPECT_EQ(boundExponents(plain), plain);
    EXPECT_EQ(boundExponents(juce::String::fromUTF8("\xc3\xa4 5.e12345678 \xc3\xbc 6E-0001234567")),
              juce::String::fromUTF8("\xc3\xa4 5.e999999 \xc3\xbc 6E-999999"));
}
