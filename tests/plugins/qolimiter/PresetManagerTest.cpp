/*
 * These tests drive the preset manager inside a real limiter processor, through its parameters,
 * its preset files on disk and the change messages it sends. The fixture builds a new processor
 * for each test, but the preset folder is shared by all of them, so it is wiped before and after a
 * test. Notifications arrive asynchronously, so a test first dispatches what is pending to get a
 * baseline count, then acts and compares. Several tests are tables of rows or cases run by one
 * loop, which clears the folder between entries where they could disturb each other. Cases built
 * on pipes, modes or file size limits are compiled only where the platform is not Windows.
 */
#include "core/ApplicationData.h"
#include "core/PresetManager.h"
#include "plugins/qolimiter/Processor.h"
#include "helpers/PresetFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace juce
{
// gtest finds PrintTo by argument-dependent lookup, so both overloads must live in namespace juce
// to be picked up. The quotes make empty names and trailing spaces visible in a failure message.
static void PrintTo(const String& text, std::ostream* os)
{
    *os << '"' << text << '"';
}
static void PrintTo(const StringArray& texts, std::ostream* os)
{
    *os << '[' << texts.joinIntoString("|") << ']';
}
} // namespace juce

using qo::core::PresetManager;
using qo::plugins::qolimiter::Processor;

namespace
{

// A ChangeBroadcaster merges changes sent before a dispatch into one callback, so the count is of
// delivered notifications, not of single changes.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// Every entry under the configuration folder with its bytes (regular files only; a pipe is
// never opened), the diagnostic logs left out.
std::map<std::string, std::string> filesOnDisk()
{
    namespace fs = std::filesystem;
    // The walk starts at the application's data folder, not at the preset folder, so a file
    // written one or more levels too high is noticed as well. The iterator throws if this folder
    // does not exist.
    const fs::path root{qo::core::applicationDataFolder().getFullPathName().toStdString()};
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
    {
        const auto path = fs::relative(entry.path(), root).string();
        // The match is on any part of the relative path, so a preset with "diag" in its name would
        // drop out of the comparison too. Keep those letters out of test file names.
        if (path.find("diag") != std::string::npos)
            continue;
        // Folders, pipes and the like still get an entry, so their appearing or vanishing counts
        // as a change. Opening a pipe for reading would block until someone writes to it.
        std::string content = "<not a file>";
        if (entry.is_regular_file())
        {
            // Binary mode keeps line ends as they are on disk; text mode would translate them on
            // Windows and hide a difference.
            std::ifstream in(entry.path(), std::ios::binary);
            content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        // The map orders entries by path, so two snapshots compare equal whatever order the
        // directory walk returned.
        files[path] = content;
    }
    return files;
}

class PresetManagerTest : public ::testing::Test
{
protected:
    // Members are built before this runs, so the manager already exists. Wiping first clears what
    // an aborted earlier run may have left.
    void SetUp() override
    {
        removePluginFolder();
        presets().addChangeListener(&changes);
    }

    void TearDown() override
    {
        // The listener has to go before the fixture is destroyed: members die in reverse order, so
        // the counter ends before the processor whose manager would still point to it.
        presets().removeChangeListener(&changes);
        removePluginFolder();
    }

    PresetManager& presets() { return processor.getPresetManager(); }
    juce::AudioProcessorValueTreeState& apvts() { return processor.getStateManager().getApvts(); }

    // Gives the value in the parameter's own units, not the 0 to 1 form. An unknown id yields a
    // null pointer here, so ids must be spelled exactly.
    float value(const char* id) { return apvts().getRawParameterValue(id)->load(); }

    // Takes v in the parameter's own units, such as -3 for the ceiling, and converts it, because
    // setValueNotifyingHost expects 0 to 1.
    void set(const char* id, float v)
    {
        auto* p = apvts().getParameter(id);
        p->setValueNotifyingHost(p->convertTo0to1(v));
    }

    // Windows refuses to delete read-only files, which some cases leave behind.
    void removePluginFolder()
    {
        // Goes one level above the preset folder, so files a test places beside that folder are
        // removed too. Both results are dropped because the folder may not exist yet.
        const auto folder = presets().getPresetFolder().getParentDirectory();
        (void)folder.setReadOnly(false, true);
        (void)folder.deleteRecursively();
    }

    // Delivers the waiting notifications at once, as no message loop runs here. The result is the
    // total since the fixture was built, so callers compare it with an earlier reading.
    int messages()
    {
        presets().dispatchPendingMessages();
        return changes.count;
    }

    // The name includes the extension, unlike the names passed to the manager.
    juce::File userFile(const juce::String& fileName)
    {
        return presets().getPresetFolder().getChildFile(fileName);
    }

    // A failed ASSERT leaves only this helper, not the calling test. Callers that cannot go on
    // without the file must look at HasFatalFailure().
    void writeUserFile(const juce::String& fileName, const juce::String& text)
    {
        ASSERT_TRUE(presets().getPresetFolder().createDirectory().wasOk());
        ASSERT_TRUE(userFile(fileName).replaceWithText(text));
    }

    // The order here is the one expectValues() relies on; change both together.
    std::vector<float> values()
    {
        return {value("inGain"), value("ceiling"), value("release"), value("truePeak"), value("bypass")};
    }

    // Gain, ceiling, release, true peak, bypass; release passes through its skewed range.
    void expectValues(const std::vector<float>& expected)
    {
        // The loop runs over the expected list, which may be shorter than the five actual values
        // but must not be longer.
        const auto actual = values();
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(actual[i], expected[i], 1e-3f) << "parameter " << i;
    }

    // Declared before the counter, so it outlives it; TearDown() unregisters the counter before
    // either is destroyed.
    Processor processor;
    ChangeCounter changes;
};

} // namespace

TEST_F(PresetManagerTest, FactoryPresetsAreListedAndLoadedWithTheirValuesLeavingBypassAlone)
{
    // There is no bypass column: the test sets bypass to 1 once and expects it to stay there
    // through all loads.
    struct Row
    {
        const char* name;
        float inGain, ceiling, release, truePeak;
    };
    // The order of the rows is part of the check, since the name lists are compared element by
    // element. Adding a factory preset here also shifts the fixed counts and positions used in
    // later tests.
    const Row table[] = {
        {"Default", 0, -1, 100, 1},
        {"Master - Streaming -1 dBTP", 2, -1, 150, 1},
        {"Master - Streaming -2 dBTP", 2, -2, 150, 1},
        {"Master - Loud", 8, -0.3f, 60, 1},
        {"Master - Gentle Glue", 1.5f, -0.8f, 300, 1},
        {"Master - CD Sample Peak", 3, -0.2f, 80, 0},
        {"Master - Podcast Voice", 4, -1, 200, 1},
        {"Drums - Drum Bus Punch", 4, -0.5f, 40, 1},
        {"Drums - Room Smash", 10, -0.5f, 25, 1},
        {"Drums - Transient Shave", 2, -0.3f, 15, 0},
        {"Bus - Mix Bus Safety", 0, -0.5f, 250, 1},
        {"Bus - Bass Control", 2, -0.5f, 500, 1},
        {"Vocals - Peak Catcher", 3, -1, 120, 1},
        {"Vocals - Upfront", 6, -1, 80, 1},
        {"Creative - Pump", 12, -1, 250, 1},
        {"Creative - Wall of Sound", 18, -0.5f, 100, 1},
        {"Creative - Total Crush", 24, -0.3f, 10, 1},
    };

    juce::StringArray expectedNames;
    for (const auto& row : table)
        expectedNames.add(row.name);
    EXPECT_EQ(presets().getFactoryPresetNames(), expectedNames);
    EXPECT_EQ(presets().getAllPresetNames(), expectedNames);
    EXPECT_TRUE(presets().getUserPresetNames().isEmpty());
    EXPECT_TRUE(presets().getCurrentPresetName().isEmpty());

    set("bypass", 1.0f);
    // Delivers the message state left by the setup, so that each load below can be held to exactly
    // one more notification.
    int expectedMessages = messages();
    for (const auto& row : table)
    {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(presets().loadPreset(row.name));
        EXPECT_TRUE(presets().isFactoryPreset(row.name));
        EXPECT_NEAR(value("inGain"), row.inGain, 1e-4f);
        EXPECT_NEAR(value("ceiling"), row.ceiling, 1e-4f);
        // The tolerance is wider than for the gains because release is converted to 0 to 1 and
        // back through a skewed range, which costs precision on values in the hundreds.
        EXPECT_NEAR(value("release"), row.release, 1e-2f);
        EXPECT_EQ(value("truePeak"), row.truePeak);
        EXPECT_EQ(value("bypass"), 1.0f);
        EXPECT_EQ(presets().getCurrentPresetName(), row.name);
        EXPECT_EQ(messages(), ++expectedMessages);
        // Exact equality is intended: right after a load the snapshot must hold the very
        // normalised values the parameters report, with no rounding between them.
        for (const auto& [id, normalised] : presets().getSnapshot())
            EXPECT_EQ(normalised, apvts().getParameter(id)->getValue()) << id;
    }
    // Every parameter but bypass, which presets leave alone.
    EXPECT_EQ(presets().getSnapshot().size(), 4u);
    EXPECT_EQ(presets().getSnapshot().count("bypass"), 0u);
    // This lookup is case-sensitive, whereas checking a new name is not: "default" is no factory
    // preset here, yet saving under it is refused in a later test.
    EXPECT_FALSE(presets().isFactoryPreset("default"));
}

TEST_F(PresetManagerTest, UserFileAppliesWhatMatchesAndResetsTheRest)
{
    // Holds release alone. The other parameters must fall back to the values of the Default
    // preset, so gain 10 becomes 0 and ceiling -5 becomes -1, while bypass stays at 1.
    writeUserFile("Long Tail.qopreset",
                  "<?xml version=\"1.0\"?><PARAMS><PARAM id=\"release\" value=\"500\"/></PARAMS>");
    // Only the OTHER element supplies a usable value, release 42. The last element must not
    // replace it: 4294967297 is 2^32 + 1, so an exponent wrapped to 32 bits would be 1 and give
    // 40. The gain of 5 sits one level too deep and is ignored, leaving 0.
    writeUserFile("Odd.qopreset",
                  "<PARAMS extra=\"1\">text<PARAM id=\"ceiling\" value=\"nan\"/>"
                  "<PARAM id=\"inGain\" value=\"1e999\"/><PARAM id=\"truePeak\" value=\"abc\"/>"
                  "<PARAM id=\"bypass\" value=\"1\"/><PARAM id=\"nothing\" value=\"3\"/>"
                  "<PARAM value=\"3\"/><PARAM id=\"release\"/><OTHER id=\"release\" value=\"42\">"
                  "<PARAM id=\"inGain\" value=\"5\"/></OTHER><PARAM id=\"release\" value=\"4e4294967297\"/>"
                  "</PARAMS>");
    set("inGain", 10.0f);
    set("ceiling", -5.0f);
    set("truePeak", 0.0f);
    set("bypass", 1.0f);

    ASSERT_TRUE(presets().loadPreset("Long Tail"));
    expectValues({0.0f, -1.0f, 500.0f, 1.0f, 1.0f});
    EXPECT_EQ(presets().getCurrentPresetName(), "Long Tail");

    // Unusable values are skipped (an exponent past nine digits too, which JUCE's reader would wrap
    // round to a small power), any element tag counts, nested elements do not.
    set("truePeak", 0.0f);
    // True peak was switched off just before, so the expected 1 proves that the unreadable "abc"
    // leads to the default and not to the previous value.
    ASSERT_TRUE(presets().loadPreset("Odd"));
    expectValues({0.0f, -1.0f, 42.0f, 1.0f, 1.0f});

    // A file edited by hand, with what plain XML allows.
    writeUserFile("By Hand.qopreset", juce::String(juce::CharPointer_UTF8(
                                          "\xef\xbb\xbf<?xml version='1.0' encoding='UTF-8'?>\n"
                                          "<!-- edited -->\n<PARAMS><PARAM id='ceiling' value='&#45;6'/>"
                                          "<![CDATA[notes <here>]]><PARAM id=\"inGain\"\n value=\"2\">"
                                          "</PARAM> &amp; </PARAMS>\n")));
    // The file has a byte order mark, single quotes, a comment, CDATA and loose text. The
    // character reference &#45; is a minus sign, so the ceiling reads -6; release is absent and
    // returns to 100.
    ASSERT_TRUE(presets().loadPreset("By Hand"));
    expectValues({2.0f, -6.0f, 100.0f, 1.0f, 1.0f});
}

TEST_F(PresetManagerTest, SavedPresetIsAnXmlFileWithoutBypassThatLoadsBack)
{
    set("inGain", 6.5f);
    set("ceiling", -3.0f);
    set("release", 250.0f);
    set("truePeak", 0.0f);
    set("bypass", 1.0f);
    // Read after the parameters are set, so the next reading shows only what the save itself
    // sends.
    const int before = messages();

    ASSERT_TRUE(presets().savePreset("My Master"));
    EXPECT_EQ(messages(), before + 1);
    EXPECT_EQ(presets().getCurrentPresetName(), "My Master");
    // A small tolerance is allowed here, unlike after a factory load, where the two must be equal.
    for (const auto& [id, normalised] : presets().getSnapshot())
        EXPECT_LE(std::abs(normalised - apvts().getParameter(id)->getValue()), 0.0001f) << id;

    const auto file = userFile("My Master.qopreset");
    ASSERT_TRUE(file.existsAsFile());
    // Counting folders and files of any name also shows that the save leaves no temporary file
    // behind.
    EXPECT_EQ(presets().getPresetFolder().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
    const auto text = file.loadFileAsString();
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    const auto xml = juce::parseXML(text);
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(xml->hasTagName("PARAMS"));
    juce::StringArray ids;
    for (const auto* child : xml->getChildWithTagNameIterator("PARAM"))
        ids.add(child->getStringAttribute("id"));
    // Sorting takes the order of the elements out of the comparison. The exact list shows both
    // that the four parameters are there and that bypass is not.
    ids.sort(false);
    EXPECT_EQ(ids, juce::StringArray({"ceiling", "inGain", "release", "truePeak"}));
    EXPECT_EQ(xml->getChildByAttribute("id", "ceiling")->getDoubleAttribute("value"), -3.0);

    EXPECT_EQ(presets().getUserPresetNames(), juce::StringArray({"My Master"}));

    // A second save replaces the file.
    set("inGain", 1.0f);
    ASSERT_TRUE(presets().savePreset("My Master"));
    // Loading Default in between moves the parameters away, so the values checked afterwards can
    // only come from the file.
    ASSERT_TRUE(presets().loadPreset("Default"));
    set("bypass", 0.0f);
    ASSERT_TRUE(presets().loadPreset("My Master"));
    // Gain 1 comes from the second save; the rest had not changed since the first. Bypass is 0
    // because it was set so just before the load, which leaves it alone.
    expectValues({1.0f, -3.0f, 250.0f, 0.0f, 0.0f});
    EXPECT_EQ(presets().getUserPresetNames().size(), 1);

    // An illegal file name is saved under its legal form; the current name stays as typed.
    ASSERT_TRUE(presets().savePreset("What?"));
    // The question mark is dropped from the file name, not replaced.
    EXPECT_TRUE(userFile("What.qopreset").existsAsFile());
    EXPECT_EQ(presets().getCurrentPresetName(), "What?");
}

// A user file under a factory name goes by its whole file name, so both load and it can be
// deleted; saving under a factory name, in any case, is refused.
TEST_F(PresetManagerTest, UserPresetsSortNaturallyAndNeverTakeAFactoryName)
{
    // Saved out of order on purpose. Plain text order would put "Mix 10" before "Mix 9", and a
    // case-sensitive one would put "mix 2" last.
    for (const auto* name : {"Mix 10", "Mix 9", "mix 2"})
        ASSERT_TRUE(presets().savePreset(name));
    EXPECT_EQ(presets().getUserPresetNames(), juce::StringArray({"mix 2", "Mix 9", "Mix 10"}));

    writeUserFile("Default.qopreset", "<PARAMS><PARAM id=\"release\" value=\"500\"/></PARAMS>");
    const auto all = presets().getAllPresetNames();
    // The 17 factory presets come first, at indices 0 to 16, followed by the three mixes and the
    // file placed by hand: 21 in all.
    EXPECT_EQ(all.size(), 21);
    EXPECT_EQ(all.indexOf("Default"), 0);
    // Searching on from index 1 shows that the short name occurs once, so a name identifies a
    // single preset.
    EXPECT_EQ(all.indexOf("Default", false, 1), -1);
    EXPECT_EQ(all[17], "Default.qopreset");

    ASSERT_TRUE(presets().loadPreset("Default"));
    // Release tells the two apart: 100 is the factory preset, 500 the user's file.
    EXPECT_NEAR(value("release"), 100.0f, 1e-3f);
    ASSERT_TRUE(presets().loadPreset("Default.qopreset"));
    EXPECT_NEAR(value("release"), 500.0f, 1e-3f);
    // Steps from index 17 to index 18, the first of the sorted mixes.
    presets().stepPreset(1);
    EXPECT_EQ(presets().getCurrentPresetName(), "mix 2");

    for (const auto* name : {"Default", "default", "MASTER - LOUD"})
    {
        EXPECT_EQ(presets().checkNewName(name), PresetManager::NameProblem::factoryName) << name;
        EXPECT_FALSE(presets().savePreset(name)) << name;
    }
    // The whole file name reaches the user's file, where "Default" alone would mean the factory
    // preset.
    EXPECT_TRUE(presets().deletePreset("Default.qopreset"));
    EXPECT_FALSE(userFile("Default.qopreset").exists());
}

TEST_F(PresetManagerTest, DeleteRemovesUserFilesOnly)
{
    ASSERT_TRUE(presets().loadPreset("Master - Loud"));
    int count = messages();
    // The attempt must be silent: no notification, and the factory preset stays current.
    presets().deletePreset("Master - Loud");
    EXPECT_EQ(messages(), count);
    EXPECT_EQ(presets().getCurrentPresetName(), "Master - Loud");

    ASSERT_TRUE(presets().savePreset("Keep"));
    ASSERT_TRUE(presets().savePreset("Gone"));
    count = messages();
    presets().deletePreset("Gone");
    // "Gone" was current because it was saved last. Removing the current preset clears the name
    // and sends one notification.
    EXPECT_EQ(messages(), count + 1);
    EXPECT_TRUE(presets().getCurrentPresetName().isEmpty());
    EXPECT_EQ(presets().getUserPresetNames(), juce::StringArray({"Keep"}));

    // Deleting another user preset keeps the current name.
    ASSERT_TRUE(presets().loadPreset("Default"));
    ASSERT_TRUE(presets().savePreset("Other"));
    ASSERT_TRUE(presets().loadPreset("Keep"));
    presets().deletePreset("Other");
    EXPECT_EQ(presets().getCurrentPresetName(), "Keep");
}

TEST_F(PresetManagerTest, SteppingWrapsAroundTheCombinedList)
{
    // With no current preset, a step back lands on the first entry, not on the last.
    presets().stepPreset(-1);
    EXPECT_EQ(presets().getCurrentPresetName(), "Default");

    ASSERT_TRUE(presets().loadPreset("Creative - Total Crush"));
    presets().stepPreset(1);
    EXPECT_EQ(presets().getCurrentPresetName(), "Default");
    presets().stepPreset(-1);
    EXPECT_EQ(presets().getCurrentPresetName(), "Creative - Total Crush");
    presets().stepPreset(-1);
    EXPECT_EQ(presets().getCurrentPresetName(), "Creative - Wall of Sound");

    set("inGain", 7.0f);
    ASSERT_TRUE(presets().savePreset("Zed"));
    ASSERT_TRUE(presets().loadPreset("Default"));
    // User presets follow the factory ones, so the entry before the first is now the user's own.
    presets().stepPreset(-1);
    EXPECT_EQ(presets().getCurrentPresetName(), "Zed");
    EXPECT_EQ(value("inGain"), 7.0f);
    presets().stepPreset(1);
    EXPECT_EQ(presets().getCurrentPresetName(), "Default");

    ASSERT_TRUE(presets().loadPreset("Zed"));
    presets().deletePreset("Zed");
    // Deleting the current preset leaves no position in the list, so the step starts again from
    // the top.
    presets().stepPreset(1);
    EXPECT_EQ(presets().getCurrentPresetName(), "Default");
}

// Each case prepares the disk, then a load or save must fail and leave files, parameters,
// current name, snapshot and listeners exactly as they were.
TEST_F(PresetManagerTest, FailedLoadsAndSavesChangeNothing)
{
    // setUp prepares the disk and the parameters; act returns true if an operation that must fail
    // succeeded. Where act tries several names, they are joined with ||, so one wrong success is
    // enough to fail the case.
    struct Case
    {
        const char* what;
        std::function<void()> setUp;
        std::function<bool()> act;
    };

    // This is where "../Escape" would lead if it were resolved against the preset folder.
    const auto escapee = presets().getPresetFolder().getParentDirectory().getChildFile("Escape.qopreset");
    const juce::String goodPreset{"<PARAMS><PARAM id=\"release\" value=\"500\"/></PARAMS>"};
    // 200000 times 3 characters make about 600 KB, which is below the 1 MiB limit, so the file has
    // to be refused for its nesting and not for its size.
    const auto nested = juce::String::repeatedString("<P>", 200000);

    // A second manager on the same parameters but under another top folder. Its case puts a plain
    // file where that folder belongs, two levels above the presets, so the path cannot be created.
    PresetManager blocked(apvts(), "QoLimiter", {}, "Qo Blocked");
    const auto blocker = blocked.getPresetFolder().getParentDirectory().getParentDirectory();

    const std::vector<Case> cases = {
        {"missing file", [] {}, [&] { return presets().loadPreset("Nowhere"); }},
        {"not XML", [&] { writeUserFile("Text.qopreset", "just some words"); },
         [&] { return presets().loadPreset("Text"); }},
        {"XML that is not a preset",
         [&] { writeUserFile("Foreign.qopreset", "<svg><PARAM id=\"release\" value=\"500\"/></svg>"); },
         [&] { return presets().loadPreset("Foreign"); }},
        {"empty file", [&] { writeUserFile("Empty.qopreset", ""); },
         [&] { return presets().loadPreset("Empty"); }},
        {"enormous file",
         [&] { writeUserFile("Huge.qopreset", goodPreset + juce::String::repeatedString(" ", 1 << 20)); },
         [&] { return presets().loadPreset("Huge"); }},
        {"deeply nested file", [&] { writeUserFile("Deep.qopreset", "<PARAMS>" + nested); },
         [&] { return presets().loadPreset("Deep"); }},
        {"markup that sends a lenient parser into an endless loop",
         [&] { writeUserFile("Hang.qopreset", "<S>\rUT<?xml versiF-8\"?>TF\"?>\r\n\r\nRA\n\nA\n"); },
         [&] { return presets().loadPreset("Hang"); }},
        {"crossed or unclosed elements",
         [&]
         {
             // Both files carry a usable release of 500, so a reader that accepted the part before
             // the error would report success and change the parameter.
             writeUserFile("Crossed.qopreset",
                           "<PARAMS><PARAM id=\"release\" value=\"500\"><A></PARAM></A></PARAMS>");
             writeUserFile("Open.qopreset", "<PARAMS><PARAM id=\"release\" value=\"500\">");
         },
         [&] { return presets().loadPreset("Crossed") || presets().loadPreset("Open"); }},
        {"entity declarations",
         [&]
         {
             writeUserFile("Entity.qopreset", "<!DOCTYPE PARAMS [<!ENTITY x \"500\">]>"
                                              "<PARAMS><PARAM id=\"release\" value=\"&x;\"/></PARAMS>");
         },
         [&] { return presets().loadPreset("Entity"); }},
#if !defined(_WIN32) // Windows has neither named pipes in the file system nor file size limits
        {"a pipe under a preset name",
         [&]
         {
             ASSERT_TRUE(presets().getPresetFolder().createDirectory().wasOk());
             // Opening a pipe for reading waits for a writer, so a load that did not check the
             // file type would hang here instead of failing.
             ASSERT_EQ(::mkfifo(userFile("Pipe.qopreset").getFullPathName().toRawUTF8(), 0644), 0);
         },
         [&] { return presets().loadPreset("Pipe"); }},
#endif
        {"a folder under a preset name",
         [&] { ASSERT_TRUE(userFile("Dir.qopreset").createDirectory().wasOk()); },
         [&] { return presets().savePreset("Dir") || presets().loadPreset("Dir"); }},
        {"load from outside the folder",
         [&]
         {
             ASSERT_TRUE(escapee.getParentDirectory().createDirectory().wasOk());
             ASSERT_TRUE(escapee.replaceWithText(goodPreset));
         },
         [&] { return presets().loadPreset("../Escape") || presets().loadPreset("..\\Escape"); }},
        {"names that are no file names", [] {},
         [&]
         {
             return presets().savePreset("") || presets().savePreset("  ") || presets().savePreset("..") ||
                    presets().savePreset(".") || presets().savePreset("???") || presets().loadPreset("..") ||
                    presets().loadPreset("");
         }},
        {"read-only preset",
         [&]
         {
             set("inGain", 3.0f);
             ASSERT_TRUE(presets().savePreset("Locked"));
             // Makes another preset current, so a refused save that still switched the name to
             // "Locked" would show. The ceiling set below likewise makes the parameters differ
             // from what the file holds.
             ASSERT_TRUE(presets().loadPreset("Default"));
             ASSERT_TRUE(userFile("Locked.qopreset").setReadOnly(true));
             set("ceiling", -6.0f);
         },
         [&] { return presets().savePreset("Locked"); }},
        {"folder that cannot be created", [&] { ASSERT_TRUE(blocker.replaceWithText("in the way")); },
         [&] { return blocked.savePreset("Anything"); }},
#if !defined(_WIN32)
        {"disk full during the write",
         [&]
         {
             set("inGain", 2.0f);
             // The earlier version of the file must survive the failed write byte for byte, which
             // the comparison of the disk contents checks.
             ASSERT_TRUE(presets().savePreset("Full"));
             ASSERT_TRUE(presets().loadPreset("Default"));
             set("release", 700.0f);
         },
         [&]
         {
             // Writes past 64 bytes fail as on a full disk.
             const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
             rlimit previous{};
             getrlimit(RLIMIT_FSIZE, &previous);
             rlimit small = previous;
             // Only the soft limit is lowered, so the old value can be restored without
             // privileges. The XML declaration with its line end takes 40 bytes already, so the
             // four parameters cannot fit into 64.
             small.rlim_cur = 64;
             setrlimit(RLIMIT_FSIZE, &small);
             const bool saved = presets().savePreset("Full");
             // The limit applies to the whole process, so it is lifted before returning and before
             // any test output could be cut short by it.
             setrlimit(RLIMIT_FSIZE, &previous);
             std::signal(SIGXFSZ, previousHandler);
             return saved;
         }},
#endif
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        removePluginFolder();
        escapee.deleteFile();
        blocker.deleteRecursively();
        // The preset sets gain 6, and the lines below change it to 1. Parameters and snapshot
        // therefore disagree, and an operation that fell back to the preset would be noticed.
        ASSERT_TRUE(presets().loadPreset("Vocals - Upfront"));
        set("inGain", 1.0f);
        set("bypass", 1.0f);
        c.setUp();
        // A failed ASSERT inside a lambda leaves only the lambda, so the test has to stop here
        // itself.
        if (HasFatalFailure())
            return;

        // The reference state is taken after the setup, so what the setup wrote or sent is not
        // blamed on the operation.
        const auto files = filesOnDisk();
        const auto parameters = values();
        const auto name = presets().getCurrentPresetName();
        const auto snapshot = presets().getSnapshot();
        const int count = messages();

        EXPECT_FALSE(c.act());

        EXPECT_EQ(filesOnDisk(), files);
        EXPECT_EQ(values(), parameters);
        EXPECT_EQ(presets().getCurrentPresetName(), name);
        EXPECT_EQ(presets().getSnapshot(), snapshot);
        EXPECT_EQ(messages(), count);
    }
    escapee.deleteFile();
    blocker.deleteRecursively();
}

// A name a file cannot hold is saved under its legal form, inside the preset folder whatever
// separators it carries, and stays the current name as typed.
TEST_F(PresetManagerTest, NamesWithSeparatorsSaveUnderTheirLegalNameInsideTheFolder)
{
    const auto folder = presets().getPresetFolder();
    const auto escapee = folder.getParentDirectory().getChildFile("Escape.qopreset");
    struct Case
    {
        const char* typed;
        const char* file;
    };
    // Separators are dropped and the dots kept, so "../Escape" becomes "..Escape", an ordinary
    // name in the preset folder.
    for (const auto& c :
         {Case{"Drums/Bus", "DrumsBus.qopreset"}, Case{"../Escape", "..Escape.qopreset"},
          Case{"..\\..\\Escape", "....Escape.qopreset"}, Case{"/tmp/Escape", "tmpEscape.qopreset"}})
    {
        SCOPED_TRACE(c.typed);
        set("release", 321.0f);
        ASSERT_TRUE(presets().savePreset(c.typed));
        EXPECT_TRUE(folder.getChildFile(c.file).existsAsFile());
        EXPECT_EQ(presets().getCurrentPresetName(), c.typed);
        set("release", 100.0f);
        // Loading takes the name as typed, so it must go through the same conversion as saving to
        // find the file. Release was moved to 100 before, so 321 can only come from the file.
        ASSERT_TRUE(presets().loadPreset(c.typed));
        EXPECT_NEAR(value("release"), 321.0f, 0.5f);
        EXPECT_TRUE(presets().deletePreset(c.typed));
        EXPECT_FALSE(folder.getChildFile(c.file).exists());
    }
    EXPECT_FALSE(escapee.exists());
    // JUCE's getChildFile() returns an absolute path unchanged, so a typed "/tmp/Escape" used
    // directly would have written here.
    EXPECT_FALSE(juce::File("/tmp/Escape.qopreset").exists());
}

TEST_F(PresetManagerTest, ReadOnlyPresetIsNotDeleted)
{
    ASSERT_TRUE(presets().savePreset("Locked"));
    ASSERT_TRUE(userFile("Locked.qopreset").setReadOnly(true));
    const int count = messages();
    // On POSIX systems the folder's permissions decide about deletion, not the file's, so the
    // refusal has to come from the manager.
    EXPECT_FALSE(presets().deletePreset("Locked"));
    EXPECT_TRUE(userFile("Locked.qopreset").existsAsFile());
    EXPECT_EQ(presets().getCurrentPresetName(), "Locked");
    EXPECT_EQ(messages(), count);
}

#if !defined(_WIN32)
namespace
{
// Takes names and contents as raw bytes, for files whose names are not valid UTF-8. As in the
// fixture's helper, a failure stops only this function.
void writeRawFile(const juce::File& folder, const std::string& fileName, const std::string& bytes)
{
    ASSERT_TRUE(qo::test::writeRawFile(folder, fileName, bytes)) << fileName;
}
} // namespace

// Each row puts one kind of file a user's folder collects into the preset folder, then checks
// what the list shows, what loading, stepping and deleting do and what the user is told: a file
// that is listed loads, or is listed with the reason it does not; what is left out is named with
// the reason too; stepping goes past what does not load.
TEST_F(PresetManagerTest, EveryKindOfFileIsListedAsItLoads)
{
    // Release 500 differs from the 100 set before each load, so the value alone shows whether a
    // file was applied.
    const std::string good = "<PARAMS><PARAM id=\"release\" value=\"500\"/></PARAMS>";
    const auto folder = presets().getPresetFolder();
    const auto sh = juce::String(juce::CharPointer_UTF8("\xc5\x9f")); // 2 bytes in UTF-8
    // 120 times 2 bytes plus 9 for the extension. This fits the usual limit of 255 bytes, but
    // leaves no room for the temporary suffix a save needs, so the file is written directly.
    const auto longName = juce::String::repeatedString(sh, 120);      // 249 bytes with the extension

    struct Row
    {
        const char* what;
        std::function<void()> make;
        juce::String listed; // empty: left out of the list
        bool loads;
        const char* why; // the problem or the reason it is left out; nullptr when it loads
        // Read only for rows that are listed, as nothing else is offered for deletion.
        bool deletes;
        bool needsUnprivileged = false;
    };
    const std::vector<Row> rows = {
        {"damaged (cut off)", [&] { writeRawFile(folder, "Broken.qopreset", good.substr(0, 20)); }, "Broken",
         false, "not XML, or damaged", true},
        {"binary",
         [&]
         {
             // The length is given because the bytes include a zero, at which a plain literal
             // would end. The literal is split after \x7f so that the E is not read as another hex
             // digit.
             writeRawFile(folder, "Binary.qopreset",
                          std::string("\x7f"
                                      "ELF\x02\x01\x00\xff\xfe",
                                      9));
         },
         "Binary", false, "not XML, or damaged", true},
        {"other XML", [&] { writeRawFile(folder, "Svg.qopreset", "<svg/>"); }, "Svg", false,
         "its root element is <svg>, not <PARAMS>", true},
        {"empty", [&] { writeRawFile(folder, "Empty.qopreset", ""); }, "Empty", false, "empty", true},
        {"huge", [&] { writeRawFile(folder, "Huge.qopreset", good + std::string(1 << 20, ' ')); }, "Huge",
         false, "larger than 1 MiB", true},
        {"FIFO",
         [&]
         {
             ASSERT_TRUE(folder.createDirectory().wasOk());
             ASSERT_EQ(::mkfifo(userFile("Pipe.qopreset").getFullPathName().toRawUTF8(), 0644), 0);
         },
         {},
         false,
         "not a regular file",
         false},
        {"device link",
         [&]
         {
             ASSERT_TRUE(folder.createDirectory().wasOk());
             // Reading the device never reaches an end, so the type of the link's target must be
             // checked before any reading.
             ASSERT_EQ(::symlink("/dev/zero", userFile("Zero.qopreset").getFullPathName().toRawUTF8()), 0);
         },
         {},
         false,
         "not a regular file",
         false},
        {"mode 000",
         [&]
         {
             writeRawFile(folder, "Locked.qopreset", good);
             ASSERT_TRUE(userFile("Locked.qopreset").setReadOnly(true));
             // With no permission bits the file cannot be opened by an ordinary user. Root ignores
             // them, which is why this row asks for an unprivileged one.
             ASSERT_EQ(::chmod(userFile("Locked.qopreset").getFullPathName().toRawUTF8(), 0), 0);
         },
         "Locked", false, "cannot be read", false, true},
        // Linux tells the extension's case apart, so this is another kind of file.
        {"upper-case extension",
         [&] { writeRawFile(folder, "Loud.QOPRESET", good); },
         {},
         false,
         nullptr,
         false},
        {"factory name", [&] { writeRawFile(folder, "Default.qopreset", good); }, "Default.qopreset", true,
         nullptr, true},
        // Longer than the 128 characters JUCE shortens a legal name to.
        {"245-character name", [&] { writeRawFile(folder, std::string(245, 'n') + ".qopreset", good); },
         juce::String::repeatedString("n", 245), true, nullptr, true},
        {"long UTF-8 name", [&] { writeRawFile(folder, (longName + ".qopreset").toStdString(), good); },
         longName, true, nullptr, true},
        {"name saved with characters a file name drops",
         [&]
         {
             set("release", 500.0f);
             // The file is called "Mix 1", but the list is expected to show the name as it was
             // typed.
             ASSERT_TRUE(presets().savePreset("Mix #1"));
             ASSERT_TRUE(userFile("Mix 1.qopreset").existsAsFile());
         },
         "Mix #1", true, nullptr, true},
        {"dots only", [&] { writeRawFile(folder, "....qopreset", good); }, "...", true, nullptr, true},
        {"nothing before the extension",
         [&] { writeRawFile(folder, ".qopreset", good); },
         {},
         false,
         "no name before the extension",
         false},
        {"newline",
         [&] { writeRawFile(folder, "Two\nLines.qopreset", good); },
         {},
         false,
         "its name holds control characters",
         false},
        {"invalid UTF-8",
         [&] { writeRawFile(folder, "Bad\xff\xfe.qopreset", good); },
         {},
         false,
         "its name is not valid UTF-8",
         false},
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        removePluginFolder();
        ASSERT_TRUE(presets().loadPreset("Default"));
        row.make();
        if (HasFatalFailure())
            return;

        // Held in an optional declared in the loop body, so the reduced rights last from the
        // listing to the deletion and end with the row. They start after make(), which prepares
        // the file with the original rights.
        std::optional<qo::test::UnprivilegedScope> unprivileged;
        if (row.needsUnprivileged && !qo::test::modesBind(unprivileged.emplace()))
        {
            std::cout << "note: \"" << row.what
                      << "\" needs an unprivileged user, and root could not become one; skipped\n";
            continue;
        }

        const auto listing = presets().listUserPresets();
        const auto names = presets().getUserPresetNames();
        if (row.listed.isEmpty())
        {
            EXPECT_TRUE(names.isEmpty()) << names.joinIntoString("|");
            // No reason given means the file is passed over in silence: the upper-case extension
            // is simply not a preset.
            if (row.why != nullptr)
            {
                ASSERT_EQ(listing.skipped.size(), 1u);
                EXPECT_EQ(listing.skipped[0].why, row.why);
                EXPECT_TRUE(listing.skipped[0].path.startsWith(folder.getFullPathName()));
            }
            else
                EXPECT_TRUE(listing.skipped.empty());
        }
        else
        {
            ASSERT_EQ(names, juce::StringArray(row.listed));
            EXPECT_TRUE(listing.skipped.empty());
            EXPECT_EQ(listing.presets[0].problem.isEmpty(), row.why == nullptr);
            if (row.why != nullptr)
            {
                // Only the beginning is compared, so the message may go on with further detail.
                EXPECT_TRUE(listing.presets[0].problem.startsWith(row.why)) << listing.presets[0].problem;
            }
        }

        // Loading what is listed applies the file; stepping lands on it only if it loads.
        set("release", 100.0f);
        // Rows left out of the list have an empty name here, and loading an empty name must fail
        // too.
        EXPECT_EQ(presets().loadPreset(row.listed), row.loads);
        EXPECT_NEAR(value("release"), row.loads ? 500.0f : 100.0f, 0.5f);
        // The user's file is the only entry after the last factory preset. If it does not load,
        // the step passes it and wraps to the first entry.
        const auto expectedAfterLast = row.loads ? row.listed : juce::String("Default");
        ASSERT_TRUE(presets().loadPreset("Creative - Total Crush"));
        presets().stepPreset(1);
        EXPECT_EQ(presets().getCurrentPresetName(), expectedAfterLast);
        ASSERT_TRUE(presets().loadPreset("Default"));
        presets().stepPreset(-1);
        EXPECT_EQ(presets().getCurrentPresetName(),
                  row.loads ? row.listed : juce::String("Creative - Total Crush"));
        if (row.loads)
        {
            presets().stepPreset(1);
            EXPECT_EQ(presets().getCurrentPresetName(), "Default");
        }

        if (row.listed.isNotEmpty())
        {
            EXPECT_EQ(presets().deletePreset(row.listed), row.deletes);
            EXPECT_EQ(presets().getUserPresetNames().isEmpty(), row.deletes);
        }
    }
}

// Stepping goes past every file that does not load, in both directions; with nothing that loads
// it changes nothing and says nothing.
TEST_F(PresetManagerTest, SteppingSkipsPresetsThatDoNotLoad)
{
    // The sorted user list is broken, good, empty. The good file has no parameters at all, but its
    // root element is complete, so it loads.
    const auto folder = presets().getPresetFolder();
    writeRawFile(folder, "A Broken.qopreset", "<PARAMS>");
    writeRawFile(folder, "B Good.qopreset", "<PARAMS/>");
    writeRawFile(folder, "C Empty.qopreset", "");
    ASSERT_TRUE(presets().loadPreset("Creative - Total Crush"));
    presets().stepPreset(1);
    EXPECT_EQ(presets().getCurrentPresetName(), "B Good");
    // Passes the empty file and wraps round to the start of the list.
    presets().stepPreset(1);
    EXPECT_EQ(presets().getCurrentPresetName(), "Default");
    presets().stepPreset(-1);
    EXPECT_EQ(presets().getCurrentPresetName(), "B Good");
    presets().stepPreset(-1);
    EXPECT_EQ(presets().getCurrentPresetName(), "Creative - Total Crush");

    PresetManager noFactory(apvts(), "QoLimiter", {}, "Qo Audio");
    ChangeCounter quiet;
    noFactory.addChangeListener(&quiet);
    // A name a file name cannot hold is found again by the name the file keeps.
    ASSERT_TRUE(presets().savePreset("Mix #1"));
    // Goes back over "C Empty" to the good file; the next step forward must find the saved preset
    // again under its typed name.
    presets().stepPreset(-1);
    EXPECT_EQ(presets().getCurrentPresetName(), "B Good");
    presets().stepPreset(1);
    EXPECT_EQ(presets().getCurrentPresetName(), "Mix #1");
    ASSERT_TRUE(presets().deletePreset("Mix #1"));

    ASSERT_TRUE(userFile("B Good.qopreset").deleteFile());
    // Only files that do not load are left, so the search must end after going round instead of
    // running on.
    noFactory.stepPreset(1);
    noFactory.stepPreset(-1);
    // Without the dispatch a pending notification would stay uncounted and the check for silence
    // would prove nothing.
    noFactory.dispatchPendingMessages();
    EXPECT_TRUE(noFactory.getCurrentPresetName().isEmpty());
    EXPECT_EQ(quiet.count, 0);
    noFactory.removeChangeListener(&quiet);
}
#endif

// Names are refused before anything is written, for the reason the user is told; the limit is
// the file name's bytes with the temporary file's suffix, whatever the count of characters.
TEST_F(PresetManagerTest, NamesThatCannotBecomeFilesAreRefusedBeforeSaving)
{
    using Problem = PresetManager::NameProblem;
    const auto sh = juce::String(juce::CharPointer_UTF8("\xc5\x9f"));
    const auto ss = juce::String(juce::CharPointer_UTF8("\xc3\x9f"));
    // Occupies the file "Mix 1.qopreset". The rows "Mix 1" and "Mix ##1" lead to the same file and
    // are refused, while "Mix #1" itself may be saved again.
    ASSERT_TRUE(presets().savePreset("Mix #1"));
    ASSERT_TRUE(userFile("Default.qopreset").replaceWithText("<PARAMS/>")); // listed as "Default.qopreset"
    // The limit is 255 bytes. 112 characters of 2 bytes need 224 + 9 + 21 = 254 and fit; 113 need
    // 256 and do not. The 200 letters are shortened to 128 first and need only 158. Files saved by
    // earlier rows stay on disk for the later ones.
    const struct
    {
        juce::String name;
        Problem problem;
    } rows[] = {
        {"Default.qopreset", Problem::takenByAnother},
        {juce::String::repeatedString(sh, 112), Problem::none}, // 224 + 9 + 21 bytes
#if !defined(_WIN32) // Windows counts UTF-16 units: these fit there
        {juce::String::repeatedString(sh, 113), Problem::tooLong},
        {juce::String::repeatedString(ss, 128), Problem::tooLong},
#endif
        {juce::String::repeatedString("a", 200), Problem::none}, // JUCE shortens it to 128 characters
        {"???", Problem::unusable},
        {"..", Problem::unusable},
        {"  ", Problem::unusable},
        {"Two\nLines", Problem::unusable},
        {"Creative - Pump", Problem::factoryName},
        {"Mix 1", Problem::takenByAnother},
        {"Mix #1", Problem::none},
        {"Mix ##1", Problem::takenByAnother},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name.toStdString());
        EXPECT_EQ(presets().checkNewName(row.name), row.problem);
        const auto before = filesOnDisk();
        // The check and the save have to agree: a name found good is saved, and any other is
        // refused.
        EXPECT_EQ(presets().savePreset(row.name), row.problem == Problem::none);
        if (row.problem != Problem::none)
        {
            EXPECT_EQ(filesOnDisk(), before);
        }
        else
        {
            // The list shows the name in full, even where the file name was shortened or lost
            // characters.
            EXPECT_TRUE(presets().getUserPresetNames().contains(row.name));
            ASSERT_TRUE(presets().loadPreset(row.name));
            EXPECT_EQ(presets().getCurrentPresetName(), row.name);
        }
    }
}
