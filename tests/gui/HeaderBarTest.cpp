/*
 * Drives the header bar through its public buttons, callbacks and settings menu, and compares what
 * it shows with the state of a real processor. Changes go in through the state manager, the preset
 * manager or a click; the header picks them up from change messages or its periodic refresh, so a
 * test pumps the message loop before it reads a button. The menu is examined as data, without
 * opening it, except in the last test. The preset folder on disk is the one state here that
 * outlives a test, so the test that writes to it clears it before and after.
 */
#include "gui/HeaderBar.h"
#include "gui/InvisibleButtonLookAndFeel.h"
#include "helpers/GuiFixtures.h"
#include "helpers/FamilyProcessor.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qo::gui;

namespace
{

// Filled by position in linesOf. With five bools in a row, a changed order of fields or
// initialisers still compiles and mixes up their meanings.
struct MenuLine
{
    juce::String text;
    bool header, separator, enabled, ticked, hasIcon;
};

// Copies the fields out of each item, so the lines stay usable after the menu is gone. The
// iterator is left at its default of not entering submenus, so an item moved into a submenu would
// no longer be found.
std::vector<MenuLine> linesOf(const juce::PopupMenu& menu)
{
    std::vector<MenuLine> lines;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        lines.push_back({item.text, item.isSectionHeader, item.isSeparator, item.isEnabled, item.isTicked,
                         item.image != nullptr});
    }
    return lines;
}

// Returns the first line with exactly this text, or null. The pointer goes into the caller's
// vector and is dead once that vector is; callers assert it is not null before reading it wherever
// a missing line would be a likely failure.
const MenuLine* find(const std::vector<MenuLine>& lines, const juce::String& text)
{
    for (const auto& l : lines)
        if (l.text == text)
            return &l;
    return nullptr;
}

// juce::String's constructor from a plain char pointer expects ASCII, so texts with escaped bytes
// go through the UTF-8 pointer type.
juce::String utf8(const char* text)
{
    return juce::String(juce::CharPointer_UTF8(text));
}

struct HeaderBarTest : ::testing::Test
{
    HeaderBarTest() { header.setBounds(0, 0, 560, 56); }

    // Sets a parameter as one undo step of its own and returns once the value tree has caught up,
    // or after at most 100 rounds of 20 ms. It reports nothing if the tree never follows; the
    // expectations after the call have to catch that.
    void move(const char* id, float normalised)
    {
        auto& p = processor.getStateManager().getParameter(id);
        // Without a new transaction the change could join the previous undo step, and one undo
        // would take back both.
        processor.getStateManager().beginNewTransaction();
        p.setValueNotifyingHost(normalised);
        // The value tree, and with it the undo history, follows on the tree state's timer.
        auto& tree = processor.getStateManager().getApvts();
        // The tree holds the value in the parameter's own units while getValue is normalised to
        // 0..1, so the latter is converted before comparing.
        for (int i = 0; i < 100 && !juce::approximatelyEqual(
                                       static_cast<float>(tree.state.getChildWithProperty("id", id)["value"]),
                                       p.convertFrom0to1(p.getValue()));
             ++i)
            qo::test::pumpMessages(20);
    }

    juce::String name() const { return header.getButton(HeaderBar::Control::preset).getButtonText(); }

    // Declared before the header, which is built from it and so must be destroyed first.
    qo::test::FamilyProcessor processor;
    HeaderBar header{processor, makeLimiterTheme()};
};

} // namespace

TEST_F(HeaderBarTest, NameShowsDefaultThenThePresetInLowerCaseAndAStarWhileChanged)
{
    EXPECT_EQ(name(), "default");

    ASSERT_TRUE(processor.getPresetManager().loadPreset("Master - Loud"));
    qo::test::pumpMessages(20); // the preset manager's change message
    EXPECT_EQ(name(), "master - loud");

    auto& ceiling = processor.getStateManager().getParameter("ceiling");
    // Normalised, as move expects it; both moves below are measured from this value.
    const float loaded = ceiling.getValue();
    move("ceiling", loaded - 0.1f);
    qo::test::pumpMessages(20); // the undo history's change message
    EXPECT_EQ(name(), "master - loud *");

    // Back to almost, not exactly, the loaded value: 0.00005 of the range off still counts as
    // unchanged and takes the star away, so the comparison must allow for rounding.
    move("ceiling", loaded + 0.00005f);
    qo::test::pumpMessages(700); // the periodic refresh
    EXPECT_EQ(name(), "master - loud");

    // Presets neither save nor load bypass: switching it, as the power button or the host does,
    // is no edit of the preset.
    processor.getBypassParameter()->setValueNotifyingHost(1.0f);
    processor.getPresetManager().sendSynchronousChangeMessage(); // so the header looks again
    EXPECT_EQ(name(), "master - loud");
    processor.getBypassParameter()->setValueNotifyingHost(0.0f);
    processor.getPresetManager().sendSynchronousChangeMessage();
    EXPECT_EQ(name(), "master - loud");
}

// The arrows go past a preset that does not load, and a name its file cannot hold shows as given.
TEST_F(HeaderBarTest, ArrowsSkipPresetsThatDoNotLoad)
{
    auto& presets = processor.getPresetManager();
    // Leftover user presets would put further stops between the ones the arrows are expected to
    // reach.
    presets.getPresetFolder().deleteRecursively();
    ASSERT_TRUE(presets.savePreset("Mix #1"));
    // An unclosed tag, so the file is listed as a preset but cannot be parsed.
    ASSERT_TRUE(presets.getPresetFolder().getChildFile("Broken.qopreset").replaceWithText("<PARAMS"));
    ASSERT_TRUE(presets.loadPreset("Master - Loud"));

    qo::test::DesktopHost host(header);
    const auto click = [&](HeaderBar::Control control)
    {
        // Each click starts from a settled host, and the name is read only after the messages it
        // caused have run.
        host.settle();
        host.click(header.getButton(control).getBounds().getCentre().toFloat());
        qo::test::pumpMessages(20);
        return name();
    };
    // Broken sorts between the factory presets and Mix #1, so this step passes over it. The next
    // one runs off the end of the list and wraps to the first preset; the two prev clicks retrace
    // the same way, again past Broken.
    EXPECT_EQ(click(HeaderBar::Control::next), "mix #1");
    EXPECT_EQ(click(HeaderBar::Control::next), "default");
    EXPECT_EQ(click(HeaderBar::Control::prev), "mix #1");
    EXPECT_EQ(click(HeaderBar::Control::prev), "master - loud");
    presets.getPresetFolder().deleteRecursively();
}

TEST_F(HeaderBarTest, SlotsAndUndoRedoFollowTheStateManager)
{
    // A fresh state starts on slot A with an empty history, hence both history buttons disabled.
    EXPECT_TRUE(header.getButton(HeaderBar::Control::slotA).getToggleState());
    EXPECT_FALSE(header.getButton(HeaderBar::Control::slotB).getToggleState());
    EXPECT_FALSE(header.getButton(HeaderBar::Control::undo).isEnabled());
    EXPECT_FALSE(header.getButton(HeaderBar::Control::redo).isEnabled());

    move("release", 0.8f);
    qo::test::pumpMessages(20); // the undo history's change message
    EXPECT_TRUE(header.getButton(HeaderBar::Control::undo).isEnabled());
    EXPECT_FALSE(header.getButton(HeaderBar::Control::redo).isEnabled());

    // triggerClick only posts a message, so the click takes effect during the pumping that
    // follows, not on this line.
    header.getButton(HeaderBar::Control::undo).triggerClick();
    qo::test::pumpMessages(20);
    EXPECT_TRUE(header.getButton(HeaderBar::Control::redo).isEnabled());
    header.getButton(HeaderBar::Control::redo).triggerClick();
    qo::test::pumpMessages(20);
    // Undo followed by redo must land on the value set above, which shows that both went through
    // the parameter and not only through the button states.
    EXPECT_FLOAT_EQ(processor.getStateManager().getParameter("release").getValue(), 0.8f);

    header.getButton(HeaderBar::Control::slotB).triggerClick();
    qo::test::pumpMessages(20);
    EXPECT_EQ(processor.getStateManager().getCurrentSlot(), 1);
    EXPECT_TRUE(header.getButton(HeaderBar::Control::slotB).getToggleState());
    EXPECT_FALSE(header.getButton(HeaderBar::Control::slotA).getToggleState());
    header.getButton(HeaderBar::Control::slotB).triggerClick(); // already current: stays on B
    qo::test::pumpMessages(20);
    EXPECT_EQ(processor.getStateManager().getCurrentSlot(), 1);
}

TEST_F(HeaderBarTest, SettingsMenuListsIdentityLanguagesSizesLatencyAndLinks)
{
    juce::Array<int> chosenLanguages;
    std::vector<float> chosenScales;
    // Setting this callback is also what makes the language section appear in the menu.
    header.onLanguageChosen = [&](i18n::Lang l) { chosenLanguages.add(static_cast<int>(l)); };
    header.onScaleChosen = [&](float f) { chosenScales.push_back(f); };
    header.setLanguage(i18n::Lang::deutsch);
    // Not exactly 1, to test the tolerance of the size ticks: 0.97 is 0.03 away from 100 % and
    // still ticks it, while 0.95, set further down, no longer does.
    processor.getStateManager().setEditorScale(0.97f);

    auto lines = linesOf(header.buildSettingsMenu());
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines[0].header);
    EXPECT_EQ(lines[0].text, utf8("qolimiter  \xc2\xb7  v" QO_VERSION "  \xc2\xb7  undefined"));

    // Texts, not pointers into them: a temporary's characters are gone by the time the loop runs.
    for (const juce::String& section : {utf8("sprache"),
                                        utf8("fenstergr\xc3\xb6\xc3\x9f"
                                             "e"),
                                        utf8("info")})
    {
        const auto* l = find(lines, section);
        ASSERT_NE(l, nullptr) << section;
        EXPECT_TRUE(l->header);
    }
    // The Turkish literal is split before its last letter because a hex escape takes every hex
    // digit that follows, and e is one.
    for (const auto& [text, ticked] : std::vector<std::pair<juce::String, bool>>{{"english", false},
                                                                                 {"deutsch", true},
                                                                                 {utf8("t\xc3\xbcrk\xc3\xa7"
                                                                                       "e"),
                                                                                  false}})
    {
        const auto* l = find(lines, text);
        ASSERT_NE(l, nullptr) << text;
        EXPECT_EQ(l->ticked, ticked) << text;
    }
    EXPECT_TRUE(find(lines, "100 %")->ticked);
    EXPECT_FALSE(find(lines, "125 %")->ticked);

    // The processor has not been prepared yet, so the line gives samples without milliseconds. It
    // is information only, hence disabled.
    const auto* latency = find(lines, "latenz: 0 samples");
    ASSERT_NE(latency, nullptr);
    EXPECT_FALSE(latency->enabled);

    const auto* web = find(lines, "https://qosound.example.com");
    ASSERT_NE(web, nullptr);
    EXPECT_TRUE(web->hasIcon);
    const auto* mail = find(lines, "support: support@qosound.example.com");
    ASSERT_NE(mail, nullptr);
    EXPECT_TRUE(mail->hasIcon);

    processor.getStateManager().setEditorScale(0.95f);
    // The menu is built anew for each call and so reads the current scale. The pointer from find
    // leads into a temporary vector, which lives until the end of this expression and no longer.
    EXPECT_FALSE(find(linesOf(header.buildSettingsMenu()), "100 %")->ticked);

    // Choosing items runs their actions.
    auto menu = header.buildSettingsMenu();
    // Calls the actions directly, so no menu has to open. The menu is kept in a variable because
    // the iterator refers to its items.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (it.getItem().text == "125 %" || it.getItem().text == "english")
            it.getItem().action();
    ASSERT_EQ(chosenScales.size(), 1u);
    EXPECT_FLOAT_EQ(chosenScales[0], 1.25f);
    // Languages are recorded as their enum number, and english is 0.
    EXPECT_EQ(chosenLanguages, juce::Array<int>{0});
}

TEST_F(HeaderBarTest, MenuLeavesOutLanguagesWithoutACallbackAndShowsMillisecondsOncePrepared)
{
    // prepareToPlay alone does not set the rate that the processor's getSampleRate reports, so
    // both calls are needed.
    processor.setRateAndBufferSizeDetails(48000.0, 512);
    processor.prepareToPlay(48000.0, 512);
    const int latency = processor.getLatencySamples();
    const auto lines = linesOf(header.buildSettingsMenu());
    EXPECT_EQ(find(lines, "language"), nullptr);
    EXPECT_EQ(find(lines, "english"), nullptr);
    // Two decimals: a latency of 48 samples would read "latency: 48 samples  (1.00 ms)".
    const auto expected = "latency: " + juce::String(latency) + " samples  (" +
                          juce::String(latency * 1000.0 / 48000.0, 2) + " ms)";
    EXPECT_NE(find(lines, expected), nullptr) << expected;
    processor.releaseResources();
}

TEST_F(HeaderBarTest, SkinModeMakesTheButtonsInvisibleHitAreas)
{
    std::array<juce::Rectangle<int>, 9> rects;
    // Steps of 50 with a width of 40 leave gaps of 10, so no two areas overlap and a pixel at a
    // centre belongs to one button. The last area ends at x = 450, inside the header's 560.
    for (int i = 0; i < 9; ++i)
        rects[static_cast<size_t>(i)] = {10 + i * 50, 10, 40, 30};
    header.useSkin({.prev = rects[0],
                    .next = rects[1],
                    .preset = rects[2],
                    .slotA = rects[3],
                    .slotB = rects[4],
                    .undo = rects[5],
                    .redo = rects[6],
                    .help = rects[7],
                    .settings = rects[8]},
                   std::make_unique<InvisibleButtonLookAndFeel>(makeLimiterTheme()));
    EXPECT_EQ(header.getButton(HeaderBar::Control::settings).getBounds(), rects[8]);
    EXPECT_EQ(header.getButton(HeaderBar::Control::preset).getBounds(), rects[2]);

    // Keeps the text it was given and fills its bounds with a colour easy to recognise, so the
    // test can tell both that it was called and where it drew.
    struct Skin : HeaderBar::PresetSkin
    {
        bool drawPresetText(juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& text,
                            bool) override
        {
            drawn = text;
            g.setColour(juce::Colours::red);
            g.fillRect(bounds);
            return true;
        }
        juce::String drawn;
    } skin;
    header.setPresetSkin(&skin);

    // Rendering is what calls the skin, so its text can be checked only after this.
    const auto image = qo::test::render(header);
    EXPECT_EQ(skin.drawn, "default");
    EXPECT_EQ(image.getPixelAt(rects[2].getCentreX(), rects[2].getCentreY()),
              juce::Colour(juce::Colours::red));
    // Everything else is left to the face behind the header.
    for (size_t i : {0u, 1u, 3u, 4u, 5u, 6u, 7u, 8u})
        EXPECT_EQ(image.getPixelAt(rects[i].getCentreX(), rects[i].getCentreY()).getAlpha(), 0) << i;

    bool clicked = false;
    header.onPresetNameClicked = [&] { clicked = true; };
    header.getButton(HeaderBar::Control::preset).triggerClick();
    qo::test::pumpMessages(20);
    EXPECT_TRUE(clicked);
    // The skin is a local and the header a fixture member that outlives it, so the pointer is
    // cleared before the skin goes out of scope.
    header.setPresetSkin(nullptr);
}

TEST_F(HeaderBarTest, SettingsButtonOpensTheMenuOnScreen)
{
    qo::test::DesktopHost host(header);
    const auto at = header.getButton(HeaderBar::Control::settings).getBounds().getCentre().toFloat();
    host.click(at);
    qo::test::pumpMessages(100);
    // True only if a menu was open, which makes this the check as well as the clean-up.
    EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());
    // Lets the dismissed menu finish closing before the host and the header are destroyed.
    qo::test::pumpMessages(50);
}
