#pragma once

// The few font calls that differ between JUCE 7 and JUCE 8 (juce::FontOptions, string widths).
// Everything else in the toolkit uses APIs both versions share, so a move to JUCE 8 edits this file.

#include <juce_graphics/juce_graphics.h>

namespace qo::gui::compat
{

// A font of style "Regular" at the given height in the typeface, or JUCE's default sans-serif
// face when the typeface is empty.
inline juce::Font makeFont(const juce::Typeface::Ptr& typeface, float height)
{
#if JUCE_MAJOR_VERSION >= 8
    auto options = juce::FontOptions{}.withStyle("Regular").withHeight(height);
    if (typeface != nullptr)
        options = options.withTypeface(typeface);
    return juce::Font{options};
#else
    // JUCE 7 takes the style from the typeface itself; setting it again would drop the typeface.
    if (typeface != nullptr)
        return juce::Font{typeface}.withHeight(height);
    return juce::Font{juce::Font::getDefaultSansSerifFontName(), "Regular", height};
#endif
}

inline juce::Font defaultFont(float height)
{
    return makeFont(nullptr, height);
}

inline float stringWidth(const juce::Font& font, const juce::String& text)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::GlyphArrangement::getStringWidth(font, text);
#else
    return font.getStringWidthFloat(text);
#endif
}

} // namespace qo::gui::compat
