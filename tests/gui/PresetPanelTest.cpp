/*
 * Works the preset panel as a user would, typing names, pressing Save and Delete and clicking
 * rows, then compares its list and message with the preset manager and the files on disk. The
 * preset folder is shared state, so the fixture empties it around each test. Button clicks arrive
 * as messages and need pumping before their result is read. User presets follow the factory ones
 * in the list, so the first user row has the index factory.size(), on which many of the
 * expectations rest. The table test on kinds of file relies on POSIX calls and is left out on
 * Windows.
 */
#include "gui/PresetPanel.h"
#include "helpers/GuiFixtures.h"
#include "helpers/FamilyProcessor.h"
#include "helpers/PresetFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <optional>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

using namespace qo::gui;

namespace
{

struct PresetPanelTest : ::testing::Test
{
    // The members exist before this body runs, so the panel was built while the folder may still
    // have held old files. Tests that read the entries therefore refresh or save first.
    PresetPanelTest()
    {
        presets().getPresetFolder().deleteRecursively();
        panel.setBounds(0, 0, 290, 260);
        panel.setVisible(true);
    }
    // Runs while the processor is still alive, which presets() needs.
    ~PresetPanelTest() override { presets().getPresetFolder().deleteRecursively(); }

    qo::core::PresetManager& presets() { return processor.getPresetManager(); }

    // The panel is given this processor's preset manager, so the processor is declared first and
    // destroyed last.
    qo::test::FamilyProcessor processor;
    PresetPanel panel{processor.getPresetManager(), makeLimiterTheme()};
};

} // namespace

TEST_F(PresetPanelTest, LayoutAtTheShellsSize)
{
    // The margins are 10 on each side: 290 - 20 = 270 wide, and 192 = 8 * 24 so that no row is cut
    // off.
    EXPECT_EQ(panel.getListBox().getBounds(), juce::Rectangle<int>(10, 10, 270, 192)); // eight whole rows
    // The lower row fills the same 270 with gaps of 6: 138 + 6 + 60 + 6 + 60. It ends at 250, one
    // margin above the panel's bottom, and leaves 18 pixels under the list.
    EXPECT_EQ(panel.getNameEditor().getBounds(), juce::Rectangle<int>(10, 220, 138, 30));
    EXPECT_EQ(panel.getSaveButton().getBounds(), juce::Rectangle<int>(154, 220, 60, 30));
    EXPECT_EQ(panel.getDeleteButton().getBounds(), juce::Rectangle<int>(220, 220, 60, 30));

    // Only 10 pixels of width remain between the margins, far less than the two 60-pixel buttons
    // want, and no height at all.
    panel.setBounds(0, 0, 30, 20); // smaller than its margins: nothing negative
    for (auto* c : panel.getChildren())
        EXPECT_TRUE(c->getWidth() >= 0 && c->getHeight() >= 0);
}

TEST_F(PresetPanelTest, SavesTrimmedNamesAfterTheFactoryPresetsAndDeletesOnlyUserPresets)
{
    const auto factory = presets().getFactoryPresetNames();
    panel.getNameEditor().setText("  My Mix  ");
    panel.getSaveButton().triggerClick();
    qo::test::pumpMessages(20);
    ASSERT_EQ(panel.getEntries().size(), factory.size() + 1);
    EXPECT_EQ(panel.getEntries()[factory.size()], "My Mix");
    for (int i = 0; i < factory.size(); ++i)
        EXPECT_EQ(panel.getEntries()[i], factory[i]);
    EXPECT_TRUE(presets().getUserPresetFile("My Mix").existsAsFile());

    // Trimmed, this is an empty name, and an empty name saves nothing.
    panel.getNameEditor().setText("   ");
    panel.getSaveButton().triggerClick();
    qo::test::pumpMessages(20);
    EXPECT_EQ(panel.getEntries().size(), factory.size() + 1);

    // Row 0 is a factory preset, so Delete must leave the list as it is.
    panel.getListBox().selectRow(0);
    panel.getDeleteButton().triggerClick();
    qo::test::pumpMessages(20);
    EXPECT_EQ(panel.getEntries().size(), factory.size() + 1);

    // The first row after the factory presets, here My Mix.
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
    // Fills the list from the preset manager, so that the row index below matches what the host
    // will show.
    panel.refresh();
    const int row = panel.getEntries().indexOf("Master - Loud");
    // An index of -1 would put the click above the list. The click does not allow for scrolling
    // either, so the row has to be one of the eight visible.
    ASSERT_GE(row, 0);

    // Row 2, for example, is clicked at y = 10 + 48 + 12 = 70, the middle of its 24 pixels.
    qo::test::DesktopHost host(panel);
    // The list starts at (10, 10) with rows 24 high.
    host.click({100.0f, 10.0f + 24.0f * static_cast<float>(row) + 12.0f});
    EXPECT_EQ(presets().getCurrentPresetName(), "Master - Loud");
    EXPECT_TRUE(closed);
}

TEST_F(PresetPanelTest, FactoryRowsCarryTheTag)
{
    panel.refresh();
    // Cleared to transparent, so that any pixel with alpha above 0 later counts as ink.
    juce::Image factoryRow(juce::Image::ARGB, 270, 24, true);
    juce::Image userRow(juce::Image::ARGB, 270, 24, true);
    {
        juce::Graphics g(factoryRow);
        // Painted as not selected, since a selection background would count as ink too. The block
        // ends the Graphics before the pixels are read.
        panel.paintListBoxItem(0, g, 270, 24, false);
    }
    // The name must be short: text reaching x = 200 would be counted as if it were a tag.
    presets().savePreset("Mine");
    panel.refresh();
    {
        juce::Graphics g(userRow);
        panel.paintListBoxItem(panel.getEntries().indexOf("Mine"), g, 270, 24, false);
    }
    // The tag sits at the right end of factory rows only.
    auto inkRight = [](const juce::Image& img)
    {
        // Counts the non-transparent pixels in the columns from 200 to the right edge.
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
    // Leaves the text in the editor untouched after the click, so that callers can check what the
    // panel did with it.
    auto save = [this](const juce::String& typed)
    {
        panel.getNameEditor().setText(typed);
        panel.getSaveButton().triggerClick();
        qo::test::pumpMessages(20);
    };

    save("..");
    EXPECT_EQ(panel.getMessage(), "Name unusable as a file name");
    EXPECT_EQ(panel.getNameEditor().getText(), "..");

    // The preset folder cannot be made: a file stands in its place.
    const auto folder = presets().getPresetFolder();
    // The fixture removes the preset folder and its parent may never have existed, yet the file
    // needs a directory to stand in.
    ASSERT_TRUE(folder.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE(folder.replaceWithText("not a folder"));
    // Set before saving, so that the failure is reported in this language.
    panel.setLanguage(i18n::Lang::deutsch);
    save("My Mix");
    EXPECT_EQ(panel.getMessage(), "Preset nicht gespeichert");
    EXPECT_EQ(panel.getNameEditor().getText(), "My Mix");
    // With the file out of the way the preset folder can be created, and the same name now saves.
    ASSERT_TRUE(folder.deleteFile());

    save("My Mix");
    EXPECT_EQ(panel.getMessage(), "");
    EXPECT_TRUE(presets().getUserPresetFile("My Mix").existsAsFile());

    // Makes Delete fail while the preset stays listed and on disk.
    ASSERT_TRUE(presets().getUserPresetFile("My Mix").setReadOnly(true));
    panel.setLanguage(i18n::Lang::tuerkce);
    panel.getListBox().selectRow(panel.getEntries().indexOf("My Mix"));
    panel.getDeleteButton().triggerClick();
    qo::test::pumpMessages(20);
    EXPECT_EQ(panel.getMessage(), juce::String(juce::CharPointer_UTF8("\xc3\x96n ayar silinmedi")));
    EXPECT_TRUE(presets().getUserPresetFile("My Mix").existsAsFile());
    // Undone before the fixture's destructor clears the folder.
    ASSERT_TRUE(presets().getUserPresetFile("My Mix").setReadOnly(false));

    // Reopening the panel starts without the old message.
    panel.setVisible(false);
    panel.setVisible(true);
    EXPECT_EQ(panel.getMessage(), "");
}

#if !defined(_WIN32)
namespace
{

// Leaves the panel in the given language, so a caller that goes on to check messages must set its
// own again.
juce::Image paintRow(PresetPanel& panel, int row, i18n::Lang language)
{
    panel.setLanguage(language);
    juce::Image image(juce::Image::ARGB, 270, 24, true);
    juce::Graphics g(image);
    panel.paintListBoxItem(row, g, 270, 24, false);
    return image;
}

// Loops over the size of the first image, so both must be equally large, as the rows from paintRow
// are.
bool samePixels(const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

} // namespace

// Each row puts one kind of file into the preset folder, then uses the panel with the mouse as a
// user does: what the list shows (a preset that does not load carries the translated "damaged"
// tag), what a click on it and Delete do, and what the panel says.
TEST_F(PresetPanelTest, EveryKindOfFileShowsAndBehavesAsListed)
{
    const std::string good = "<PARAMS><PARAM id=\"release\" value=\"500\"/></PARAMS>";
    const auto folder = presets().getPresetFolder();
    // 120 characters of two bytes each and the nine of ".qopreset" make 249 bytes, just within the
    // usual limit of 255 for a file name.
    const auto longName = juce::String::repeatedString(juce::String(juce::CharPointer_UTF8("\xc5\x9f")), 120);
    // Returns the work instead of doing it: the file is written when the row's make is called,
    // after the folder has been cleared. The inner lambda copies the name and bytes, because these
    // parameters are gone by then.
    const auto file = [&](const std::string& name, const std::string& bytes)
    { return [=] { return qo::test::writeRawFile(folder, name, bytes); }; };

    // One kind of file and what is expected of it. A false loads means the damaged tag, a click
    // that changes nothing and an error message; a false deletes means the entry survives Delete.
    struct Row
    {
        const char* what;
        std::function<bool()> make;
        juce::String listed; // empty: not in the list
        bool loads;
        bool deletes;
        bool needsUnprivileged = false;
    };
    // The damaged file stops after 20 characters, inside the id attribute. The binary one passes
    // its length, since its leading zero byte would otherwise end the string. The huge one is a
    // valid preset followed by 1 << 20 spaces, so it is refused although its content would load.
    // Default.qopreset is listed with its extension, which keeps it apart from the factory preset
    // Default.
    const std::vector<Row> rows = {
        {"damaged", file("Broken.qopreset", good.substr(0, 20)), "Broken", false, true},
        {"binary", file("Binary.qopreset", std::string("\0\1\2\xff", 4)), "Binary", false, true},
        {"empty", file("Empty.qopreset", ""), "Empty", false, true},
        {"huge", file("Huge.qopreset", good + std::string(1 << 20, ' ')), "Huge", false, true},
        {"FIFO",
         [&]
         {
             // mkfifo does not create directories, so the folder is made first. Opening a FIFO for
             // reading normally waits for a writer, so code that tried to read this entry could
             // hang the test.
             return folder.createDirectory().wasOk() &&
                    ::mkfifo(folder.getChildFile("Pipe.qopreset").getFullPathName().toRawUTF8(), 0644) == 0;
         },
         {},
         false,
         false},
        {"device link",
         [&]
         {
             // The link has the right extension but leads to a device, not a regular file, and so
             // must stay out of the list.
             return folder.createDirectory().wasOk() &&
                    ::symlink("/dev/null",
                              folder.getChildFile("Null.qopreset").getFullPathName().toRawUTF8()) == 0;
         },
         {},
         false,
         false},
        {"mode 000",
         [&]
         {
             // The mode is taken away only after the content is written. Root may read the file
             // regardless of its mode, hence the last flag of this row.
             return file("Locked.qopreset", good)() &&
                    ::chmod(folder.getChildFile("Locked.qopreset").getFullPathName().toRawUTF8(), 0) == 0;
         },
         "Locked", false, false, true},
        {"upper-case extension", file("Loud.QOPRESET", good), {}, false, false},
        {"factory name", file("Default.qopreset", good), "Default.qopreset", true, true},
        {"long UTF-8 name", file((longName + ".qopreset").toStdString(), good), longName, true, true},
        {"dots only", file("....qopreset", good), "...", true, true},
        {"newline", file("Two\nLines.qopreset", good), {}, false, false},
        {"invalid UTF-8", file("Bad\xff.qopreset", good), {}, false, false},
    };

    const auto factory = presets().getFactoryPresetNames();
    bool closed = false;
    panel.onClose = [&] { closed = true; };
    qo::test::DesktopHost host(panel);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Removes the parent too, so nothing from the previous row remains, and each make has to
        // create the folder again.
        presets().getPresetFolder().getParentDirectory().deleteRecursively();
        ASSERT_TRUE(row.make());
        // Declared inside the loop, so it ends with its row, also on continue. It is filled only
        // for rows that need it, and after make has run.
        std::optional<qo::test::UnprivilegedScope> unprivileged;
        if (row.needsUnprivileged && !qo::test::modesBind(unprivileged.emplace()))
        {
            std::cout << "note: \"" << row.what
                      << "\" needs an unprivileged user, and root could not become one; skipped\n";
            continue;
        }
        // A known starting point: if the click below fails to load, this name must still be the
        // current one.
        ASSERT_TRUE(presets().loadPreset("Master - Loud"));
        panel.setLanguage(i18n::Lang::english);
        panel.refresh();

        auto expected = factory;
        if (row.listed.isNotEmpty())
            expected.add(row.listed);
        // Fatal on purpose, because the steps below address the row by its index.
        ASSERT_EQ(panel.getEntries(), expected);
        if (row.listed.isEmpty())
            continue;

        // The tag is the one thing on a row that the language changes.
        const int index = factory.size();
        // Rows that load look the same in both languages, while a damaged one shows its translated
        // tag. The two calls may run in either order, which leaves the panel in one of two
        // languages; it is therefore set again before the click.
        EXPECT_EQ(samePixels(paintRow(panel, index, i18n::Lang::english),
                             paintRow(panel, index, i18n::Lang::tuerkce)),
                  row.loads);

        // onClose only ever sets this to true, so it is reset for each row.
        closed = false;
        host.settle();
        panel.setLanguage(i18n::Lang::deutsch);
        host.click({100.0f, 10.0f + 24.0f * static_cast<float>(index) + 12.0f});
        EXPECT_EQ(closed, row.loads);
        EXPECT_EQ(presets().getCurrentPresetName(), row.loads ? row.listed : juce::String("Master - Loud"));
        EXPECT_EQ(panel.getMessage(), row.loads ? juce::String() : juce::String("Preset nicht geladen"));

        // The delete message is expected in English, unlike the load message before it, so the
        // language changes between the two steps.
        panel.setLanguage(i18n::Lang::english);
        panel.getListBox().selectRow(index);
        panel.getDeleteButton().triggerClick();
        qo::test::pumpMessages(20);
        EXPECT_EQ(panel.getEntries().contains(row.listed), !row.deletes);
        EXPECT_EQ(panel.getMessage(), row.deletes ? juce::String() : juce::String("Preset not deleted"));
    }
}
#endif

// A name that cannot be saved is refused with its reason, in the user's language, before any
// file is written; the typed name stays for the user to change.
TEST_F(PresetPanelTest, RefusedNamesSayWhy)
{
    using i18n::Lang;
    const auto sh = juce::String(juce::CharPointer_UTF8("\xc5\x9f"));
    // The # cannot be part of the file name and is dropped, so typing Mix 1 below leads to the
    // same file and is refused as taken.
    ASSERT_TRUE(presets().savePreset("Mix #1"));
    // Each row is a typed name, the panel's language and the message expected; an empty message
    // marks a name that does save. The factory name in lower case shows that case makes no
    // difference. The two long names lie on either side of the limit: with two bytes per character
    // and nine for the extension, 113 characters give 235 bytes and are refused, 112 give 233 and
    // pass.
    const struct
    {
        juce::String typed;
        Lang language;
        const char* said;
    } rows[] = {
        {"Default", Lang::english, "Factory preset name: choose another"},
        {"master - loud", Lang::deutsch, "Werkspreset-Name, bitte einen anderen"},
        {"Mix 1", Lang::english, "Name taken: choose another"},
#if !defined(_WIN32) // Windows counts UTF-16 units: this fits there
        {juce::String::repeatedString(sh, 113), Lang::deutsch, "Name zu lang f\xc3\xbcr eine Datei"},
#endif
        {"...", Lang::tuerkce, "Ad dosya ad\xc4\xb1 olamaz"},
        {juce::String::repeatedString(sh, 112), Lang::english, ""},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.typed.toStdString());
        // Taken before each attempt, since the rows share one folder and a refusal must leave its
        // list unchanged.
        const auto before = presets().getUserPresetNames();
        panel.setLanguage(row.language);
        panel.getNameEditor().setText(row.typed);
        panel.getSaveButton().triggerClick();
        qo::test::pumpMessages(20);
        EXPECT_EQ(panel.getMessage(), juce::String(juce::CharPointer_UTF8(row.said)));
        // Holds for the name that saves as well as for the refused ones.
        EXPECT_EQ(panel.getNameEditor().getText(), row.typed);
        if (*row.said != 0)
        {
            EXPECT_EQ(presets().getUserPresetNames(), before);
        }
        else
            EXPECT_TRUE(panel.getEntries().contains(row.typed));
    }
}
