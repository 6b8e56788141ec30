/*
 * Checks that the plates are drawn the same way each time, that the committed JPEG files still
 * match the layout, and that the JPEG writer keeps changes local and reports failure. Pictures
 * that stay in memory are compared pixel by pixel, but a picture that went through JPEG is
 * compared with a rendered one by block averages, since its coding alters single pixels. The
 * layout comes from the product's own file in the source tree, so an edit there shows up here
 * until the plates are generated again.
 */
#include "tools/plategen/Plates.h"

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <cmath>

using namespace qo::tools::plate;
using qo::gui::porzellan::Layout;

namespace
{
Layout productLayout()
{
    juce::String error;
    auto layout =
        Layout::parse(juce::File(QO_SOURCE_DIR "/plugins/qolimiter/layout.json").loadFileAsString(), &error);
    // EXPECT and not ASSERT, because an ASSERT can only be used in a function that returns
    // nothing; the test goes on with whatever was parsed.
    EXPECT_TRUE(error.isEmpty()) << error;
    return layout;
}

bool samePixels(const juce::Image& a, const juce::Image& b)
{
    // The size has to be compared first, as the loops below use a's bounds to read from both
    // pictures.
    if (a.getBounds() != b.getBounds())
        return false;
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db(b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (da.getPixelColour(x, y) != db.getPixelColour(x, y))
                return false;
    return true;
}

// The largest mean colour difference of any 16 x 16 block: coding noise stays within about 4
// levels even in the finest detail (the knurls, small print), while an edge moved by a few pixels
// changes its blocks by tens of levels.
float worstBlockDifference(const juce::Image& a, const juce::Image& b)
{
    // Loops over a's size and reads b at the same places, so the caller has to make sure that both
    // have equal bounds.
    const juce::Image::BitmapData da(a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db(b, juce::Image::BitmapData::readOnly);
    float worst = 0.0f;
    for (int by = 0; by < a.getHeight(); by += 16)
        for (int bx = 0; bx < a.getWidth(); bx += 16)
        {
            double sum = 0.0;
            int count = 0;
            // Blocks at the right and bottom edges may be smaller: in a picture 40 pixels wide the
            // last one has 8 columns. Counting the pixels visited keeps the mean correct there.
            for (int y = by; y < std::min(by + 16, a.getHeight()); ++y)
                for (int x = bx; x < std::min(bx + 16, a.getWidth()); ++x, ++count)
                {
                    const auto p = da.getPixelColour(x, y), q = db.getPixelColour(x, y);
                    // One pixel adds the mean of its three channel differences: 3, 6 and 0 add
                    // 3.0.
                    sum += (std::abs(p.getRed() - q.getRed()) + std::abs(p.getGreen() - q.getGreen()) +
                            std::abs(p.getBlue() - q.getBlue())) /
                           3.0;
                }
            // The worst block counts, not the mean of the picture: one block off by 30 among 100
            // equal ones would average to only 0.3.
            worst = std::max(worst, static_cast<float>(sum / count));
        }
    return worst;
}

class PlateJpeg : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.getFile().createDirectory()); }
    juce::TemporaryFile folder;
};
} // namespace

TEST(PlateGenerator, RendersTheSamePicturesEveryTime)
{
    const auto layout = productLayout();
    const auto first = renderPlates(layout, 0.5f);
    const auto second = renderPlates(layout, 0.5f);
    ASSERT_TRUE(first.unlit.isValid());
    EXPECT_EQ(first.unlit.getWidth(), juce::roundToInt(layout.design.x * 0.5f));
    EXPECT_TRUE(samePixels(first.unlit, second.unlit));
    EXPECT_TRUE(samePixels(first.lit, second.lit));
    // Two blank pictures would pass the comparisons above, so the lit and unlit plates must also
    // differ from each other.
    EXPECT_FALSE(samePixels(first.unlit, first.lit));
}

TEST(PlateGenerator, CommittedPlatesAreUpToDateWithTheLayout)
{
    const auto plates = renderPlates(productLayout(), 2.0f);
    const juce::File folder(QO_SOURCE_DIR "/plugins/qolimiter");
    for (const auto& [rendered, name] :
         {std::pair{plates.unlit, "plate0.jpg"}, std::pair{plates.lit, "plate1.jpg"}})
    {
        const auto committed = juce::ImageFileFormat::loadFrom(folder.getChildFile(name));
        ASSERT_TRUE(committed.isValid()) << name;
        // Stops the test on a size mismatch, which the block comparison could not handle.
        ASSERT_EQ(committed.getBounds(), rendered.getBounds()) << name;
        // The limit of 10 lies between coding noise, about 4 levels, and the tens of levels of a
        // moved edge.
        EXPECT_LT(worstBlockDifference(rendered, committed), 10.0f)
            << name
            << " differs from what the generator draws now: run `cmake --build build --target plates`";
    }
}

TEST_F(PlateJpeg, KeepsUnchangedBlocksIdentical)
{
    juce::Image base(juce::Image::RGB, 64, 48, false, juce::SoftwareImageType());
    // A fixed seed gives the same noise in each run.
    juce::Random random(7);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            base.setPixelAt(x, y,
                            juce::Colour(static_cast<juce::uint8>(120 + x), static_cast<juce::uint8>(200 - y),
                                         static_cast<juce::uint8>(random.nextInt(40) + 100)));
    // Copies of an Image share their pixels, so without createCopy() the change below would also
    // alter base.
    auto changed = base.createCopy();
    // JPEG codes squares of 8 by 8 pixels, and this one lies exactly on that grid. The colour
    // fills only its inner 4 by 4 pixels.
    const juce::Rectangle<int> block(16, 8, 8, 8);
    changed.clear(block.reduced(2), juce::Colour(0xffff8800));

    const auto fileA = folder.getFile().getChildFile("a.jpg"), fileB = folder.getFile().getChildFile("b.jpg");
    ASSERT_TRUE(writeJpeg(base, fileA, 92).wasOk());
    ASSERT_TRUE(writeJpeg(changed, fileB, 92).wasOk());
    const auto a = juce::ImageFileFormat::loadFrom(fileA), b = juce::ImageFileFormat::loadFrom(fileB);
    ASSERT_EQ(a.getBounds(), base.getBounds());
    ASSERT_EQ(b.getBounds(), base.getBounds());
    int outside = 0, inside = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                ++(block.contains(x, y) ? inside : outside);
    // Colour stored at half resolution would spread the change over 16 by 16 pixels and fail here.
    EXPECT_EQ(outside, 0);
    // The repainted square has 16 pixels, so more than that shows the coding spreading the change
    // within its block.
    EXPECT_GT(inside, 16);
}

TEST_F(PlateJpeg, ReportsWhatItCannotWrite)
{
    EXPECT_TRUE(writeJpeg({}, folder.getFile().getChildFile("none.jpg"), 92).failed());
    // A valid picture, so that only the path can be the cause of the second failure.
    juce::Image image(juce::Image::RGB, 8, 8, true);
    const auto unreachable = folder.getFile().getChildFile("missing/folder/plate.jpg");
    EXPECT_TRUE(writeJpeg(image, unreachable, 92).failed());
    EXPECT_FALSE(unreachable.exists());
}
