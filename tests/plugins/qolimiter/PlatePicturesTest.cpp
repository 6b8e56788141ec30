#include "gui/porzellan/Layout.h"

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>

using qo::gui::porzellan::Layout;

namespace
{
// Each pair of pictures: the editor's own and the HiDPI pair at twice its resolution.
struct PairSpec
{
    const char* unlit;
    const char* lit;
    int width, height;
    float pixelsPerDesign;
};

std::ostream& operator<<(std::ostream& os, const PairSpec& pair)
{
    return os << pair.unlit;
}

juce::Image loadPlate(const char* name)
{
    return juce::ImageFileFormat::loadFrom(juce::File(QO_SOURCE_DIR "/plugins/qolimiter").getChildFile(name));
}

Layout productLayout()
{
    juce::String error;
    auto layout =
        Layout::parse(juce::File(QO_SOURCE_DIR "/plugins/qolimiter/layout.json").loadFileAsString(), &error);
    EXPECT_TRUE(error.isEmpty()) << error;
    return layout;
}

// The named state boxes the editor switches, in design pixels.
std::vector<std::pair<juce::String, juce::Rectangle<float>>> stateBoxes(const Layout& layout)
{
    std::vector<std::pair<juce::String, juce::Rectangle<float>>> boxes;
    for (const auto* item : {&layout.a, &layout.b, &layout.undo, &layout.redo, &layout.help, &layout.power})
        if (item->hasStateBox)
            boxes.emplace_back(item->id, item->stateBox);
    for (const auto& item : layout.footerItems)
        if (item.hasStateBox)
            boxes.emplace_back(item.id, item.stateBox);
    return boxes;
}

// The image pixels the editor copies for a state box.
juce::Rectangle<int> pixelsOf(juce::Rectangle<float> design, float pixelsPerDesign)
{
    const auto x0 = juce::roundToInt(design.getX() * pixelsPerDesign);
    const auto y0 = juce::roundToInt(design.getY() * pixelsPerDesign);
    return {x0, y0, juce::roundToInt(design.getRight() * pixelsPerDesign) - x0,
            juce::roundToInt(design.getBottom() * pixelsPerDesign) - y0};
}

// JPEG codes the picture in blocks of up to 16 x 16 pixels: a change anywhere in a block may
// touch every pixel of it.
juce::Rectangle<int> grownToBlocks(juce::Rectangle<int> r)
{
    const int x0 = r.getX() / 16 * 16, y0 = r.getY() / 16 * 16;
    const int x1 = (r.getRight() + 15) / 16 * 16, y1 = (r.getBottom() + 15) / 16 * 16;
    return {x0, y0, x1 - x0, y1 - y0};
}

float luminance(juce::Colour c)
{
    return 0.2126f * c.getRed() + 0.7152f * c.getGreen() + 0.0722f * c.getBlue();
}

float meanLuminance(const juce::Image& image, juce::Rectangle<int> area)
{
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    double sum = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            sum += luminance(data.getPixelColour(x, y));
    return static_cast<float>(sum / std::max(1, area.getWidth() * area.getHeight()));
}

// How far an element stands out from the plate around it: the mean luminance distance of its
// pixels from the median of a ring of plate outside it. Plain glaze scores a few levels at most.
float standOut(const juce::Image& image, juce::Rectangle<float> design, float pixelsPerDesign)
{
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    const auto inner = (design * pixelsPerDesign).toNearestInt();
    const auto ringInner = (design.expanded(4.0f) * pixelsPerDesign).toNearestInt();
    const auto ringOuter =
        (design.expanded(10.0f) * pixelsPerDesign).toNearestInt().getIntersection(image.getBounds());
    std::vector<float> ring;
    for (int y = ringOuter.getY(); y < ringOuter.getBottom(); ++y)
        for (int x = ringOuter.getX(); x < ringOuter.getRight(); ++x)
            if (!ringInner.contains(x, y))
                ring.push_back(luminance(data.getPixelColour(x, y)));
    if (ring.empty())
        return 0.0f;
    std::nth_element(ring.begin(), ring.begin() + static_cast<long>(ring.size() / 2), ring.end());
    const float plate = ring[ring.size() / 2];
    double sum = 0.0;
    for (int y = inner.getY(); y < inner.getBottom(); ++y)
        for (int x = inner.getX(); x < inner.getRight(); ++x)
            sum += std::abs(luminance(data.getPixelColour(x, y)) - plate);
    return static_cast<float>(sum / std::max(1, inner.getWidth() * inner.getHeight()));
}

class PlatePictures : public ::testing::TestWithParam<PairSpec>
{
protected:
    void SetUp() override
    {
        unlit = loadPlate(GetParam().unlit);
        lit = loadPlate(GetParam().lit);
        ASSERT_TRUE(unlit.isValid()) << GetParam().unlit << " missing or not decodable";
        ASSERT_TRUE(lit.isValid()) << GetParam().lit << " missing or not decodable";
    }

    juce::Rectangle<int> pixelsOf(juce::Rectangle<float> design) const
    {
        return ::pixelsOf(design, GetParam().pixelsPerDesign);
    }
    float standOut(juce::Rectangle<float> design) const
    {
        return ::standOut(unlit, design, GetParam().pixelsPerDesign);
    }

    juce::Image unlit, lit;
    Layout layout = productLayout();
};
} // namespace

TEST_P(PlatePictures, BothDecodeAtTheirScaleOfTheDesignSize)
{
    for (const auto& image : {unlit, lit})
    {
        EXPECT_EQ(image.getWidth(), GetParam().width);
        EXPECT_EQ(image.getHeight(), GetParam().height);
    }
    EXPECT_EQ(juce::roundToInt(layout.design.x * GetParam().pixelsPerDesign), GetParam().width);
    EXPECT_EQ(juce::roundToInt(layout.design.y * GetParam().pixelsPerDesign), GetParam().height);
}

TEST_P(PlatePictures, AreIdenticalOutsideTheStateBoxes)
{
    std::vector<juce::Rectangle<int>> allowed;
    for (const auto& [name, box] : stateBoxes(layout))
        allowed.push_back(grownToBlocks(pixelsOf(box)));
    ASSERT_EQ(allowed.size(), 7u);

    const juce::Image::BitmapData a(unlit, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b(lit, juce::Image::BitmapData::readOnly);
    int differing = 0;
    juce::Point<int> first;
    for (int y = 0; y < unlit.getHeight(); ++y)
        for (int x = 0; x < unlit.getWidth(); ++x)
        {
            if (std::any_of(allowed.begin(), allowed.end(), [&](const auto& r) { return r.contains(x, y); }))
                continue;
            if (a.getPixelColour(x, y) != b.getPixelColour(x, y) && differing++ == 0)
                first = {x, y};
        }
    EXPECT_EQ(differing, 0) << "first difference at " << first.x << ", " << first.y;
}

TEST_P(PlatePictures, EveryLampIsClearlyBrighterWhenLit)
{
    // A lamp's glass covers only part of its box, and the lit picture must read as lit at a
    // glance at 0.75 scale: 8 levels of mean luminance over the whole box is several times the
    // coding noise (well under 1 level) and the glaze's own variation (about 2 levels).
    constexpr float margin = 8.0f;
    for (const auto& [name, box] : stateBoxes(layout))
    {
        const auto area = pixelsOf(box);
        const float off = meanLuminance(unlit, area), on = meanLuminance(lit, area);
        EXPECT_GT(on - off, margin) << name << ": unlit " << off << ", lit " << on;
    }
}

TEST_P(PlatePictures, KnobsWindowsAndButtonsStandOutFromThePlate)
{
    std::vector<std::pair<juce::String, juce::Rectangle<float>>> elements;
    for (const auto& knob : layout.knobs)
        elements.emplace_back(
            "knob " + knob.id,
            juce::Rectangle<float>(knob.dishD, knob.dishD).withCentre(knob.center).reduced(4.0f));
    for (const auto& window : layout.windows)
        elements.emplace_back("window " + window.id, window.box);
    for (const auto* item : {&layout.preset, &layout.prev, &layout.next, &layout.a, &layout.b, &layout.undo,
                             &layout.redo, &layout.help, &layout.settings, &layout.power})
        elements.emplace_back(item->id, item->id == "preset" ? item->box : item->hit);
    for (const auto& item : layout.footerItems)
        elements.emplace_back(item.id, item.hit);

    // Plain glaze between the windows and the gain knob, for comparison.
    const float plain = standOut({60.0f, 320.0f, 60.0f, 60.0f});
    EXPECT_LT(plain, 3.0f);
    for (const auto& [name, area] : elements)
    {
        ASSERT_FALSE(area.isEmpty()) << name;
        EXPECT_GT(standOut(area), 8.0f) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(EditorAndHiDpiPairs, PlatePictures,
                         ::testing::Values(PairSpec{"plate0.jpg", "plate1.jpg", 1402, 1202, 2.0f},
                                           PairSpec{"plate0x2.jpg", "plate1x2.jpg", 2804, 2404, 4.0f}));
