#include "HostedPlugin.h"
#include "ScreenGrab.h"

#include <gtest/gtest.h>

using namespace qo::tests::host;

namespace
{
void pump(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

// A design rectangle of the panel (701 x 601 design pixels) in an editor of the given size.
juce::Rectangle<int> onEditor(juce::Rectangle<float> design, juce::Component& editor)
{
    const float sx = (float)editor.getWidth() / 701.0f, sy = (float)editor.getHeight() / 601.0f;
    return juce::Rectangle<float>(design.getX() * sx, design.getY() * sy, design.getWidth() * sx,
                                  design.getHeight() * sy)
        .getSmallestIntegerContainer();
}

// The panel as each format's host shows it: the LV2 editor is the plug-in's X11 UI inside the
// host's window, its parameters reach it as port events and leave it through the host's write
// function.
struct HostedPanel : ::testing::TestWithParam<Format>
{
    HostedPlugin plugin{GetParam()};
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    void SetUp() override
    {
        juce::String error;
        instance = plugin.createInstance(error);
        ASSERT_NE(instance, nullptr) << error;
        instance->prepareToPlay(48000.0, 512);
        editor.reset(instance->createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        editor->setTopLeftPosition(0, 0);
        editor->addToDesktop(0);
        ASSERT_NE(editor->getPeer(), nullptr) << "no display: run the host tests under xvfb-run";
        editor->setVisible(true);
        settle();
    }

    void TearDown() override
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
        editor.reset();
        pump(50);
        if (instance != nullptr)
            instance->releaseResources();
    }

    // Host blocks and message loop turns, as a running DAW gives them; long enough for the lamp
    // timer, the deferred sharp rescale and the parameter updates to arrive.
    void settle(int milliseconds = 700)
    {
        for (int t = 0; t < milliseconds; t += 20)
        {
            processSilence(*instance, 2, 512);
            pump(20);
        }
    }

    juce::AudioProcessorParameter& parameter(const char* name)
    {
        auto* p = findParameter(*instance, name);
        EXPECT_NE(p, nullptr) << name;
        return *p;
    }

    // The value as a number: an LV2 host's texts are plain numbers, a VST3 host's carry units.
    float value(const char* name) { return parameter(name).getCurrentValueAsText().getFloatValue(); }
};
} // namespace

TEST_P(HostedPanel, ShowsThePlateWithLampsAndKnobsAtEveryScale)
{
    const juce::Rectangle<float> truePeakLamp(300, 548, 100, 32), gainKnob(163, 359, 115, 115),
        ceilingKnob(293, 359, 115, 115), panelPatch(100, 300, 40, 30);

    for (const auto size : {juce::Point<int>(560, 480), juce::Point<int>(420, 360),
                            juce::Point<int>(840, 720), juce::Point<int>(1120, 960)})
    {
        editor->setSize(size.x, size.y);
        settle();
        ASSERT_EQ(editor->getWidth(), size.x);
        const auto before = grabWindow(*editor);
        ASSERT_EQ(before.getWidth(), size.x);

        // A pale mint panel.
        const auto panel = before.getPixelAt(onEditor(panelPatch, *editor).getCentreX(),
                                             onEditor(panelPatch, *editor).getCentreY());
        EXPECT_GT(panel.getGreen(), panel.getRed()) << size.x;
        EXPECT_GT(meanLuma(before, onEditor(panelPatch, *editor)), 150.0) << size.x;

        // True peak off: its lamp goes dark and nothing else on the panel changes.
        auto& truePeak = parameter("True Peak");
        truePeak.setValueNotifyingHost(0.0f);
        settle(300);
        const auto dark = grabWindow(*editor);
        EXPECT_LT(meanLuma(dark, onEditor(truePeakLamp, *editor)),
                  meanLuma(before, onEditor(truePeakLamp, *editor)) - 3.0)
            << size.x;
        EXPECT_EQ(meanLuma(dark, onEditor(panelPatch, *editor)),
                  meanLuma(before, onEditor(panelPatch, *editor)));

        // The gain knob turns when the host moves its parameter; the ceiling knob stays.
        auto& gain = parameter("Gain");
        gain.setValueNotifyingHost(0.75f);
        settle(300);
        const auto turned = grabWindow(*editor);
        EXPECT_NE(meanLuma(turned, onEditor(gainKnob, *editor)), meanLuma(dark, onEditor(gainKnob, *editor)));
        EXPECT_EQ(meanLuma(turned, onEditor(ceilingKnob, *editor)),
                  meanLuma(dark, onEditor(ceilingKnob, *editor)));

        truePeak.setValueNotifyingHost(1.0f);
        gain.setValueNotifyingHost(0.0f);
        settle(300);
    }
}

TEST_P(HostedPanel, HeaderButtonsWorkByMouse)
{
    const auto texts = [this]
    {
        juce::StringArray values;
        for (auto* p : instance->getParameters())
            values.add(p->getCurrentValueAsText());
        return values.joinIntoString("|");
    };
    const auto defaults = texts();
    const auto before = grabWindow(*editor);
    // The next-preset arrow of the header, clicked where the panel shows it.
    // From the opening state the first step lands on "Default"; the second on a mastering preset.
    for (int i = 0; i < 2; ++i)
    {
        clickOnScreen(*editor, onEditor({390, 17, 28, 28}, *editor).getCentre());
        settle(300);
    }
    const auto after = grabWindow(*editor);
    // The name on the preset display changed, and so did the sound.
    EXPECT_NE(meanLuma(after, onEditor({200, 20, 180, 24}, *editor)),
              meanLuma(before, onEditor({200, 20, 180, 24}, *editor)));
    EXPECT_NE(texts(), defaults);
    EXPECT_EQ(value("Gain"), 2.0f);

    // The help button lights its lamp.
    const juce::Rectangle<float> help(609, 18, 26, 26);
    clickOnScreen(*editor, onEditor(help, *editor).getCentre());
    settle(200);
    EXPECT_GT(meanLuma(grabWindow(*editor), onEditor(help, *editor)),
              meanLuma(after, onEditor(help, *editor)) + 3.0);

    // The settings button opens its menu over the panel below it (a menu that closes at once when
    // the plug-in's window is not the focused one would leave it as it was); a click beside closes it.
    const juce::Rectangle<float> settings(643, 18, 26, 26), belowSettings(646, 60, 50, 150);
    const auto withoutMenu = grabWindow(*editor);
    clickOnScreen(*editor, onEditor(settings, *editor).getCentre());
    settle(400);
    EXPECT_NE(meanLuma(grabWindow(*editor), onEditor(belowSettings, *editor)),
              meanLuma(withoutMenu, onEditor(belowSettings, *editor)));
    clickOnScreen(*editor, onEditor({100, 300, 40, 30}, *editor).getCentre());
    settle(300);
    EXPECT_EQ(meanLuma(grabWindow(*editor), onEditor(belowSettings, *editor)),
              meanLuma(withoutMenu, onEditor(belowSettings, *editor)));
}

TEST_P(HostedPanel, SavesAUserPresetAndLoadsItBackByMouse)
{
    // Typed into the embedded editor: JUCE's LV2 host moves the keyboard focus in and out of the
    // plug-in's window on its own, and the name field must keep it. The values were set by the
    // host, so the LV2's parameter tree must have followed its ports.
    const auto file = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
                          .getChildFile("Qo Audio/QoLimiter/Presets/hostsaved.qopreset");
    file.deleteFile();
    parameter("Gain").setValueNotifyingHost(0.5f);
    parameter("Release").setValueNotifyingHost(0.25f);
    settle(200);
    const auto savedRelease = parameter("Release").getCurrentValueAsText();
    ASSERT_EQ(value("Gain"), 12.0f);

    // The preset display opens the panel; its name field and "save" button sit at its bottom.
    clickOnScreen(*editor, onEditor({230, 20, 120, 24}, *editor).getCentre());
    settle(200);
    const float sx = (float)editor->getWidth() / 560.0f, sy = (float)editor->getHeight() / 480.0f;
    const auto at = [&](float x, float y)
    { return juce::Point<int>(juce::roundToInt(x * sx), juce::roundToInt(y * sy)); };
    clickOnScreen(*editor, at(214, 297)); // name field
    typeOnScreen("hostsaved");
    clickOnScreen(*editor, at(319, 297)); // save
    settle(300);
    ASSERT_TRUE(file.existsAsFile());
    const auto xml = juce::XmlDocument::parse(file);
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(file.loadFileAsString().contains("inGain"));

    // Away to the first factory preset and back: the saved one is the last in the list.
    clickOnScreen(*editor, onEditor({230, 20, 120, 24}, *editor).getCentre()); // close the panel
    settle(200);
    clickOnScreen(*editor, onEditor({390, 17, 28, 28}, *editor).getCentre()); // next wraps to "Default"
    settle(300);
    EXPECT_EQ(value("Gain"), 0.0f);
    clickOnScreen(*editor, onEditor({160, 17, 28, 28}, *editor).getCentre()); // previous: the saved preset
    settle(300);
    EXPECT_EQ(value("Gain"), 12.0f);
    EXPECT_EQ(parameter("Release").getCurrentValueAsText(), savedRelease);
}

// A factory preset a VST3 host loads from its .vstpreset file is named in the header just as when
// the panel loads it, and the header's arrows step on from it.
TEST_P(HostedPanel, APresetFileTheHostLoadsIsNamedInTheHeader)
{
    if (GetParam() != Format::vst3)
        GTEST_SKIP() << "an LV2 host hands its presets' names to the plug-in itself";
    const auto folder = vst3PresetFolder();
    if (!folder.isDirectory())
        GTEST_SKIP() << "this build writes no presets";
    const auto load = [&](const char* name)
    {
        juce::MemoryBlock data;
        ASSERT_TRUE(folder.getChildFile(juce::String(name) + ".vstpreset").loadFileAsData(data)) << name;
        ASSERT_TRUE(loadVst3PresetFile(*instance, data)) << name;
        settle(300);
    };
    const auto nameArea = onEditor({200, 20, 180, 24}, *editor);
    const auto shownName = [&] { return grabWindow(*editor).getClippedImage(nameArea).createCopy(); };
    const auto same = [](const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                    return false;
        return a.getBounds() == b.getBounds();
    };

    const auto opening = shownName();
    load("Master - Loud");
    ASSERT_EQ(value("Gain"), 8.0f);
    const auto fromFile = shownName();
    EXPECT_FALSE(same(fromFile, opening));

    // The next preset after it in the list, and back to it by the panel.
    clickOnScreen(*editor, onEditor({390, 17, 28, 28}, *editor).getCentre());
    settle(300);
    EXPECT_EQ(value("Gain"), 1.5f);
    EXPECT_EQ(parameter("Release").getCurrentValueAsText(), "300 ms");
    EXPECT_FALSE(same(shownName(), fromFile));
    clickOnScreen(*editor, onEditor({160, 17, 28, 28}, *editor).getCentre());
    settle(300);
    EXPECT_EQ(value("Gain"), 8.0f);
    EXPECT_TRUE(same(shownName(), fromFile));
}

// The editor's scale is part of the project: a host that saves and reopens it gets the editor
// back at the size the user left it, in either format (the LV2 carries it in its state block).
TEST_P(HostedPanel, ReopensAtTheScaleTheProjectSaved)
{
    editor->setSize(840, 720);
    settle(900); // past the editor's scale-saving debounce
    ASSERT_EQ(editor->getWidth(), 840);
    juce::MemoryBlock project;
    instance->getStateInformation(project);
    editor->removeFromDesktop();
    editor.reset();
    pump(100);
    // The editor also leaves its last scale in the user's settings, which would win over the
    // project's; only the project may carry it here.
    juce::File(juce::SystemStats::getEnvironmentVariable("XDG_CONFIG_HOME", {}))
        .getChildFile("Qo Audio/QoLimiter/ui-scale.txt")
        .deleteFile();

    juce::String error;
    auto reopened = plugin.createInstance(error);
    ASSERT_NE(reopened, nullptr) << error;
    reopened->setStateInformation(project.getData(), static_cast<int>(project.getSize()));
    reopened->prepareToPlay(48000.0, 512);
    std::unique_ptr<juce::AudioProcessorEditor> shown(reopened->createEditorIfNeeded());
    ASSERT_NE(shown, nullptr);
    shown->addToDesktop(0);
    shown->setVisible(true);
    for (int t = 0; t < 500; t += 20)
    {
        processSilence(*reopened, 2, 512);
        pump(20);
    }
    EXPECT_EQ(shown->getWidth(), 840);
    EXPECT_EQ(shown->getHeight(), 720);
    shown->removeFromDesktop();
    shown.reset();
    pump(50);
    reopened->releaseResources();
}

INSTANTIATE_TEST_SUITE_P(Formats, HostedPanel, ::testing::ValuesIn(hostedFormats()),
                         [](const auto& test) { return formatName(test.param).toStdString(); });
