/*
 * Finds typefaces among the embedded font files and turns them into fonts of a requested height.
 * The cache parses the display and body faces when it is built and the medium one on first
 * request; the font functions reach it through a shared pointer held only for the call. Without
 * embedded fonts the resource list is empty, the faces stay null and makeFont() uses the default
 * sans-serif.
 */
#include "gui/qo_Typography.h"

#include "core/DiagLog.h"
#include "gui/qo_JuceCompat.h"

#if QO_HAS_EMBEDDED_FONTS
#include "QoFontsData.h"
#endif

namespace qo::gui
{

FontResourceList embeddedFontResources()
{
    FontResourceList list;
#if QO_HAS_EMBEDDED_FONTS
    // The two generated arrays run in parallel: entry i of one names the data, entry i of the
    // other its file.
    for (int i = 0; i < QoFonts::namedResourceListSize; ++i)
    {
        int size = 0;
        const char* data = QoFonts::getNamedResource(QoFonts::namedResourceList[i], size);
        list.push_back({juce::String::fromUTF8(QoFonts::originalFilenames[i]), data, size});
    }
#endif
    return list;
}

static bool namesMatch(const juce::String& fileName, const juce::String& candidate)
{
    // The separator is part of the suffix, so "Inter.ttf" matches "fonts/Inter.ttf" but not
    // "MyInter.ttf".
    return fileName == candidate || fileName.endsWith("/" + candidate) || fileName.endsWith("\\" + candidate);
}

juce::Typeface::Ptr lookupTypeface(const FontResourceList& resources,
                                   std::initializer_list<const char*> candidates)
{
    // Candidates form the outer loop, so their order decides, not the order of the resources.
    for (const char* candidate : candidates)
    {
        if (candidate == nullptr)
            continue;
        const auto name = juce::String::fromUTF8(candidate);
        for (const auto& resource : resources)
        {
            if (!namesMatch(resource.fileName, name))
                continue;
            if (resource.data == nullptr || resource.size <= 0)
                continue;
            return compat::createTypeface(resource.data, static_cast<size_t>(resource.size));
        }
    }
    return nullptr;
}

TypefaceCache::TypefaceCache() : TypefaceCache(embeddedFontResources())
{
}

TypefaceCache::TypefaceCache(FontResourceList list) : resources(std::move(list))
{
    display = lookupTypeface(resources, {"CoFoSans.ttf", "HankenGrotesk.ttf", "Inter.ttf"});
    body = lookupTypeface(resources, {"CoFoSans.ttf", "Inter.ttf"});
    qo::core::DiagLog::instance().log("typeface cache BUILD (must stay rare - see qo_Typography)");
}

juce::Typeface::Ptr TypefaceCache::getMediumTypeface()
{
    // Concurrent first callers wait here for one lookup; a face not found is not searched for
    // again.
    std::call_once(mediumLoaded,
                   [this]
                   {
                       medium = lookupTypeface(resources, {"CoFoSans-Medium.ttf", "Inter-Medium.ttf"});
                       // Logged whether or not the face was found.
                       qo::core::DiagLog::instance().log("typeface cache: CoFo Sans Medium loaded");
                   });
    return medium != nullptr ? medium : body;
}

juce::Font displayFont(float height)
{
    // The returned font holds its own reference to the typeface, so it stays usable if the cache
    // is released when this call ends.
    juce::SharedResourcePointer<TypefaceCache> cache;
    return compat::makeFont(cache->display, height);
}

juce::Font bodyFont(float height)
{
    juce::SharedResourcePointer<TypefaceCache> cache;
    return compat::makeFont(cache->body, height);
}

juce::Font mediumFont(float height)
{
    juce::SharedResourcePointer<TypefaceCache> cache;
    return compat::makeFont(cache->getMediumTypeface(), height);
}

juce::Font fontForWeight(int weight, float height)
{
    return weight < 500 ? bodyFont(height) : mediumFont(height);
}

} // namespace qo::gui
