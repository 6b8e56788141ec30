#pragma once

#include "gui/porzellan/Layout.h"

#include <gtest/gtest.h>

namespace qo::test
{

// A layout parsed from `text`, which must parse without an error.
inline qo::gui::porzellan::Layout parseOk(const juce::String& text)
{
    juce::String error;
    auto layout = qo::gui::porzellan::Layout::parse(text, &error);
    EXPECT_TRUE(error.isEmpty()) << error;
    return layout;
}

inline void expectRect(juce::Rectangle<float> r, float x, float y, float w, float h, float tol = 0.01f)
{
    EXPECT_NEAR(r.getX(), x, tol);
    EXPECT_NEAR(r.getY(), y, tol);
    EXPECT_NEAR(r.getWidth(), w, tol);
    EXPECT_NEAR(r.getHeight(), h, tol);
}

} // namespace qo::test
