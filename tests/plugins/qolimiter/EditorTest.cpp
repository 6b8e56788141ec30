/*
 * Checks a real editor built on a real processor: where its controls sit, which lamps are lit,
 * which plate picture is drawn, how often the plate repaints and which tooltip keys it carries.
 * Lamp states live in the plate's state boxes and are read from there. A test that changes a slot,
 * a parameter or help mode calls the front's timerCallback itself before it reads a lamp, so that
 * the boxes catch up with the processor without waiting for the real timer.
 */
#include "gui/I18n.h"
#include "gui/Toggle.h"
#include "gui/porzellan/GainReductionView.h"
#include "gui/porzellan/LevelMetersView.h"
#include "helpers/GuiFixtures.h"
#include "plugins/qolimiter/Editor.h"
#include "plugins/qolimiter/PanelAssets.h"
#include "plugins/qolimiter/Processor.h"

#include <gtest/gtest.h>

using qo::gui::HeaderBar;
using qo::plugins::qolimiter::Editor;

namespace
{
// The editor keeps working on the processor it is given, so the processor is declared first: it is
// built before the editor and destroyed after it.
struct EditorTest : ::testing::Test
{
    qo::plugins::qolimiter::Processor processor;
    std::unique_ptr<Editor> editor = std::make_unique<Editor>(processor);

    // Looks only at direct children of the body and returns the first of the type, or nullptr.
    // Controls in the header or footer are not found this way.
    template <typename T> T* find()
    {
        for (auto* c : editor->getBody().getChildren())
            if (auto* found = dynamic_cast<T*>(c))
                return found;
        return nullptr;
    }

    qo::gui::Knob* knob(const juce::String& id)
    {
        for (auto* c : editor->getBody().getChildren())
            if (auto* k = dynamic_cast<qo::gui::Knob*>(c); k != nullptr && k->getComponentID() == id)
                return k;
        return nullptr;
    }

    // The name must be one the plate has a state box for, since the result is dereferenced
    // unchecked.
    bool lit(const juce::String& name) { return editor->getFront().getPlate().findStateBox(name)->on; }
};
} // namespace

TEST_F(EditorTest, ControlsSitWhereThePanelPutsThem)
{
    // createEditor hands over a raw pointer that the caller owns, hence the unique_ptr. This
    // second editor is gone again before the fixture's own is measured.
    std::unique_ptr<juce::AudioProcessorEditor> created(processor.createEditor());
    EXPECT_NE(dynamic_cast<Editor*>(created.get()), nullptr);
    created.reset();
    // Bounds are relative to the parent: a knob at y 230 in the body lies at 286 in the component
    // that holds the body.
    EXPECT_EQ(editor->getBody().getPosition(), juce::Point<int>(0, 56));
    EXPECT_EQ(editor->getFooter().getPosition(), juce::Point<int>(0, 436));

    auto& h = editor->getHeader();
    using R = juce::Rectangle<int>;
    EXPECT_EQ(h.getButton(HeaderBar::Control::prev).getBounds(), R(127, 13, 24, 23));
    EXPECT_EQ(h.getButton(HeaderBar::Control::next).getBounds(), R(311, 13, 23, 23));
    EXPECT_EQ(h.getButton(HeaderBar::Control::preset).getBounds(), R(151, 12, 160, 25));
    EXPECT_EQ(h.getButton(HeaderBar::Control::slotA).getBounds(), R(350, 15, 20, 20));
    EXPECT_EQ(h.getButton(HeaderBar::Control::slotB).getBounds(), R(373, 15, 20, 20));
    EXPECT_EQ(h.getButton(HeaderBar::Control::undo).getBounds(), R(410, 15, 20, 20));
    EXPECT_EQ(h.getButton(HeaderBar::Control::redo).getBounds(), R(432, 15, 21, 20));
    EXPECT_EQ(h.getButton(HeaderBar::Control::help).getBounds(), R(486, 14, 22, 22));
    EXPECT_EQ(h.getButton(HeaderBar::Control::settings).getBounds(), R(513, 14, 22, 22));

    struct KnobCase
    {
        const char* id;
        R bounds;
    };
    // The three knobs share one size and stand 104 apart (130, 234, 338). The value chip starts at
    // 89 while the slider ends at 92, so the two overlap by 3 pixels.
    for (const auto& c : {KnobCase{"inGain", R(130, 230, 92, 108)}, KnobCase{"ceiling", R(234, 230, 92, 108)},
                          KnobCase{"release", R(338, 230, 92, 108)}})
    {
        auto* k = knob(c.id);
        ASSERT_NE(k, nullptr) << c.id;
        EXPECT_EQ(k->getBounds(), c.bounds) << c.id;
        EXPECT_EQ(k->getSlider().getBounds(), R(0, 0, 92, 92)) << c.id;
        ASSERT_NE(k->getValueChip(), nullptr);
        EXPECT_EQ(k->getValueChip()->getBounds(), R(0, 89, 92, 19)) << c.id;
        EXPECT_NEAR(k->getSlider().hitRadius, 45.53f, 0.01f);
    }

    auto* gr = find<qo::gui::porzellan::GainReductionView>();
    auto* meters = find<qo::gui::porzellan::LevelMetersView>();
    ASSERT_NE(gr, nullptr);
    ASSERT_NE(meters, nullptr);
    EXPECT_EQ(gr->getBounds(), R(19, 0, 442, 173));
    EXPECT_EQ(meters->getBounds(), R(471, 0, 70, 173));
    EXPECT_EQ(meters->getZones().size(), 2u);
    EXPECT_TRUE(gr->getProperties()["qoTooltip"].toString().startsWith("Pegelreduktion"));

    EXPECT_EQ(editor->getFooter().getBypassToggle().getBounds(), R(21, 2, 25, 25));
    juce::Button* truePeak = nullptr;
    // There is no break, so the last Toggle among the footer's children is kept; the bounds below
    // confirm it is the expected one.
    for (auto* c : editor->getFooter().getChildren())
        if (auto* b = dynamic_cast<qo::gui::Toggle*>(c))
            truePeak = b;
    ASSERT_NE(truePeak, nullptr);
    EXPECT_EQ(truePeak->getBounds(), R(243, 4, 74, 21));
    EXPECT_TRUE(editor->getFront().getLayout().missing.isEmpty())
        << editor->getFront().getLayout().missing.joinIntoString(", ");
}

TEST_F(EditorTest, LampsFollowTheState)
{
    auto& front = editor->getFront();
    auto& state = processor.getStateManager();
    // The power lamp is the inverse of bypass: lit at the start, dark once the bypass parameter is
    // 1.
    EXPECT_TRUE(lit("a"));
    EXPECT_FALSE(lit("b"));
    EXPECT_TRUE(lit("power"));
    EXPECT_TRUE(lit("truePeak"));
    EXPECT_FALSE(lit("undo"));

    state.toggleSlot();
    front.timerCallback();
    EXPECT_FALSE(lit("a"));
    EXPECT_TRUE(lit("b"));

    processor.getBypassParameter()->setValueNotifyingHost(1.0f);
    auto* truePeak = state.getApvts().getParameter("truePeak");
    // A new transaction keeps the true-peak change as an undo step of its own.
    state.beginNewTransaction();
    truePeak->setValueNotifyingHost(0.0f);
    // The parameter tree records the change for undo on its own timer.
    for (int i = 0; i < 100 && !state.getUndoManager().canUndo(); ++i)
        qo::test::pumpMessages(20);
    front.timerCallback();
    EXPECT_FALSE(lit("power"));
    EXPECT_FALSE(lit("truePeak"));
    EXPECT_TRUE(lit("undo")); // the true-peak change can be undone

    // Exactly 0.5 counts as off.
    state.getApvts().getRawParameterValue("truePeak")->store(0.5f);
    // The store writes the raw atomic and notifies no parameter listener, so the lamp can only
    // follow because timerCallback reads the value. 0.51 below then proves the lamp switches on
    // just past the half.
    front.timerCallback();
    EXPECT_FALSE(lit("truePeak"));
    state.getApvts().getRawParameterValue("truePeak")->store(0.51f);
    front.timerCallback();
    EXPECT_TRUE(lit("truePeak"));

    editor->getTooltipLayer().toggleHelpMode();
    front.timerCallback();
    EXPECT_TRUE(lit("help"));
}

TEST_F(EditorTest, MissingLayoutEntriesGiveInertControls)
{
    // A name the layout lacks still yields a valid control, but with zero width, and is noted in
    // the missing list with its kind in front.
    auto& k = editor->getFront().addKnob("inGain", "gain", "", "nowhere");
    EXPECT_EQ(k.getWidth(), 0);
    EXPECT_TRUE(editor->getFront().getLayout().missing.contains("knob nowhere"));
    auto& t = editor->getFront().addFooterToggle("noSuchSwitch", "");
    EXPECT_TRUE(editor->getFront().getLayout().missing.contains("footer item noSuchSwitch"));
    EXPECT_EQ(t.getWidth(), 0);
    // Neither control added above brings a lamp binding with it.
    EXPECT_EQ(editor->getFront().getBindings().size(), 7u); // a, b, undo, redo, help, power, truePeak
}

TEST_F(EditorTest, ReopeningReusesTheDecodedPlates)
{
    // getPixelData is compared by pointer, so equality means both loads share one image, not
    // merely the same pixels.
    const auto first = qo::plugins::qolimiter::loadPanelAssets();
    const auto second = qo::plugins::qolimiter::loadPanelAssets();
    ASSERT_TRUE(first.layout.design.x > 0);
    if (first.plate0.isValid())
    {
        EXPECT_EQ(first.plate0.getPixelData(), second.plate0.getPixelData());
    }
    // Reset first, because assigning directly would build the new editor while the old one still
    // exists.
    editor.reset();
    editor = std::make_unique<Editor>(processor);
    EXPECT_NE(qo::test::countVisiblePixels(qo::test::render(*editor)), 0);
}

// On a HiDPI screen the plate is drawn from the embedded large pictures, lamps included.
TEST_F(EditorTest, HiDpiPaintUsesTheLargePictures)
{
    const auto large = qo::plugins::qolimiter::loadPanelAssets().largePlates();
    ASSERT_EQ(large.unlit.getWidth(), 2804);
    ASSERT_EQ(large.lit.getHeight(), 2404);
    auto& plate = editor->getFront().getPlate();
    // Every call moves the clock on by 1000, so successive readings are far apart.
    plate.clock = [now = juce::uint32{0}]() mutable { return now += 1000; }; // no resize in progress
    editor->setSize(1120, 960);
    const auto small = editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    EXPECT_EQ(plate.getActivePair(), 0);
    // Same editor size, but scale 2 needs 1120 * 2 = 2240 pixels across, which selects pair 1,
    // whose composite is 2804 wide.
    const auto sharp = editor->createComponentSnapshot(editor->getLocalBounds(), true, 2.0f);
    EXPECT_EQ(sharp.getWidth(), 2240);
    EXPECT_EQ(plate.getActivePair(), 1);
    ASSERT_TRUE(plate.findStateBox("a") != nullptr);
    EXPECT_TRUE(plate.findStateBox("a")->shown);
    EXPECT_EQ(plate.getComposite().getWidth(), 2804);
}

TEST_F(EditorTest, OpenEditorPaintsNothingOnSilence)
{
    processor.prepareToPlay(48000.0, 512);
    qo::test::DesktopHost window(*editor);
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    // One 512-sample block at 48 kHz lasts about 10.7 ms, so a block per 10 ms of messages runs
    // close to real time.
    const auto runSilence = [&](int milliseconds)
    {
        for (int elapsed = 0; elapsed < milliseconds; elapsed += 10)
        {
            buffer.clear();
            processor.processBlock(buffer, midi);
            qo::test::pumpMessages(10);
        }
    };
    runSilence(300); // first paints and the lamps settle
    // The count must be above zero, or the equality below would also hold for a plate that was
    // never painted.
    const int settled = editor->getFront().getPlate().getPaintCount();
    EXPECT_GT(settled, 0);
    runSilence(1000);
    EXPECT_EQ(editor->getFront().getPlate().getPaintCount(), settled);
    processor.releaseResources();
}

// Tooltip keys are long texts that must match the translation table exactly: every key the real
// editor carries has its row, so no tooltip shows its key untranslated. The footer's bypass
// tooltip alone is shown as written in every language, by design.
TEST_F(EditorTest, EveryTooltipKeyIsInTheTranslationTable)
{
    const juce::String shownAsWritten = "bypass: plugin klanglos durchschleifen";
    int keys = 0;
    // A std::function, because the lambda has to call itself for the children.
    std::function<void(juce::Component&)> visit = [&](juce::Component& c)
    {
        if (const auto key = c.getProperties()["qoTooltip"].toString(); key.isNotEmpty())
        {
            ++keys;
            // The two flags must differ: an ordinary key gives true and false, the bypass text
            // false and true. A table row for the bypass text therefore fails too.
            EXPECT_NE(qo::gui::i18n::hasKey(key), key == shownAsWritten) << key;
        }
        for (auto* child : c.getChildren())
            visit(*child);
    };
    visit(*editor);
    // Guards against a walk that finds no tooltips and so checks nothing.
    EXPECT_GE(keys, 8); // the knobs, their readouts, the switches and the meters
}
