// Damaged and odd inputs through the built `qolimiter`, each in a process of its own with a
// deadline: an error or a warning that says what is wrong, never a crash, a hang, silence for what
// did not decode, or a file left behind. The fixtures in data/damaged are small copies of valid
// files with one fault each.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace
{

struct Case
{
    const char* file; // in data/damaged, or "FIFO" for one made here
    int exitCode;
    const char* says; // in what the tool prints
};

const Case cases[]
{
    {"cut-off.flac", 0, "decoding stopped at 1.024 s: the stream breaks off"},
        {"huge-length.flac", 0, "header announces 4294967295 frames, but 16000 decode"},
        {"garbage.flac", 1, "could not be decoded"},
        {"missing-page.ogg", 0, "decoding stopped at 5.135 s: data are missing or damaged"},
        {"damaged-first-page.ogg", 1, "could not be decoded"}, {"cut-off.ogg", 0, "Output:"},
        {"cut-off.wav", 1, "is cut off"},
        {"huge-bext.wav", 1, "its \"bext\" chunk announces 2147483647 bytes, more than the file holds"},
        {"sample-size-7.aiff", 1, "has 7-bit samples"}, {"sample-size-33.aiff", 1, "has 33-bit samples"},
        {"sample-size-32767.aiff", 1, "has 32767-bit samples"},
#if !defined(_WIN32)
        {"FIFO", 1, "is not a regular file"},
#endif
};

class DamagedInput : public ::testing::TestWithParam<Case>
{
protected:
    void TearDown() override { folder.deleteRecursively(); }

    // Of this process and case alone: ctest runs the cases in processes side by side.
    const juce::File folder =
        juce::File::getSpecialLocation(juce::File::tempDirectory)
            .getChildFile("qo-damaged-" + juce::String(juce::Random().nextInt64()) + "-" +
                          juce::String(GetParam().file).retainCharacters("abcdefghijklmnopqrstuvwxyz"));
};

TEST_P(DamagedInput, GivesItsErrorOrWarningAndLeavesNothingHalfDone)
{
    const auto& c = GetParam();
    ASSERT_TRUE(folder.createDirectory().wasOk());
    auto input = juce::File(QO_TOOL_TEST_DATA).getChildFile("damaged").getChildFile(c.file);
#if !defined(_WIN32)
    if (juce::String(c.file) == "FIFO")
    {
        input = folder.getChildFile("fifo.wav");
        ASSERT_EQ(::mkfifo(input.getFullPathName().toRawUTF8(), 0644), 0);
    }
#endif
    const auto output = folder.getChildFile("out.wav");
    const auto report = folder.getChildFile("out.json");

    juce::ChildProcess tool;
    ASSERT_TRUE(
        tool.start(juce::StringArray{QO_QOLIMITER, "render", input.getFullPathName(),
                                     output.getFullPathName(), "--report", report.getFullPathName()}));
    // What it prints fits the pipe, so it can finish before anything is read.
    if (!tool.waitForProcessToFinish(30000))
    {
        tool.kill();
        FAIL() << c.file << ": still running after 30 s";
    }
    const auto printed = tool.readAllProcessOutput();
    EXPECT_EQ(static_cast<int>(tool.getExitCode()), c.exitCode) << printed;
    EXPECT_TRUE(printed.contains(c.says)) << printed;

    juce::StringArray left;
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFiles))
        if (entry.getFile() != input)
            left.add(entry.getFile().getFileName());
    left.sort(false);
    if (c.exitCode != 0)
    {
        EXPECT_TRUE(left.isEmpty()) << left.joinIntoString(", ");
        return;
    }
    EXPECT_EQ(left.joinIntoString(", "), "out.json, out.wav");
    // Only what decoded was rendered: no silence stands in for the rest.
    const auto json = juce::JSON::parse(report);
    const auto decoded = static_cast<juce::int64>(json["decodedFrames"]);
    EXPECT_GT(decoded, 0);
    EXPECT_EQ(static_cast<juce::int64>(json["output"]["frames"]), decoded);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DamagedInput, ::testing::ValuesIn(cases),
                         [](const auto& test)
                         {
                             auto name =
                                 juce::String(test.param.file)
                                     .retainCharacters(
                                         "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
                             return name.toStdString();
                         });

} // namespace
