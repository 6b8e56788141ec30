#pragma once

#include <juce_graphics/juce_graphics.h>

#include <initializer_list>
#include <mutex>
#include <vector>

namespace qo::gui
{

// One embedded font file: the file name it was embedded from and its bytes.
struct FontResource
{
    juce::String fileName;
    const void* data = nullptr;
    int size = 0;
};

using FontResourceList = std::vector<FontResource>;

// The font files compiled into this binary, in their stored order.
FontResourceList embeddedFontResources();

// The first resource whose file name is the first candidate (or ends with "/" or "\" and it),
// else the same for the next candidate; null candidates are skipped. Empty when nothing matches
// or loads.
juce::Typeface::Ptr lookupTypeface(const FontResourceList& resources,
                                   std::initializer_list<const char*> candidates);

// The parsed typefaces, shared through juce::SharedResourcePointer so the files are parsed once
// while anyone holds the cache. Building it must stay rare: every holder-less font request rebuilds it.
class TypefaceCache
{
public:
    TypefaceCache();
    explicit TypefaceCache(FontResourceList resources);

    // The medium face, loaded on first use; the body face when it is missing. Each role takes a
    // vendor's face when supplied, else Inter at the role's weight.
    juce::Typeface::Ptr getMediumTypeface();

    juce::Typeface::Ptr display;
    juce::Typeface::Ptr body;
    juce::Typeface::Ptr medium;
    std::once_flag mediumLoaded;

private:
    FontResourceList resources;

    JUCE_DECLARE_NON_COPYABLE(TypefaceCache)
};

juce::Font displayFont(float height);
juce::Font bodyFont(float height);
juce::Font mediumFont(float height);
// The plate layout's weights: below 500 the body face, from 500 the medium face.
juce::Font fontForWeight(int weight, float height);

} // namespace qo::gui
