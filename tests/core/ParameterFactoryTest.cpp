/*
 * Checks how decibel and millisecond parameters write their values as text, spread their range
 * over the normalised 0 to 1 and turn typed text back into a normalised value.
 */
#include "core/ParameterFactory.h"

#include <gtest/gtest.h>

using qo::core::ParameterFactory;

TEST(ParameterFactory, ValueTexts)
{
    // Decibels keep one decimal at any size. Milliseconds lose decimals as they grow: 0.26 has
    // two, 9.5 one, and 120.5 none, so it shows as 121.
    struct Row
    {
        float value;
        const char* db;
        const char* ms;
    } rows[] = {
        {-1.0f, "-1.0 dB", "-1.00 ms"}, {24.0f, "24.0 dB", "24 ms"},    {0.26f, "0.3 dB", "0.26 ms"},
        {9.5f, "9.5 dB", "9.5 ms"},     {100.0f, "100.0 dB", "100 ms"}, {120.5f, "120.5 dB", "121 ms"},
    };
    for (const auto& r : rows)
    {
        EXPECT_EQ(ParameterFactory::dbText(r.value), r.db);
        EXPECT_EQ(ParameterFactory::msText(r.value), r.ms);
    }
}

TEST(ParameterFactory, MsRangePutsTheCentreInTheMiddle)
{
    auto p = ParameterFactory::makeMs("release", 1, "Release", 10.0f, 1000.0f, 100.0f, 120.0f);
    // The skew is log(0.5) / log((120 - 10) / (1000 - 10)), which is about 0.3155 and puts 120 ms
    // at 0.5.
    EXPECT_NEAR(p->getNormalisableRange().skew, 0.3155f, 1e-4f);
    EXPECT_NEAR(p->convertFrom0to1(0.5f), 120.0f, 0.01f);
    EXPECT_EQ(p->getNormalisableRange().interval, 0.01f);
    auto d = ParameterFactory::makeDb("ceiling", 1, "Ceiling", -24.0f, -0.1f, -1.0f);
    EXPECT_EQ(d->getNormalisableRange().skew, 1.0f);
    EXPECT_FLOAT_EQ(d->get(), -1.0f);
}

// Typed texts reach the parameter as its own units; whatever was typed, the value stays in range.
TEST(ParameterFactory, TypedTextsGiveValuesInRange)
{
    auto ceiling = ParameterFactory::makeDb("ceiling", 1, "Ceiling", -24.0f, -0.1f, -1.0f);
    auto release = ParameterFactory::makeMs("release", 1, "Release", 10.0f, 1000.0f, 100.0f, 120.0f);
    // Text without a number reads as 0, then is clamped: 0 dB lies above the -0.1 maximum and
    // gives 1, while 0 ms lies below the 10 minimum and gives 0. A release of -1 means that only
    // its range is checked.
    const struct
    {
        const char* text;
        float ceiling, release; // normalised
    } rows[] = {
        {"-3.5 dB", 20.5f / 23.9f, -1.0f},
        {"250", 1.0f, -1.0f},
        {"abc", 1.0f, 0.0f},
        {"nan", 1.0f, 0.0f},
        {"NaN dB", 1.0f, 0.0f},
        {"inf", 1.0f, 1.0f},
        {"-inf ms", 0.0f, 0.0f},
        {"1e39", 1.0f, 1.0f},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.text);
        const float c = static_cast<juce::AudioProcessorParameter&>(*ceiling).getValueForText(r.text);
        const float m = static_cast<juce::AudioProcessorParameter&>(*release).getValueForText(r.text);
        EXPECT_NEAR(c, r.ceiling, 1.0e-6f);
        if (r.release >= 0.0f)
        {
            EXPECT_NEAR(m, r.release, 1.0e-6f);
        }
        // NaN fails these comparisons too, so it cannot slip through as in range.
        EXPECT_TRUE(c >= 0.0f && c <= 1.0f && m >= 0.0f && m <= 1.0f);
    }
}
