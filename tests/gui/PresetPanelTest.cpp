/*
 * Works the preset panel through its own list, name field and buttons, then checks both the
 * panel's entries and the files in the user's preset folder. The fixture owns a processor whose
 * preset manager the panel shares with the tests, so a preset saved behind the panel's back is
 * seen after refresh(). Factory presets come first in the entries and user presets after them,
 * which is why the tests count from the size of the factory list. Button presses are followed by a
 * short run of the message loop before anything is checked.
 */
#include "gui/PresetPanel.h"
#include "helpers/GuiFixtures.h"
#include "helpers/FamilyProcessor.h"

#include <gtest/gtest.h>

using namespace qo::gui;

namespace
{

struct PresetPanelTest : ::testing::Test
{
    PresetPanelTest()
    {
        // The folder is emptied before the test as well as after it, because presets left by a run
        // that was cut short would change the entry counts.
        presets().getPresetFolder().deleteRecursively();
        panel.setBounds(0, 0, 290, 260);
        panel.setVisible(true);
    }
    ~PresetPanelTest() override { presets().getPresetFolder().deleteRecursively(); }

    qo::core::PresetManager& presets() { return processor.getPresetManager(); }

    qo::test::FamilyProcessor processor;
    // Declared after the processor because it is built from the processor's preset manager;
    // members are destroyed in reverse order, so the panel goes first.
    PresetPanel panel{processor.getPresetManager(), makeLimiterTheme()};
};

} // namespace

TEST_F(PresetPanelTest, LayoutAtTheShellsSize)
{
    // The width is 290 less a margin of 10 on both sides, and the height is 8 rows of 24.
    EXPECT_EQ(panel.getListBox().getBounds(), juce::Rectangle<int>(10, 10, 270, 192)); // eight whole rows
    EXPECT_EQ(panel.getNameEditor().getBounds(), juce::Rectangle<int>(10, 220, 138, 30));
    // The lower row has gaps of 6: the field ends at 10 + 138 = 148, Save runs from 154 to 214 and
    // Delete from 220 to 280, which leaves the right margin of 10.
    EXPECT_EQ(panel.getSaveButton().getBounds(), juce::Rectangle<int>(154, 220, 60, 30));
    EXPECT_EQ(panel.getDeleteButton().getBounds(), juce::Rectangle<int>(220, 220, 60, 30));

    panel.setBounds(0, 0, 30, 20); // smaller than its margins: nothing negative
    for (auto* c : panel.getChildren())
        EXPECT_TRUE(c->getWidth() >= 0 && c->getHeight() >= 0);
}

TEST_F(PresetPanelTest, SavesTrimmedNamesAfterTheFactoryPresetsAndDeletesOnlyUserPresets)
{
    const auto factory = presets().getFactoryPresetNames();
    panel.getNameEditor().setText("  My Mix  ");
    panel.getSaveButton().triggerClick();
    // triggerClick() posts the click instead of running it at once, so the messages have to be
    // pumped before the result can be seen.
    qo::test::pumpMessages(20);
    ASSERT_EQ(panel.getEntries().size(), factory.size() + 1);
    EXPECT_EQ(panel.getEntries()[factory.size()], "My Mix");
    for (int i = 0; i < factory.size(); ++i)
        EXPECT_EQ(panel.getEntries()[i], factory[i]);
    EXPECT_TRUE(presets().getUserPresetFile("My Mix").existsAsFile());

    // Blanks alone trim to nothing, so no entry may be added.
    panel.getNameEditor().setText("   ");
    panel.getSaveButton().triggerClick();
    qo::test::pumpMessages(20);
    EXPECT_EQ(panel.getEntries().size(), factory.size() + 1);

    // Row 0 is a factory preset, and pressing Delete on it must leave the list as it was.
    panel.getListBox().selectRow(0);
    panel.getDeleteButton().triggerClick();
    qo::test::pumpMessages(20);
    EXPECT_EQ(panel.getEntries().size(), factory.size() + 1);

    // Rows count from 0, so this index is the first row after the factory presets, here "My Mix".
    panel.getListBox().selectRow(factory.size());
    panel.getDeleteButton().triggerClick();
    qo::test::pumpMessages(20);
    EXPECT_EQ(panel.getEntries(), factory);
    EXPECT_FALSE(presets().getUserPresetFile("My Mix").existsAsFile());
}

TEST_F(PresetPanelTest, ClickOnARowLoadsThePresetAndClosesThePanel)
{
    bool closed = false;
    panel.onClose = [&] { closed = true; };
    panel.refresh();
    // Looked up by name so that the test does not depend on the factory order; indexOf gives -1
    // for a missing name, which the assertion stops.
    const int row = panel.getEntries().indexOf("Master - Loud");
    ASSERT_GE(row, 0);

    // The click lands in the middle of the row: row 2, for example, is hit at y = 10 + 48 + 12 =
    // 70.
    qo::test::DesktopHost host(panel);
    // The list starts at (10, 10) with rows 24 high.
    host.click({100.0f, 10.0f + 24.0f * static_cast<float>(row) + 12.0f});
    EXPECT_EQ(presets().getCurrentPresetName(), "Master - Loud");
    EXPECT_TRUE(closed);
}

TEST_F(PresetPanelTest, FactoryRowsCarryTheTag)
{
    panel.refresh();
    // Both images start out fully transparent, so any alpha above 0 was put there by
    // paintListBoxItem.
    juce::Image factoryRow(juce::Image::ARGB, 270, 24, true);
    juce::Image userRow(juce::Image::ARGB, 270, 24, true);
    {
        juce::Graphics g(factoryRow);
        panel.paintListBoxItem(0, g, 270, 24, false);
    }
    presets().savePreset("Mine");
    panel.refresh();
    {
        juce::Graphics g(userRow);
        panel.paintListBoxItem(panel.getEntries().indexOf("Mine"), g, 270, 24, false);
    }
    // The tag sits at the right end of factory rows only.
    auto inkRight = [](const juce::Image& img)
    {
        // Counts the drawn pixels from x = 200 to the right edge, an area the short name "Mine"
        // does not reach.
        int n = 0;
        for (int y = 0; y < img.getHeight(); ++y)
            for (int x = 200; x < img.getWidth(); ++x)
                n += img.getPixelAt(x, y).getAlpha() > 0 ? 1 : 0;
        return n;
    };
    EXPECT_GT(inkRight(factoryRow), 0);
    EXPECT_EQ(inkRight(userRow), 0);
}

// A save or delete that fails says so in the user's language, above the name field, and leaves
// the typed name in place; the next one that works clears the message.
TEST_F(PresetPanelTest, FailuresAreSaidAndKeepTheTypedName)
{
    auto save = [this](const juce::String& typed)
    {
        panel.getNameEditor().setText(typed);
        panel.getSaveButton().triggerClick();
        qo::test::pumpMessages(20);
    };

    save("..");
    EXPECT_EQ(panel.getMessage(), "Preset not saved");
    EXPECT_EQ(panel.getNameEditor().getText(), "..");

    // The preset folder cannot be made: a file stands in its place.
    const auto folder = presets().getPresetFolder();
    // The file can be written at the folder's path because the fixture has removed the folder, but
    // the parent must exist first.
    ASSERT_TRUE(folder.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE(folder.replaceWithText("not a folder"));
    panel.setLanguage(i18n::Lang::deutsch);
    save("My Mix");
    EXPECT_EQ(panel.getMessage(), "Preset nicht gespeichert");
    EXPECT_EQ(panel.getNameEditor().getText(), "My Mix");
    // With the blocking file gone, the same name can be saved, which also has to clear the
    // message.
    ASSERT_TRUE(folder.deleteFile());

    save("My Mix");
    EXPECT_EQ(panel.getMessage(), "");
    EXPECT_TRUE(presets().getUserPresetFile("My Mix").existsAsFile());

    ASSERT_TRUE(presets().getUserPresetFile("My Mix").setReadOnly(true));
    panel.setLanguage(i18n::Lang::tuerkce);
    panel.getListBox().selectRow(panel.getEntries().indexOf("My Mix"));
    panel.getDeleteButton().triggerClick();
    qo::test::pumpMessages(20);
    // The text holds a character outside ASCII, so it goes through CharPointer_UTF8 and not the
    // plain char constructor.
    EXPECT_EQ(panel.getMessage(), juce::String(juce::CharPointer_UTF8("\xc3\x96n ayar silinmedi")));
    EXPECT_TRUE(presets().getUserPresetFile("My Mix").existsAsFile());
    // Write access is given back before the fixture's destructor clears the folder.
    ASSERT_TRUE(presets().getUserPresetFile("My Mix").setReadOnly(false));

    // Reopening the panel starts without the old message.
    panel.setVisible(false);
    panel.setVisible(true);
    EXPECT_EQ(panel.getMessage(), "");
}
