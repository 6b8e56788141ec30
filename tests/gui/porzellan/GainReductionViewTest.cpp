/*
 * Checks the gain reduction window with time under the tests' control. Decibel values go into two
 * atomics, 0 for none and negative for reduction; a fake clock is moved and the timer callback
 * called by hand. The view takes the values, leaves 0 behind, releases towards 0 and scrolls its
 * history, and the tests read getters, a repaint counter or rendered pixels.
 */
#include "gui/porzellan/GainReductionView.h"
#include "helpers/GuiFixtures.h"
#include "helpers/PanelLayout.h"

#include <gtest/gtest.h>

using qo::gui::porzellan::GainReductionView;

namespace
{
struct GainReductionViewTest : ::testing::Test
{
    // The view is given the source array and its clock reads this fixture, so it must not outlive
    // them.
    qo::gui::porzellan::Layout layout = qo::test::productLayout();
    std::atomic<float> source[2]{0.0f, 0.0f};
    double now = 1000.0;

    std::unique_ptr<GainReductionView> make(const juce::String& overrides = "{}")
    {
        auto view = std::make_unique<GainReductionView>(layout, qo::test::windowWith(layout, "gr", overrides),
                                                        source);
        view->stopTimer(); // ticks are driven by hand with a fake clock
        view->clock = [this] { return now; };
        view->place({0, 56}, {0, 0, 560, 368});
        return view;
    }

    void tick(GainReductionView& view, double ms = 33.0)
    {
        now += ms;
        view.timerCallback();
    }
};
} // namespace

TEST_F(GainReductionViewTest, HistoryKeys)
{
    struct Case
    {
        const char* overrides;
        int points;
        float period;
    };
    // Points are cut to whole numbers and held within 8 to 4096. The period is 1 / rate, and a
    // rate of 0 or below counts as 1 Hz, so there is no division by zero.
    for (const auto& c : {Case{"{}", 200, 0.02f}, Case{R"({"history": {"points": 5}})", 8, 0.02f},
                          Case{R"({"history": {"points": 10000}})", 4096, 0.02f},
                          Case{R"({"history": {"points": 199.9}})", 199, 0.02f},
                          Case{R"({"history": {"rate_hz": 0}})", 200, 1.0f},
                          Case{R"({"history": {"rate_hz": -5}})", 200, 1.0f}})
    {
        const auto view = make(c.overrides);
        EXPECT_EQ(view->getHistorySize(), c.points) << c.overrides;
        EXPECT_FLOAT_EQ(view->getPeriod(), c.period) << c.overrides;
    }
}

TEST_F(GainReductionViewTest, ReleasesAndStopsRepaintingWhenIdle)
{
    auto view = make();
    tick(*view);
    EXPECT_EQ(view->getRepaintRequests(), 0); // opened on silence: nothing to draw

    source[0] = -6.0f;
    source[1] = -6.0f;
    tick(*view);
    EXPECT_FLOAT_EQ(view->getValue(), -6.0f);
    EXPECT_FLOAT_EQ(source[0].load(), 0.0f); // taken

    // 40 dB/s: back at 0 after 0.15 s.
    tick(*view, 100.0);
    // 40 dB/s over 0.1 s gives back 4 dB. The 150 ms are split in two because one tick counts for
    // at most 100.
    EXPECT_NEAR(view->getValue(), -2.0f, 1e-4f);
    tick(*view, 50.0);
    EXPECT_NEAR(view->getValue(), 0.0f, 1e-4f);

    // It keeps scrolling until the whole history (200 points, 4 s) is idle, then stays quiet.
    int ticks = 0;
    int before = view->getRepaintRequests();
    while (ticks < 400)
    {
        tick(*view);
        ++ticks;
        if (view->getRepaintRequests() == before)
            break;
        before = view->getRepaintRequests();
    }
    // 4000 / 33 is about 121 ticks, and 70 ms leaves room for two more or less.
    EXPECT_NEAR(ticks * 33.0, 4000.0, 70.0);
    for (int i = 0; i < 50; ++i)
        tick(*view);
    EXPECT_EQ(view->getRepaintRequests(), before);

    // A stall counts as at most 100 ms.
    source[0] = -10.0f;
    tick(*view);
    // 40 x 0.1 = 4 dB, so -10 rises to -6 and not to 0.
    tick(*view, 5000.0);
    EXPECT_NEAR(view->getValue(), -6.0f, 1e-4f);
}

TEST_F(GainReductionViewTest, ReadoutTextsAndReset)
{
    // A value that rounds to zero loses its minus sign.
    EXPECT_EQ(GainReductionView::readoutText(-0.04f), "0.0 dB");
    EXPECT_EQ(GainReductionView::readoutText(0.0f), "0.0 dB");
    EXPECT_EQ(GainReductionView::readoutText(-3.27f), "-3.3 dB");
    EXPECT_EQ(GainReductionView::readoutText(-12.0f), "-12.0 dB");

    auto view = make();
    source[1] = -3.27f;
    const auto withMax = qo::test::render(*view);
    view->mouseDown(qo::test::mouseAt(*view, {100, 100}));
    EXPECT_FLOAT_EQ(source[1].load(), 0.0f);
    EXPECT_NE(qo::test::countVisiblePixels(withMax), 0);
}

TEST_F(GainReductionViewTest, DeepReductionPinsCurveAndBarToThePlotBottom)
{
    auto view = make();
    source[0] = -40.0f;
    for (int i = 0; i < 10; ++i)
    {
        // A tick takes the value, so it is stored again each time; otherwise the release would
        // give back 40 x 0.033 = 1.32 dB per tick.
        source[0] = -40.0f;
        tick(*view);
    }
    const auto image = qo::test::render(*view);
    const auto plot = layout.toBase(view->getWindow().plot) - view->getPosition();
    const auto bar = layout.toBase(qo::gui::porzellan::readRect(
                         qo::gui::porzellan::readPath(view->getWindow().json, "bar"))) -
                     view->getPosition();
    // The bar is filled from the plot top down to its bottom; the curve's newest points lie on the bottom.
    const int bx = juce::roundToInt(bar.getCentreX());
    EXPECT_GT(image.getPixelAt(bx, juce::roundToInt(bar.getY() + 3)).getAlpha(), 200);
    EXPECT_GT(image.getPixelAt(bx, juce::roundToInt(bar.getBottom() - 3)).getAlpha(), 200);
    // Ten ticks are 330 ms, about 16 of the 200 points, so the deep part fills only the right end.
    EXPECT_GT(image.getPixelAt(juce::roundToInt(plot.getRight() - 2), juce::roundToInt(plot.getBottom()))
                  .getAlpha(),
              100);
    // The old (0 dB) part of the history is on the top edge: below it nothing is drawn.
    EXPECT_EQ(
        image.getPixelAt(juce::roundToInt(plot.getX() + 5), juce::roundToInt(plot.getCentreY())).getAlpha(),
        0);
}
