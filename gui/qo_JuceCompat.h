#pragma once

// The few font calls that differ between JUCE 7 and JUCE 8 (juce::FontOptions, string widths).
// Everything else in the toolkit uses APIs both versions share, so a move to JUCE 8 edits this file.

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <iterator>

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

// A typeface from font-file bytes, or empty when they are no font. JUCE 7 on Linux dereferences
// the face of bytes FreeType rejects, so only sfnt/OpenType/collection data is handed over.
inline juce::Typeface::Ptr createTypeface(const void* data, size_t size)
{
    if (data == nullptr || size < 12)
        return nullptr;
    const auto* b = static_cast<const unsigned char*>(data);
    const auto tag =
        (juce::uint32(b[0]) << 24) | (juce::uint32(b[1]) << 16) | (juce::uint32(b[2]) << 8) | b[3];
    constexpr juce::uint32 tags[] = {0x00010000u, 0x4F54544Fu /* OTTO */, 0x74727565u /* true */,
                                     0x74746366u /* ttcf */};
    if (std::find(std::begin(tags), std::end(tags), tag) == std::end(tags))
        return nullptr;
    auto typeface = juce::Typeface::createSystemTypefaceFor(data, size);
    if (typeface == nullptr || typeface->getName().isEmpty())
        return nullptr;
    return typeface;
}

inline juce::Font defaultFont(float height)
{
    return makeFont(nullptr, height);
}

// JUCE's default sans-serif face in bold.
inline juce::Font defaultBoldFont(float height)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font{juce::FontOptions{}.withStyle("Bold").withHeight(height)};
#else
    return juce::Font{juce::Font::getDefaultSansSerifFontName(), "Bold", height};
#endif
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
