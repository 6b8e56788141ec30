#include "core/ParameterFactory.h"

#include <gtest/gtest.h>

using qo::core::ParameterFactory;

TEST(ParameterFactory, DbTextHasOneDecimal)
{
    auto p = ParameterFactory::makeDb("ceiling", 1, "Ceiling", -24.0f, -0.1f, -1.0f);
    EXPECT_EQ(static_cast<juce::AudioProcessorParameter&>(*p).getText(p->convertTo0to1(-0.1f), 64), "-0.1 dB");
    EXPECT_EQ(static_cast<juce::AudioProcessorParameter&>(*p).getText(p->convertTo0to1(-1.0f), 64), "-1.0 dB");
}
