#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qo::gui
{

// The colours, radii and shadow every widget of the family is styled from; copied freely.
struct Theme
{
    struct ShadowSpec
    {
        juce::Colour colour;
        int radius = 8;
        juce::Point<int> offset{0, 2};
    };

    juce::Colour panel;
    juce::Colour line;
    juce::Colour surface;
    juce::Colour outline;
    juce::Colour text;
    juce::Colour textDim;
    juce::Colour textMuted;
    juce::Colour toggleOn;
    juce::Colour accent;
    juce::Colour accentSoft;
    juce::Colour onText;
    juce::Colour shadowTint;
    float radiusSmall = 6.0f;
    float radiusLarge = 10.0f;
    float radiusPanel = 14.0f;
    ShadowSpec popupShadow;
};

using ShadowSpec = Theme::ShadowSpec;

Theme makeLimiterTheme();

} // namespace qo::gui
