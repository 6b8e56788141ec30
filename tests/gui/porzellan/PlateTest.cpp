#include "gui/porzellan/ImageOps.h"
#include "gui/porzellan/Plate.h"

#include <gtest/gtest.h>

#include <algorithm>

using qo::gui::porzellan::Plate;
namespace ImageOps = qo::gui::porzellan::ImageOps;

namespace
{
// A textured picture, so that resampling errors and misplaced regions show.
juce::Image pattern(int w, int h, int seed)
{
    juce::Image image(juce::Image::RGB, w, h, false, juce::SoftwareImageType());
    juce::Random random(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt(x, y,
                             juce::Colour((juce::uint8)((x * 7 + seed) & 255), (juce::uint8)((y * 5) & 255),
                                          (juce::uint8)random.nextInt(256)));
    return image;
}

bool samePixels(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

// Paints the plate as the shell does: the whole editor area, at a physical pixel scale.
juce::Image paintAt(Plate& plate, int width, int height, float pixelScale)
{
    juce::Image target(juce::Image::ARGB, juce::roundToInt(width * pixelScale),
                       juce::roundToInt(height * pixelScale), true, juce::SoftwareImageType());
    juce::Graphics g(target);
    g.addTransform(juce::AffineTransform::scale(pixelScale));
    plate.paint(g, {0, 0, width, height});
    return target;
}

struct FakeClock
{
    juce::uint32 now = 100000;
    std::function<juce::uint32()> function()
    {
        return [this] { return now; };
    }
};
} // namespace

TEST(PlateTest, StateBoxesMapToImagePixels)
{
    Plate plate(pattern(1402, 1202, 1), pattern(1402, 1202, 2), {701, 601});
    plate.setStateBox("a", {436, 16, 28, 28});
    plate.setStateBox("outside", {-20, 590, 40, 40});
    plate.setStateBox("gone", {800, 700, 10, 10});
    EXPECT_EQ(plate.findStateBox("a")->pixelRect, juce::Rectangle<int>(872, 32, 56, 56));
    EXPECT_EQ(plate.findStateBox("outside")->pixelRect, juce::Rectangle<int>(0, 1180, 40, 22));
    EXPECT_TRUE(plate.findStateBox("gone")->pixelRect.isEmpty());
    EXPECT_EQ(plate.findStateBox("none"), nullptr);

    Plate noImage({}, {}, {701, 601});
    noImage.setStateBox("a", {436, 16, 28, 28});
    EXPECT_TRUE(noImage.findStateBox("a")->pixelRect.isEmpty());
}

TEST(PlateTest, LampsCopyRegionsAndRestorePlate0)
{
    const auto p0 = pattern(280, 240, 1), p1 = pattern(280, 240, 2);
    Plate plate(p0, p1, {140, 120});
    FakeClock clock;
    plate.clock = clock.function();
    plate.setStateBox("lamp", {20, 30, 10, 8});
    const juce::Rectangle<int> region(40, 60, 20, 16);

    paintAt(plate, 112, 96, 1.0f); // one cached, resampled size
    const auto unlitScaled = plate.getCache()[0].scaled.createCopy();
    for (int round = 0; round < 2; ++round)
    {
        plate.findStateBox("lamp")->on = true;
        paintAt(plate, 112, 96, 1.0f);
        EXPECT_TRUE(samePixels(plate.getComposite(), p1, region));
        EXPECT_FALSE(samePixels(plate.getComposite(), p0, region));
        EXPECT_TRUE(samePixels(plate.getComposite(), p0, {0, 0, 280, 60}));

        plate.findStateBox("lamp")->on = false;
        paintAt(plate, 112, 96, 1.0f);
    }
    EXPECT_TRUE(samePixels(plate.getComposite(), p0, p0.getBounds()));
    // The cached size was patched block-wise back to exactly what a full resample gives.
    EXPECT_TRUE(samePixels(plate.getCache()[0].scaled, unlitScaled, unlitScaled.getBounds()));
    EXPECT_EQ(plate.getBuildCount(), 1);

    // A lit lamp's block in the cached size equals a full resample of the lit composite.
    plate.findStateBox("lamp")->on = true;
    paintAt(plate, 112, 96, 1.0f);
    const auto full = ImageOps::resampledCopy(plate.getComposite(), 112, 96);
    EXPECT_TRUE(samePixels(plate.getCache()[0].scaled, full, full.getBounds()));
}

TEST(PlateTest, CachesTwoSizesAndDefersRebuildsWhileResizing)
{
    Plate plate(pattern(1402, 1202, 1), pattern(1402, 1202, 2), {701, 601});
    FakeClock clock;
    plate.clock = clock.function();
    int rescaled = 0;
    plate.onRescaled = [&rescaled] { ++rescaled; };

    paintAt(plate, 560, 480, 1.25f);
    EXPECT_EQ(plate.getCache()[0].width, 700);
    EXPECT_EQ(plate.getCache()[0].height, 600);
    EXPECT_EQ(plate.getBuildCount(), 1);

    // A new size soon after: stretched from the cache, built later once resizing has stopped.
    clock.now += 300;
    paintAt(plate, 700, 600, 1.0f);
    clock.now += 100;
    paintAt(plate, 840, 720, 1.0f);
    EXPECT_EQ(plate.getBuildCount(), 1);
    EXPECT_TRUE(plate.isTimerRunning());
    clock.now += 200; // only 200 ms since the last change: check again later
    plate.timerCallback();
    EXPECT_EQ(plate.getTimerInterval(), 120);
    EXPECT_EQ(rescaled, 0);
    clock.now += 120;
    plate.timerCallback();
    EXPECT_FALSE(plate.isTimerRunning());
    EXPECT_EQ(rescaled, 1);
    EXPECT_EQ(plate.getBuildCount(), 2);

    // Both sizes are cached: alternating between them builds nothing.
    for (int i = 0; i < 3; ++i)
    {
        clock.now += 1000;
        paintAt(plate, 560, 480, 1.25f);
        clock.now += 1000;
        paintAt(plate, 840, 720, 1.0f);
    }
    EXPECT_EQ(plate.getBuildCount(), 2);

    // A third size (a new area, so first stretched) evicts the least recently used one (700 x 600).
    clock.now += 1000;
    paintAt(plate, 560, 480, 2.0f);
    EXPECT_EQ(plate.getBuildCount(), 2);
    clock.now += 260;
    plate.timerCallback();
    EXPECT_EQ(plate.getBuildCount(), 3);
    EXPECT_EQ(rescaled, 2);
    const auto& cache = plate.getCache();
    const bool has840 = cache[0].width == 840 || cache[1].width == 840;
    const bool has1120 = cache[0].width == 1120 || cache[1].width == 1120;
    EXPECT_TRUE(has840 && has1120);
}

// Targets wider than the small pictures are resampled from the large pair, decoded only then;
// the lamps' state carries over whichever pair is in use.
TEST(PlateTest, TakesTheLargePairOnlyForTargetsWiderThanTheSmallPictures)
{
    const auto small0 = pattern(280, 240, 1), small1 = pattern(280, 240, 2);
    const auto large0 = pattern(560, 480, 3), large1 = pattern(560, 480, 4);
    int loads = 0;
    Plate plate(small0, small1, {140, 120}, [&] {
        ++loads;
        return Plate::Pictures{large0, large1};
    });
    FakeClock clock;
    plate.clock = clock.function();
    plate.setStateBox("lamp", {20, 30, 10, 8});
    plate.findStateBox("lamp")->on = true;

    paintAt(plate, 140, 120, 2.0f); // exactly the small pictures' width
    EXPECT_EQ(plate.getActivePair(), 0);
    EXPECT_EQ(loads, 0);
    EXPECT_TRUE(samePixels(plate.getComposite(), small1, {40, 60, 20, 16}));

    clock.now += 1000;
    paintAt(plate, 140, 120, 2.5f);
    EXPECT_EQ(plate.getActivePair(), 1);
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(samePixels(plate.getComposite(), large1, {80, 120, 40, 32}));
    EXPECT_TRUE(samePixels(plate.getComposite(), large0, {0, 0, 560, 120}));
    const auto built = std::find_if(plate.getCache().begin(), plate.getCache().end(),
                                    [](const auto& entry) { return entry.width == 350; });
    ASSERT_NE(built, plate.getCache().end());
    const auto expected = ImageOps::resampledCopy(plate.getComposite(), 350, 300);
    EXPECT_TRUE(samePixels(built->scaled, expected, expected.getBounds()));

    // A lamp switched off while on the large pair stays off back on the small one.
    plate.findStateBox("lamp")->on = false;
    clock.now += 1000;
    paintAt(plate, 140, 120, 1.0f);
    EXPECT_EQ(plate.getActivePair(), 0);
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(samePixels(plate.getComposite(), small0, small0.getBounds()));
    EXPECT_EQ(plate.getCache()[0].width == 350 || plate.getCache()[1].width == 350, false);

    // Without a usable large pair the small one serves every size.
    Plate smallOnly(small0, small1, {140, 120}, [] { return Plate::Pictures{}; });
    paintAt(smallOnly, 140, 120, 3.0f);
    EXPECT_EQ(smallOnly.getActivePair(), 0);
}

TEST(PlateTest, MissingPicturesGivePlainMintAndMismatchedPlate1IsResampled)
{
    Plate none({}, {}, {701, 601});
    const auto plain = paintAt(none, 56, 48, 1.0f);
    EXPECT_EQ(plain.getPixelAt(10, 10).getARGB(), 0xFFB9E3D4u);

    // A half-size plate1 is brought to plate0's size before any lamp uses it.
    juce::Image p1(juce::Image::RGB, 70, 60, false, juce::SoftwareImageType());
    p1.clear(p1.getBounds(), juce::Colours::red);
    Plate plate(pattern(140, 120, 1), p1, {70, 60});
    plate.setStateBox("lamp", {10, 10, 20, 20});
    plate.findStateBox("lamp")->on = true;
    paintAt(plate, 70, 60, 2.0f);
    EXPECT_EQ(plate.getComposite().getPixelAt(40, 40), juce::Colour(juce::Colours::red));
    EXPECT_EQ(plate.getComposite().getPixelAt(80, 80), pattern(140, 120, 1).getPixelAt(80, 80));
}

TEST(ImageOpsTest, LanczosKeepsFlatColourAndBlurFadesAtEdges)
{
    juce::Image flat(juce::Image::RGB, 97, 61, false, juce::SoftwareImageType());
    flat.clear(flat.getBounds(), juce::Colour(0xFF336699));
    for (auto [w, h] : {std::pair{40, 25}, std::pair{200, 130}, std::pair{97, 61}})
    {
        const auto out = ImageOps::resampledCopy(flat, w, h);
        EXPECT_EQ(out.getPixelAt(0, 0), juce::Colour(0xFF336699)) << w;
        EXPECT_EQ(out.getPixelAt(w / 2, h / 2), juce::Colour(0xFF336699)) << w;
        EXPECT_EQ(out.getPixelAt(w - 1, h - 1), juce::Colour(0xFF336699)) << w;
    }

    juce::Image mask(juce::Image::SingleChannel, 21, 21, true, juce::SoftwareImageType());
    mask.clear(mask.getBounds(), juce::Colours::white);
    ImageOps::gaussianBlur(mask, 2.0f);
    EXPECT_EQ(mask.getPixelAt(10, 10).getAlpha(), 255);
    EXPECT_LT(mask.getPixelAt(0, 0).getAlpha(), 100); // weights are not renormalised at the edges
    EXPECT_GT(mask.getPixelAt(0, 0).getAlpha(), 40);
}
