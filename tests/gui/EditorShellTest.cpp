/*
 * Exercises the editor shell end to end over a real processor: where its scale and language come
 * from at opening, how resizing, bypass, clicks and hovering change it, and what it writes back.
 * Two settings files carry state from one editor to the next, so the fixture deletes them around a
 * test, and a test writes them before it opens an editor. Closing an editor also writes the scale
 * file, which matters wherever a test opens more than one. Checks on delayed work, such as the
 * debounced save and the tooltip, pump the message loop first.
 */
#include "core/DiagLog.h"
#include "gui/EditorShell.h"
#include "helpers/GuiFixtures.h"
#include "helpers/Deadline.h"
#include "helpers/FamilyProcessor.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

using namespace qo::gui;
using qo::test::DesktopHost;

namespace
{

// Editors are locals of the test bodies while the processor is a member, so an editor is gone
// before the processor it refers to.
struct EditorShellTest : ::testing::Test
{
    void SetUp() override { removeSettings(); }
    // Editors closed during the test have written the scale file again; without this removal their
    // scale would reach whatever opens next.
    void TearDown() override { removeSettings(); }

    void removeSettings()
    {
        EditorShell::scaleFile(processor).deleteFile();
        EditorShell::languageFile(processor).deleteFile();
    }

    // Builds a new editor at the base size of 560 x 480. Settings are taken up during
    // construction, so files and project scale must be in place before the call.
    std::unique_ptr<EditorShell> open()
    {
        return std::make_unique<EditorShell>(processor, makeLimiterTheme(), 560, 480);
    }

    // A failed ASSERT leaves only this function, not the calling test, which then goes on and
    // fails at its own expectations.
    static void write(const juce::File& file, const juce::String& text)
    {
        ASSERT_TRUE(file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE(file.replaceWithText(text));
    }

    // Takes the normalised value, 1 for bypassed and 0 for active, and returns once the change has
    // had time to reach the editor.
    void setBypass(float value)
    {
        auto& p = processor.getStateManager().getParameter("bypass");
        p.setValueNotifyingHost(value);
        qo::test::pumpMessages(20); // the attachment delivers changes asynchronously off the message thread
    }

    // A face that fills with black and remembers the bounds it was given, so a test can check both
    // the area and what was drawn over it.
    struct TestFace : EditorShell::Face
    {
        void paint(juce::Graphics& g, juce::Rectangle<int> bounds) override
        {
            painted = bounds;
            g.fillAll(juce::Colours::black);
        }
        juce::Rectangle<int> painted;
    };

    qo::test::FamilyProcessor processor;
};

} // namespace

// Unclamped, 0.74 would give a width of 414 and 2.01 one of 1125; the expected 420 and 1120 are
// scales 0.75 and 2. The value 0.7 is not clamped but dropped, so the project's 1.25 stays.
TEST_F(EditorShellTest, ScaleFileValuesNearTheLimitsAreClampedAndOthersLeaveTheProjectScale)
{
    struct Case
    {
        const char* text;
        int width, height;
    };
    // The project's scale is 1.25 (700 x 600); only file values in 0.74 ... 2.01 replace it.
    const Case cases[] = {{"0.74", 420, 360}, {"2.01", 1120, 960}, {"1.5000\n", 840, 720}, {"0.7", 700, 600},
                          {"3", 700, 600},    {"abc", 700, 600},   {"", 700, 600}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        processor.getStateManager().setEditorScale(1.25f);
        write(EditorShell::scaleFile(processor), c.text);
        auto editor = open();
        EXPECT_EQ(editor->getWidth(), c.width);
        EXPECT_EQ(editor->getHeight(), c.height);
        // The scale in use goes back into the project state after clamping: file text 0.74 leaves
        // 420 / 560 = 0.75 there.
        EXPECT_FLOAT_EQ(processor.getStateManager().getEditorScale(), static_cast<float>(c.width) / 560.0f);
    }
}

// Whatever the user's folder holds under the settings files' names, the editor opens at once, at
// the project's scale and in English: a FIFO would block the host's message thread in open(), a
// link to a device or a huge file would be read without end.
TEST_F(EditorShellTest, SettingsFilesThatAreNoSmallRegularFilesCountAsMissing)
{
    namespace fs = std::filesystem;
    struct Case
    {
        const char* kind;
        std::function<void(const fs::path&)> make;
    };
    const Case cases[]{
        {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
        {"link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
        {"huge file",
         [](const fs::path& p)
         {
             // The file starts with a valid language code, so the English expected below shows
             // that it was refused for its size and not for its text.
             std::ofstream(p) << "de";
             fs::resize_file(p, 500'000'000); // sparse: no disk taken
         }},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        for (const auto& file : {EditorShell::scaleFile(processor), EditorShell::languageFile(processor)})
        {
            // The two files lie in different folders, and neither mkfifo nor a symlink creates
            // missing parents.
            fs::create_directories(file.getParentDirectory().getFullPathName().toStdString());
            c.make(file.getFullPathName().toStdString());
        }
        processor.getStateManager().setEditorScale(1.25f);
        {
            // The editor is declared after the deadline and so is destroyed before it: closing
            // over the odd file has to finish in time as well as opening.
            const qo::test::Deadline deadline(std::chrono::seconds(20),
                                              std::string("opening the editor over a ") + c.kind);
            auto editor = open();
            EXPECT_EQ(editor->getWidth(), 700);
            EXPECT_EQ(editor->getLanguage(), i18n::Lang::english);
        }
        // The next case creates its entries under the same names, which fails if anything is left
        // there. remove_all also takes folders, and removes a link without following it.
        for (const auto& file : {EditorShell::scaleFile(processor), EditorShell::languageFile(processor)})
        {
            std::error_code error;
            fs::remove_all(file.getFullPathName().toStdString(), error);
        }
    }
}

TEST_F(EditorShellTest, ProjectScaleIsClampedWhenThereIsNoFile)
{
    processor.getStateManager().setEditorScale(3.0f);
    EXPECT_EQ(open()->getWidth(), 1120);
    // The temporary editor above wrote its clamped scale on closing. That file would win over the
    // project's 0.1 and the width would stay 1120.
    EditorShell::scaleFile(processor).deleteFile();
    processor.getStateManager().setEditorScale(0.1f);
    EXPECT_EQ(open()->getWidth(), 420);
}

TEST_F(EditorShellTest, WindowSizeChoiceScalesContentAndIsSavedAfterTheDebounce)
{
    auto editor = open();
    const auto file = EditorShell::scaleFile(processor);
    // With the file gone, the text read at the end can only have been written after the choice of
    // 1.5.
    file.deleteFile();

    editor->getHeader().onScaleChosen(1.5f);
    EXPECT_EQ(editor->getWidth(), 840);
    EXPECT_EQ(editor->getHeight(), 720);
    EXPECT_FLOAT_EQ(processor.getStateManager().getEditorScale(), 1.5f);
    const auto t = editor->getContent().getTransform();
    EXPECT_FLOAT_EQ(t.mat00, 1.5f);
    EXPECT_FLOAT_EQ(t.mat11, 1.5f);
    // The content keeps its base size and is enlarged by the transform alone, whereas the corner
    // is placed in editor pixels: 840 - 16 - 2 = 822 and 720 - 16 - 2 = 702.
    EXPECT_EQ(editor->getContent().getBounds(), juce::Rectangle<int>(0, 0, 560, 480));
    EXPECT_EQ(editor->getCorner().getBounds(), juce::Rectangle<int>(822, 702, 16, 16));

    // The editor is still open here, so the file comes from the delayed save and not from closing.
    qo::test::pumpMessages(900);
    EXPECT_EQ(file.loadFileAsString(), "1.5000");
}

TEST_F(EditorShellTest, ConstrainerKeepsTheRatioAndTheLimits)
{
    auto editor = open();
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE(constrainer, nullptr);
    EXPECT_EQ(constrainer->getMinimumWidth(), 420);
    EXPECT_EQ(constrainer->getMaximumWidth(), 1120);
    EXPECT_EQ(constrainer->getMinimumHeight(), 360);
    EXPECT_EQ(constrainer->getMaximumHeight(), 960);
    EXPECT_DOUBLE_EQ(constrainer->getFixedAspectRatio(), 560.0 / 480.0);

    struct Case
    {
        int w, h, expectW, expectH;
    };
    // In the last case the width leads: 700 x 480 is too flat for the ratio, so the height becomes
    // 700 * 480 / 560 = 600.
    const Case cases[] = {{3000, 3000, 1120, 960}, {100, 100, 420, 360}, {700, 480, 700, 600}};
    for (const auto& c : cases)
    {
        // The flags stand for top, left, bottom and right, so this is a drag of the bottom right
        // corner.
        constrainer->setBoundsForComponent(editor.get(), {0, 0, c.w, c.h}, false, false, true, true);
        EXPECT_EQ(editor->getWidth(), c.expectW) << c.w << " x " << c.h;
        EXPECT_EQ(editor->getHeight(), c.expectH) << c.w << " x " << c.h;
    }
}

TEST_F(EditorShellTest, ClosingWritesTheCurrentScale)
{
    processor.getStateManager().setEditorScale(1.25f);
    // Opened and closed without pumping messages, so no timer can have done the write.
    open().reset();
    EXPECT_EQ(EditorShell::scaleFile(processor).loadFileAsString(), "1.2500");
    EXPECT_EQ(EditorShell::scaleFile(processor).getFullPathName(),
              juce::SystemStats::getEnvironmentVariable("XDG_CONFIG_HOME", "?") +
                  "/Qo Audio/QoLimiter/ui-scale.txt");
}

TEST_F(EditorShellTest, LanguageFileSelectsTheLanguageByItsFirstLetters)
{
    struct Case
    {
        juce::String text;
        i18n::Lang expected;
    };
    // Case and surrounding blanks do not matter. The third text has a u with two dots after its t,
    // so it does not begin with "tr" and falls back to English. Its literal is split because the
    // final e would otherwise be read as another hex digit of the escape before it.
    const Case cases[] = {{" DE \n", i18n::Lang::deutsch},
                          {"tr", i18n::Lang::tuerkce},
                          {juce::String(juce::CharPointer_UTF8("t\xc3\xbcrk\xc3\xa7"
                                                               "e")),
                           i18n::Lang::english},
                          {"fr", i18n::Lang::english}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        write(EditorShell::languageFile(processor), c.text);
        auto editor = open();
        EXPECT_EQ(editor->getLanguage(), c.expected);
        EXPECT_EQ(editor->getHeader().getLanguage(), c.expected);
    }
    EditorShell::languageFile(processor).deleteFile();
    EXPECT_EQ(open()->getLanguage(), i18n::Lang::english);
}

TEST_F(EditorShellTest, ChosenLanguageIsWrittenToTheSharedFile)
{
    auto editor = open();
    editor->getHeader().onLanguageChosen(i18n::Lang::tuerkce);
    const auto file = EditorShell::languageFile(processor);
    // The language file lies one folder above the scale file, outside the plug-in's own folder.
    EXPECT_EQ(file.getFullPathName(),
              juce::SystemStats::getEnvironmentVariable("XDG_CONFIG_HOME", "?") + "/Qo Audio/language.txt");
    EXPECT_EQ(file.loadFileAsString(), "tr");
    EXPECT_EQ(editor->getHeader().getLanguage(), i18n::Lang::tuerkce);
    // Setting the language directly, without the header's callback, must write the file too.
    editor->setLanguage(i18n::Lang::english);
    EXPECT_EQ(file.loadFileAsString(), "en");
}

TEST_F(EditorShellTest, ScrimFollowsBypassAndStaysUnderThePresetPanel)
{
    auto editor = open();
    const auto& scrim = editor->getScrim();
    EXPECT_FALSE(scrim.isVisible());
    EXPECT_EQ(scrim.getBounds(), editor->getBody().getBounds());

    setBypass(1.0f);
    EXPECT_TRUE(scrim.isVisible());

    // With a face set, the scrim grows from the body to the whole content and moves above the
    // footer, directly beneath the preset panel.
    TestFace face;
    editor->setFace(&face);
    auto& content = editor->getContent();
    EXPECT_EQ(scrim.getBounds(), juce::Rectangle<int>(0, 0, 560, 480));
    EXPECT_EQ(content.getIndexOfChildComponent(&scrim) + 1,
              content.getIndexOfChildComponent(&editor->getPresetPanel()));
    EXPECT_GT(content.getIndexOfChildComponent(&scrim),
              content.getIndexOfChildComponent(&editor->getFooter()));
    EXPECT_LT(content.getIndexOfChildComponent(&scrim),
              content.getIndexOfChildComponent(&editor->getTooltipLayer()));

    EditorShell::Skin skin;
    skin.face = &face;
    // The alpha 0x4C is 76 of 255, about 30 percent, so over black the scrim shows as roughly (18,
    // 32, 28): dark, but distinct from the bare face.
    skin.scrimColour = juce::Colour(0x4C3E6B5Eu);
    editor->applySkin(std::move(skin));
    editor->getHeader().onPresetNameClicked();
    const auto image = qo::test::render(*editor);
    EXPECT_EQ(face.painted, juce::Rectangle<int>(0, 0, 560, 480));
    // The header area is covered by the scrim over the black face; the preset panel is drawn over it.
    EXPECT_NE(image.getPixelAt(5, 5), juce::Colour(juce::Colours::black));
    // The point lies inside the panel, and the exact theme colour shows that no scrim tints it.
    EXPECT_EQ(image.getPixelAt(280, 150), makeLimiterTheme().panel);

    setBypass(0.0f);
    EXPECT_FALSE(scrim.isVisible());
    // The face is declared after the editor and so is destroyed first; it is detached while it
    // still exists.
    editor->setFace(nullptr);
    EXPECT_EQ(scrim.getBounds(), editor->getBody().getBounds());
    EXPECT_EQ(content.getIndexOfChildComponent(&scrim) + 1,
              content.getIndexOfChildComponent(&editor->getFooter()));
}

TEST_F(EditorShellTest, ClickOnTheBodyClosesThePresetPanelButAClickOnTheHeaderDoesNot)
{
    auto editor = open();
    DesktopHost host(*editor);
    auto& panel = editor->getPresetPanel();

    host.click({280.0f, 28.0f}); // the preset name
    ASSERT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.getBounds(), juce::Rectangle<int>(135, 62, 290, 260));

    host.settle();
    host.click({520.0f, 28.0f}); // elsewhere on the header
    EXPECT_TRUE(panel.isVisible());

    host.settle();
    host.click({195.0f, 297.0f}); // the panel's name field
    EXPECT_TRUE(panel.isVisible());

    host.settle();
    host.click({40.0f, 400.0f}); // the body
    EXPECT_FALSE(panel.isVisible());

    // The panel is closed at this point, so the first click on the name opens it and the second
    // must close it.
    host.settle();
    host.click({280.0f, 28.0f});
    host.settle();
    host.click({280.0f, 28.0f});
    EXPECT_FALSE(panel.isVisible());
}

TEST_F(EditorShellTest, TooltipAppearsOverADescendantCarryingAKey)
{
    auto editor = open();
    DesktopHost host(*editor);
    auto& toggle = editor->getFooter().getBypassToggle();
    // The pointer is moved in editor coordinates, so the toggle's centre is converted from its
    // own.
    const auto centre = editor->getLocalPoint(&toggle, toggle.getLocalBounds().getCentre()).toFloat();

    host.move(centre);
    qo::test::pumpMessages(500);
    auto& layer = editor->getTooltipLayer();
    EXPECT_TRUE(layer.isVisible());
    EXPECT_EQ(layer.getTarget(), &toggle);
    EXPECT_EQ(layer.getShownText(), "bypass: plugin klanglos durchschleifen");

    host.move({40.0f, 300.0f});
    qo::test::pumpMessages(300);
    EXPECT_FALSE(layer.isVisible());
}

TEST_F(EditorShellTest, ReportsOpenAndCloseAndPinsTheTypefaces)
{
    auto& log = qo::core::DiagLog::instance();
    // The log is a shared instance, so the test compares with the count it finds instead of
    // expecting zero.
    const int before = log.getEditorCount();
    // Cleared first, so that a non-null pointer below must come from opening this editor; it has
    // to remain set after the editor closes.
    processor.editorKeepAlive.reset();
    {
        auto editor = open();
        EXPECT_EQ(log.getEditorCount(), before + 1);
        EXPECT_NE(processor.editorKeepAlive, nullptr);
        EXPECT_EQ(&editor->getLookAndFeel(), &editor->getHeader().getLookAndFeel());
        EXPECT_TRUE(static_cast<bool>(editor->getContent().getProperties()["qoRoot"]));

        const auto beat = log.getLastUiBeat();
        qo::test::pumpMessages(700);
        EXPECT_GT(log.getLastUiBeat(), beat);
    }
    EXPECT_EQ(log.getEditorCount(), before);
    EXPECT_NE(processor.editorKeepAlive, nullptr);
}

TEST_F(EditorShellTest, PlainShellRendersScaled)
{
    auto shell = std::make_unique<EditorShell>(processor, makeLimiterTheme(), 560, 480);
    const auto image = qo::test::render(*shell);
    EXPECT_EQ(image.getPixelAt(300, 300), makeLimiterTheme().surface);
    qo::test::savePng(
        image, juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("qo-editor-shell.png"));

    // Calling the header's callback opens the panel without a desktop window or mouse events.
    shell->getHeader().onPresetNameClicked();
    // 700 / 560 gives a scale of 1.25, so the pixel checked at (175, 250) is (140, 200) in content
    // units, 5 to the right of the panel's left edge at 135.
    shell->setSize(700, 600);
    const auto open = qo::test::render(*shell);
    EXPECT_EQ(open.getPixelAt(175, 250), makeLimiterTheme().panel); // the panel's left margin, scaled
    qo::test::savePng(
        open,
        juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("qo-editor-shell-panel.png"));
}
