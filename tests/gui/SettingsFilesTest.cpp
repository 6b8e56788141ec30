#include "gui/EditorShell.h"
#include "helpers/FamilyProcessor.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace qo::gui;

namespace
{

// Writes past `bytes` fail for as long as it lives, as on a full disk.
class DiskFullAfter
{
public:
    explicit DiskFullAfter(rlim_t bytes) : previousHandler(std::signal(SIGXFSZ, SIG_IGN))
    {
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit small = previous;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~DiskFullAfter()
    {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }

private:
    rlimit previous{};
    void (*previousHandler)(int);
};

juce::StringArray filesIn(const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*"))
        names.add(file.getFileName());
    names.sort(false);
    return names;
}

} // namespace

// The editor's settings files are replaced whole or not at all: a write that fails part-way leaves
// the previous file as it was, and nothing else behind.
TEST(SettingsFiles, AFailedWriteLeavesThePreviousFileWhole)
{
    qo::test::FamilyProcessor processor;
    const auto scaleFile = EditorShell::scaleFile(processor);
    const auto languageFile = EditorShell::languageFile(processor);
    scaleFile.deleteFile();
    languageFile.deleteFile();

    processor.getStateManager().setEditorScale(1.25f);
    {
        EditorShell editor(processor, makeLimiterTheme(), 560, 480);
        editor.setLanguage(i18n::Lang::deutsch);
    }
    ASSERT_EQ(scaleFile.loadFileAsString(), "1.2500");
    ASSERT_EQ(languageFile.loadFileAsString(), "de");
    const auto scaleFolder = filesIn(scaleFile.getParentDirectory());
    const auto languageFolder = filesIn(languageFile.getParentDirectory());

    {
        const DiskFullAfter full(1);
        EditorShell editor(processor, makeLimiterTheme(), 560, 480);
        editor.setLanguage(i18n::Lang::tuerkce);
        editor.setSize(840, 720);
    } // closing writes the scale

    EXPECT_EQ(scaleFile.loadFileAsString(), "1.2500");
    EXPECT_EQ(languageFile.loadFileAsString(), "de");
    EXPECT_EQ(filesIn(scaleFile.getParentDirectory()), scaleFolder);
    EXPECT_EQ(filesIn(languageFile.getParentDirectory()), languageFolder);

    // With room on the disk again, the next writes go through.
    {
        EditorShell editor(processor, makeLimiterTheme(), 560, 480);
        editor.setLanguage(i18n::Lang::tuerkce);
        editor.setSize(840, 720);
    }
    EXPECT_EQ(scaleFile.loadFileAsString(), "1.5000");
    EXPECT_EQ(languageFile.loadFileAsString(), "tr");
    scaleFile.deleteFile();
    languageFile.deleteFile();
}
