/*
 * Checks how font files are matched by name, which face each text role gets, and that the typeface
 * cache is built and filled no more often than needed. Lookup takes a list of resources and
 * candidate names in order of preference, and returns null if none gives a usable face.
 * TypefaceCache uses it for the display, body and medium roles, with the medium face loaded on
 * first request. Some tests use the embedded files; others build a list from Inter's bytes under
 * other names, so they need no further fonts.
 */
#include "core/DiagLog.h"
#include "gui/qo_JuceCompat.h"
#include "helpers/FamilyProcessor.h"
#include "gui/qo_Typography.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace qo::gui;

namespace
{

// Copies the embedded Inter file, or returns an empty block if there is none. The resource lists
// built from it take a pointer into the block, so the block has to stay alive while they are used.
juce::MemoryBlock interBytes()
{
    juce::MemoryBlock block;
    for (const auto& r : embeddedFontResources())
        if (r.fileName == "Inter.ttf")
            block.append(r.data, static_cast<size_t>(r.size));
    return block;
}

} // namespace

TEST(Typography, EmbeddedFontsCarryTheLookedUpNames)
{
    const auto resources = embeddedFontResources();
    // Without this, an empty list would pass the loop below unchecked.
    ASSERT_FALSE(resources.empty());
    for (const auto& r : resources)
        EXPECT_TRUE(r.fileName == "CoFoSans.ttf" || r.fileName == "CoFoSans-Medium.ttf" ||
                    r.fileName == "HankenGrotesk.ttf" || r.fileName == "Inter.ttf" ||
                    r.fileName == "Inter-Medium.ttf")
            << r.fileName;
}

TEST(Typography, LookupMatchesWholeFileNamesAndSkipsEmptyResources)
{
    const auto inter = interBytes();
    ASSERT_GT(inter.getSize(), 0u);
    const auto size = static_cast<int>(inter.getSize());

    struct Case
    {
        const char* storedName;
        const void* data;
        bool found;
    };
    // What counts is the part after the last slash or backslash, and it must equal the candidate
    // as a whole. A longer name on either side does not match, and neither does a matching name
    // without data.
    const Case cases[] = {
        {"second.ttf", inter.getData(), true},
        {"fonts/second.ttf", inter.getData(), true},
        {"C:\\fonts\\second.ttf", inter.getData(), true},
        {"mysecond.ttf", inter.getData(), false},
        {"second.ttf.bak", inter.getData(), false},
        {"second.ttf", nullptr, false},
    };
    for (const auto& c : cases)
    {
        const FontResourceList list{{c.storedName, c.data, c.data != nullptr ? size : 0}};
        // "first.ttf" is never in this list, so a hit also shows that the lookup goes on to the
        // next candidate.
        EXPECT_EQ(lookupTypeface(list, {"first.ttf", "second.ttf"}) != nullptr, c.found) << c.storedName;
    }

    // The first candidate wins over the second, wherever the resources stand; a null candidate is skipped.
    const FontResourceList both{{"second.ttf", inter.getData(), size}, {"first.ttf", inter.getData(), size}};
    EXPECT_NE(lookupTypeface(both, {nullptr, "second.ttf"}), nullptr);
    EXPECT_EQ(lookupTypeface(both, {nullptr, nullptr}), nullptr);

    // Bytes that are no font leave the role empty.
    const char garbage[] = "not a font at all";
    // The name matches and the data is not empty, so the null result comes from the bytes not
    // being readable as a font.
    EXPECT_EQ(
        lookupTypeface({{"first.ttf", garbage, static_cast<int>(sizeof(garbage))}}, {"first.ttf", nullptr}),
        nullptr);
}

// Each role takes the vendor's face when the build was given it, else Inter at the role's weight.
// Which faces a build has depends on the fonts folder, so the expectations follow the embedded files.
TEST(Typography, EveryRoleTakesTheSuppliedVendorsFaceElseInter)
{
    const auto resources = embeddedFontResources();
    const auto supplied = [&](const char* fileName)
    {
        return std::any_of(resources.begin(), resources.end(),
                           [&](const FontResource& r) { return r.fileName == fileName; });
    };
    // The face stored under that one file name, to compare names and styles with.
    const auto faceOf = [&](const char* fileName) { return lookupTypeface(resources, {fileName}); };
    // With just HankenGrotesk.ttf and the two Inter files embedded, for example, body is
    // Inter.ttf, display is HankenGrotesk.ttf and medium is Inter-Medium.ttf.
    const auto bodyFile = supplied("CoFoSans.ttf") ? "CoFoSans.ttf" : "Inter.ttf";
    const auto displayFile = supplied("CoFoSans.ttf")        ? "CoFoSans.ttf"
                             : supplied("HankenGrotesk.ttf") ? "HankenGrotesk.ttf"
                                                             : "Inter.ttf";
    const auto mediumFile = supplied("CoFoSans-Medium.ttf") ? "CoFoSans-Medium.ttf" : "Inter-Medium.ttf";
    // The three faces are dereferenced below, so a missing one has to stop the test.
    ASSERT_NE(faceOf(bodyFile), nullptr);
    ASSERT_NE(faceOf(displayFile), nullptr);
    ASSERT_NE(faceOf(mediumFile), nullptr);
    const auto bodyName = faceOf(bodyFile)->getName();
    const auto displayName = faceOf(displayFile)->getName();
    const auto mediumStyle = faceOf(mediumFile)->getStyle();

    TypefaceCache cache;
    ASSERT_NE(cache.body, nullptr);
    EXPECT_EQ(cache.body->getName(), bodyName);
    ASSERT_NE(cache.display, nullptr);
    EXPECT_EQ(cache.display->getName(), displayName);
    // bodyFont() and displayFont() are not handed the local cache, so their faces are compared by
    // name and not by pointer.
    EXPECT_EQ(bodyFont(13.0f).getTypefacePtr()->getName(), bodyName);
    EXPECT_FLOAT_EQ(bodyFont(13.0f).getHeight(), 13.0f);
    EXPECT_EQ(displayFont(12.5f).getTypefacePtr()->getName(), displayName);
    EXPECT_FLOAT_EQ(displayFont(12.5f).getHeight(), 12.5f);
    // If the vendor's file is not embedded, the name has to be Inter's, which rules out a system
    // font slipping in.
    EXPECT_TRUE(supplied("CoFoSans.ttf") || bodyName == "Inter") << bodyName;

    // Medium text: the medium face, loaded lazily once.
    EXPECT_EQ(cache.medium, nullptr);
    // This call does the loading: the member is null before it.
    const auto medium = cache.getMediumTypeface();
    ASSERT_NE(medium, nullptr);
    EXPECT_NE(medium, cache.body);
    EXPECT_EQ(medium->getName(), faceOf(mediumFile)->getName());
    EXPECT_EQ(medium->getStyle(), mediumStyle);
    EXPECT_TRUE(supplied("CoFoSans-Medium.ttf") || mediumStyle == "Medium") << mediumStyle;
    // The change of face lies exactly at 500: 499 still gets the body style.
    EXPECT_EQ(fontForWeight(499, 10.0f).getTypefacePtr()->getStyle(), cache.body->getStyle());
    EXPECT_EQ(fontForWeight(500, 10.0f).getTypefacePtr()->getStyle(), mediumStyle);
}

// A vendor's face wins over Inter for its role.
TEST(Typography, AVendorsFaceWinsOverInter)
{
    const auto inter = interBytes();
    const auto size = static_cast<int>(inter.getSize());
    juce::MemoryBlock medium;
    for (const auto& r : embeddedFontResources())
        if (r.fileName == "Inter-Medium.ttf")
            medium.append(r.data, static_cast<size_t>(r.size));
    // With no bytes the display entry would be skipped and the test would say nothing about which
    // face wins.
    ASSERT_GT(medium.getSize(), 0u);
    // Stand-in bytes under the vendor's display name: Inter's medium face.
    TypefaceCache cache({{"Inter.ttf", inter.getData(), size},
                         {"HankenGrotesk.ttf", medium.getData(), static_cast<int>(medium.getSize())}});
    ASSERT_NE(cache.display, nullptr);
    // The two entries differ in style, so the style tells which bytes each role was given.
    EXPECT_EQ(cache.display->getStyle(), "Medium");
    EXPECT_NE(cache.body->getStyle(), "Medium");
}

TEST(Typography, MediumWeightUsesTheMediumFaceWhenPresent)
{
    const auto inter = interBytes();
    const auto size = static_cast<int>(inter.getSize());
    // Stand-in bytes under the medium name: the licensed face itself is not available to the tests.
    TypefaceCache cache(
        {{"Inter.ttf", inter.getData(), size}, {"CoFoSans-Medium.ttf", inter.getData(), size}});
    EXPECT_EQ(cache.medium, nullptr);
    const auto medium = cache.getMediumTypeface();
    ASSERT_NE(medium, nullptr);
    // Both names carry the same bytes, yet the medium role must hold a typeface object of its own.
    EXPECT_NE(medium, cache.body);
    // The same pointer on the second call shows that the face is kept and not loaded again.
    EXPECT_EQ(cache.getMediumTypeface(), medium);
}

TEST(Typography, NoResourcesGiveTheDefaultFaceAtTheHeight)
{
    // An explicit empty list, in contrast to the default constructor, which takes the embedded
    // fonts.
    TypefaceCache cache(FontResourceList{});
    EXPECT_EQ(cache.display, nullptr);
    EXPECT_EQ(cache.body, nullptr);
    EXPECT_EQ(cache.getMediumTypeface(), nullptr);
    // makeFont accepts a null typeface and falls back to the default sans serif, still at the
    // height asked for.
    const auto font = compat::makeFont(cache.getMediumTypeface(), 9.0f);
    EXPECT_EQ(font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_FLOAT_EQ(font.getHeight(), 9.0f);
}

TEST(Typography, CacheBuildAndMediumLoadAreLogged)
{
    qo::test::FamilyProcessor processor; // keeps the log open
    const auto logFile = qo::core::DiagLog::instance().getLogFile();
    ASSERT_TRUE(logFile.existsAsFile());
    // Compares line ends, so whatever the log writes before the message does not matter.
    auto occurrences = [&](const char* message)
    {
        int n = 0;
        for (const auto& line : juce::StringArray::fromLines(logFile.loadFileAsString()))
            n += line.endsWith(message) ? 1 : 0;
        return n;
    };
    // The log may already hold such lines from earlier use, so the test compares against the
    // counts at this point.
    const int builds = occurrences("typeface cache BUILD (must stay rare - see qo_Typography)");
    const int mediums = occurrences("typeface cache: CoFo Sans Medium loaded");
    {
        // A shared resource lives from its first holder to its last. Holding it here keeps one
        // cache alive across the three calls; without it, each call could build a cache and drop
        // it again. The count of one build also needs no other holder to be alive at this point.
        juce::SharedResourcePointer<TypefaceCache> holder;
        (void)bodyFont(12.0f); // shares the held cache: no second build
        (void)mediumFont(12.0f);
        (void)mediumFont(12.0f); // loaded once, even though nothing was found
    }
    EXPECT_EQ(occurrences("typeface cache BUILD (must stay rare - see qo_Typography)"), builds + 1);
    EXPECT_EQ(occurrences("typeface cache: CoFo Sans Medium loaded"), mediums + 1);
}
