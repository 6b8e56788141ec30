/*
 * Feeds linear peak and RMS levels to the input and output meters, moves a fake clock and runs the
 * timer callback by hand. The view empties the levels, converts them to decibels and keeps a hold
 * line that waits and then falls. The clip flag behaves differently: it stays set in the feed
 * until a click on a zone, and a click on the other meter's half works too.
 */
#include "gui/porzellan/LevelMetersView.h"
#include "helpers/GuiFixtures.h"
#include "helpers/PanelLayout.h"

#include <gtest/gtest.h>

using qo::gui::porzellan::LevelMetersView;

namespace
{
struct LevelMetersViewTest : ::testing::Test
{
    qo::gui::porzellan::Layout layout = qo::test::productLayout();
    // The view is given pointers to these, so they must outlive it.
    qo::core::LevelFeed input, output;
    double now = 1000.0;

    std::unique_ptr<LevelMetersView> make(const juce::String& overrides = "{}")
    {
        auto view = std::make_unique<LevelMetersView>(
            layout, qo::test::windowWith(layout, "meters", overrides), &input, &output);
        view->stopTimer();
        view->clock = [this] { return now; };
        view->place({0, 56}, {0, 0, 560, 368});
        return view;
    }

    void feed(qo::core::LevelFeed& feedTo, float peak, float rms)
    {
        // Peak and RMS go to different channels, so a view that read only one of them would miss a
        // value.
        qo::core::LevelFeed::raise(feedTo.peak[0], peak);
        qo::core::LevelFeed::raise(feedTo.rms[1], rms);
    }

    void tick(LevelMetersView& view, double ms = 33.0)
    {
        now += ms;
        view.timerCallback();
    }
};
} // namespace

TEST_F(LevelMetersViewTest, FollowsTheLouderChannelWithHoldAndFall)
{
    auto view = make();
    // The floor lies 1 dB under the low end of the range, here -60, and stands for an empty meter.
    EXPECT_FLOAT_EQ(view->getFloor(), -61.0f);
    feed(input, 1.0f, 0.70710678f);
    tick(*view);
    const auto& in = view->getChannels()[0];
    // 20 log10(0.7071) = -3.01, and a level of 1 is 0 dB.
    EXPECT_NEAR(in.rmsDb, -3.01f, 0.01f);
    EXPECT_NEAR(in.peakDb, 0.0f, 1e-4f);
    EXPECT_NEAR(in.holdDb, 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(input.peak[0].load(), 0.0f); // taken

    // The hold line stays 1.5 s, then falls at 30 dB/s to the floor about 2 s later.
    for (int i = 0; i < 45; ++i) // 1485 ms
        tick(*view);
    EXPECT_NEAR(in.holdDb, 0.0f, 1e-4f);
    tick(*view);
    // This tick reaches 1518 ms, past the 1.5 s, and the fall of a whole tick applies: 30 x 0.033
    // = 0.99.
    EXPECT_NEAR(in.holdDb, -0.99f, 0.01f);
    double fallMs = 0.0;
    while (in.holdDb > view->getFloor() && fallMs < 5000.0)
    {
        tick(*view);
        fallMs += 33.0;
    }
    // The remaining 60 dB at 0.99 per tick take 61 ticks, about 2013 ms.
    EXPECT_NEAR(fallMs, 2000.0, 70.0);

    // A level under the floor shows nothing; on silence the view stops repainting.
    const int before = view->getRepaintRequests();
    feed(input, 0.0003f, 0.0003f); // -70 dB
    tick(*view);
    tick(*view);
    EXPECT_EQ(view->getRepaintRequests(), before);
    EXPECT_FLOAT_EQ(in.rmsDb, -61.0f);
}

TEST_F(LevelMetersViewTest, ClipLatchesUntilEitherHalfIsClicked)
{
    auto view = make();
    view->setZoneTooltips("Eingangspegel (Klick: Clip-Anzeige zuruecksetzen)",
                          "Ausgangspegel (Klick: Clip-Anzeige zuruecksetzen)");
    ASSERT_EQ(view->getZones().size(), 2u);
    const auto& inZone = *view->getZones()[0];
    const auto& outZone = *view->getZones()[1];
    EXPECT_EQ(inZone.getName(), "meters-in");
    EXPECT_EQ(outZone.getName(), "meters-out");
    // The zones meet without a gap and reach the right edge, so no strip between the meters
    // ignores a click.
    EXPECT_EQ(inZone.getRight(), outZone.getX());
    EXPECT_EQ(outZone.getRight(), view->getWidth());
    EXPECT_EQ(inZone.getProperties()["qoTooltip"].toString(),
              "Eingangspegel (Klick: Clip-Anzeige zuruecksetzen)");

    feed(output, 1.2f, 0.9f);
    output.clip = true;
    tick(*view);
    const auto lit = qo::test::render(*view);
    const auto clipBox = layout.toBase(juce::Rectangle<float>(651, 88, 10, 4)) - view->getPosition();
    EXPECT_EQ(lit.getPixelAt(juce::roundToInt(clipBox.getCentreX()), (int)clipBox.getCentreY()),
              layout.colour("clip"));
    for (int i = 0; i < 10; ++i)
        tick(*view);
    EXPECT_TRUE(output.clip.load());

    view->getZones()[0]->mouseDown(qo::test::mouseAt(*view->getZones()[0], {3, 3}));
    EXPECT_FALSE(output.clip.load());
    // A click on the input half also drops the output's hold line to the floor.
    EXPECT_FLOAT_EQ(view->getChannels()[1].holdDb, -61.0f);
}

TEST_F(LevelMetersViewTest, SegmentsAndLayoutVariants)
{
    // Full scale lights all three segments up to -3 dB; the hold line sits on top.
    auto view = make();
    feed(input, 1.0f, 0.70710678f);
    tick(*view);
    const auto image = qo::test::render(*view);
    const auto bar = layout.toBase(juce::Rectangle<float>(607, 88, 10, 164)) - view->getPosition();
    const auto at = [&](float db)
    {
        // The bar spans 60 dB, so -30 lies at half its height.
        const float y = bar.getBottom() - (db + 60.0f) / 60.0f * bar.getHeight();
        return image.getPixelAt(juce::roundToInt(bar.getCentreX()), juce::roundToInt(y));
    };
    EXPECT_EQ(at(-30.0f), layout.colour("meter"));
    EXPECT_EQ(at(-12.0f), layout.colour("meter_mid"));
    EXPECT_EQ(at(-4.5f), layout.colour("meter_hot"));
    // -1.5 is above the RMS bar's end at -3.01 and below the hold line at 0.
    EXPECT_EQ(at(-1.5f).getAlpha(), 0);

    // Another range moves the floor; without "hold" no hold lines; without an input bar the zones split in
    // half.
    auto other = make(R"({"db_range": [-48, 6], "hold": null, "in": {"radius": 5}})");
    EXPECT_FLOAT_EQ(other->getFloor(), -49.0f);
    // A peak of 1 would put a hold line at 0 dB, while an RMS of -60 dB is under the floor and
    // leaves the bar empty.
    feed(output, 1.0f, 0.001f);
    tick(*other);
    const auto noHold = qo::test::render(*other);
    const auto outBar = layout.toBase(juce::Rectangle<float>(651, 88, 10, 164)) - other->getPosition();
    const float holdY = outBar.getBottom() - (0.0f + 48.0f) / 54.0f * outBar.getHeight();
    EXPECT_EQ(noHold.getPixelAt(juce::roundToInt(outBar.getCentreX()), juce::roundToInt(holdY)).getAlpha(),
              0);
    other->setZoneTooltips({}, "Ausgangspegel (Klick: Clip-Anzeige zuruecksetzen)");
    ASSERT_EQ(other->getZones().size(), 2u);
    EXPECT_EQ(other->getZones()[1]->getX(), juce::roundToInt(other->getWidth() * 0.5f));
    // An empty text leaves its zone in place without a tooltip; two empty texts remove the zones.
    EXPECT_FALSE(other->getZones()[0]->getProperties().contains("qoTooltip"));
    other->setZoneTooltips({}, {});
    EXPECT_TRUE(other->getZones().empty());
}
