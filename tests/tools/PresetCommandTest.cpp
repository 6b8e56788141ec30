/*
 * Runs the built tool through the shell against a preset folder holding one prepared file at a
 * time, and compares its exit status, stdout and stderr with what that kind of file should give. A
 * first run records the factory list, and each row then expects that list plus at most one name.
 * Rows create their files only when their turn comes, after the folder has been emptied. The code
 * relies on POSIX calls and is left out on Windows.
 */
#include "core/ApplicationData.h"
#include "helpers/PresetFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// The built `qolimiter`, run as a user runs it, in the tests' home folder, with stdout and
// stderr kept apart.
struct Run
{
    // Stays -1 for a run that did not exit normally, such as one ended by a signal.
    int status = -1;
    juce::String out, err;
};

// The command that runs what follows it as an unprivileged user when the tests run as root (who
// reads any file, whatever its mode); empty when there is no need, nullopt when it cannot be done.
std::optional<juce::String> unprivileged()
{
    if (::geteuid() != 0)
        return juce::String();
    // A trial run of "true" shows whether setpriv exists and may change the user here.
    if (std::system("setpriv --reuid 65534 --regid 65534 --clear-groups true >/dev/null 2>&1") != 0)
        return std::nullopt;
    // Ends in a space because it is put directly before the quoted program.
    return juce::String("setpriv --reuid 65534 --regid 65534 --clear-groups ");
}

// The shell opens both output files before the prefix takes effect, so they are written with the
// tests' own rights even when the tool runs unprivileged. Arguments go to the shell as they are,
// so the caller quotes names with spaces.
Run qolimiter(const juce::File& folder, const juce::String& arguments, const juce::String& prefix = {})
{
    const auto out = folder.getChildFile("stdout.txt");
    const auto err = folder.getChildFile("stderr.txt");
    const auto command = "cd \"" + folder.getFullPathName() + "\" && " + prefix + "\"" QO_QOLIMITER "\" " +
                         arguments + " >\"" + out.getFullPathName() + "\" 2>\"" + err.getFullPathName() +
                         "\"";
    const int raw = std::system(command.toRawUTF8());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, out.loadFileAsString(), err.loadFileAsString()};
}

// Writes 4800 frames at 48 kHz, which is 0.1 s of 24-bit stereo. A failed ASSERT leaves only this
// function, not the calling test.
void writeSilence(const juce::File& file)
{
    juce::WavAudioFormat wav;
    auto stream = file.createOutputStream();
    ASSERT_NE(stream, nullptr);
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), 48000.0, 2, 24, {}, 0));
    ASSERT_NE(writer, nullptr);
    // The writer owns the stream once it has been created; until then the unique_ptr must keep it,
    // or a failure would leak it.
    stream.release();
    juce::AudioBuffer<float> buffer(2, 4800);
    buffer.clear();
    ASSERT_TRUE(writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples()));
}

} // namespace

// Each row puts one kind of file into the user's preset folder, then runs `qolimiter presets`
// and a render with that preset: the list on stdout holds exactly what loads, one name a line;
// every other file is named on stderr with the reason, and asking for it says the same.
TEST(PresetCommand, EveryKindOfFileIsListedOrNamedWithTheReason)
{
    // The release of 500 is the mark looked for later: a render that prints "release 500 ms" did
    // load this preset.
    const std::string good = "<PARAMS><PARAM id=\"release\" value=\"500\"/></PARAMS>";
    // The test deletes this folder for each row and at the end, so it must run with a home folder
    // of its own.
    const auto presetFolder = qo::core::applicationDataFolder()
                                  .getChildFile("Qo Audio")
                                  .getChildFile("QoLimiter")
                                  .getChildFile("Presets");
    // Two bytes times 120 make 240, and the extension adds 9: 249 bytes, just under the 255 that
    // common file systems allow for a name.
    const auto longName = juce::String::repeatedString(juce::String(juce::CharPointer_UTF8("\xc5\x9f")), 120);
    // Returns a function that writes the file later. The inner capture is by copy, since name and
    // bytes are gone by the time it is called.
    const auto file = [&](const std::string& name, const std::string& bytes)
    { return [=] { return qo::test::writeRawFile(presetFolder, name, bytes); }; };
    const auto path = [&](const char* name) { return presetFolder.getChildFile(name).getFullPathName(); };

    struct Row
    {
        const char* what;
        std::function<bool()> make;
        juce::String listed; // the name on stdout; empty when it is not there
        juce::String said;   // the end of the one line on stderr; empty when nothing
        juce::String asked;  // the name asked for with --preset
        bool needsUnprivileged = false;
    };
    // The faults are narrow. The damaged file is the valid preset cut after 20 bytes, inside the
    // id attribute. The huge one is valid XML followed by 1048576 spaces, so it passes 1 MiB by
    // just the preset's own length. The binary one needs its length given, because its first byte
    // is zero.
    const std::vector<Row> rows = {
        {"damaged",
         file("Broken.qopreset", good.substr(0, 20)),
         {},
         "\"" + path("Broken.qopreset") + "\" is not a preset file: not XML, or damaged",
         "Broken"},
        {"binary",
         file("Binary.qopreset", std::string("\0\1\2\xff", 4)),
         {},
         "\"" + path("Binary.qopreset") + "\" is not a preset file: not XML, or damaged",
         "Binary"},
        {"empty",
         file("Empty.qopreset", ""),
         {},
         "\"" + path("Empty.qopreset") + "\" is not a preset file: empty",
         "Empty"},
        {"huge",
         file("Huge.qopreset", good + std::string(1 << 20, ' ')),
         {},
         "\"" + path("Huge.qopreset") + "\" is not a preset file: larger than 1 MiB",
         "Huge"},
        {"FIFO",
         [&] {
             // Opening a FIFO for reading normally blocks until a writer comes, so a tool that did
             // not check the file type first would hang here.
             return presetFolder.createDirectory().wasOk() &&
                    ::mkfifo(path("Pipe.qopreset").toRawUTF8(), 0644) == 0;
         },
         {},
         "\"" + path("Pipe.qopreset") + "\" is not a preset file: not a regular file",
         "Pipe"},
        {"device link",
         [&]
         {
             // Reading /dev/zero never reaches an end, and the link has to be followed to see that
             // it is no regular file.
             return presetFolder.createDirectory().wasOk() &&
                    ::symlink("/dev/zero", path("Zero.qopreset").toRawUTF8()) == 0;
         },
         {},
         "\"" + path("Zero.qopreset") + "\" is not a preset file: not a regular file",
         "Zero"},
        {"mode 000",
         [&]
         { return file("Locked.qopreset", good)() && ::chmod(path("Locked.qopreset").toRawUTF8(), 0) == 0; },
         {},
         "\"" + path("Locked.qopreset") + "\" is not a preset file: cannot be read (Permission denied)",
         "Locked",
         true},
        {"upper-case extension", file("Loud.QOPRESET", good), {}, {}, "Loud"},
        {"factory name", file("Default.qopreset", good), "Default.qopreset", {}, "Default.qopreset"},
        {"long UTF-8 name", file((longName + ".qopreset").toStdString(), good), longName, {}, longName},
        {"dots only", file("....qopreset", good), "...", {}, "..."},
        {"newline",
         file("Two\nLines.qopreset", good),
         {},
         "\"" + presetFolder.getFullPathName() +
             "/Two\\x0aLines.qopreset\" is not a preset file: its name holds "
             "control characters",
         {}},
        {"invalid UTF-8",
         file("Bad\xff.qopreset", good),
         {},
         "/Bad\\xff.qopreset\" is not a preset file: its name is not valid UTF-8",
         {}},
    };

    juce::TemporaryFile work("qo-preset-command");
    const auto folder = work.getFile();
    ASSERT_TRUE(folder.createDirectory());
    ASSERT_EQ(::chmod(folder.getFullPathName().toRawUTF8(), 0777), 0); // the unprivileged row writes here
    writeSilence(folder.getChildFile("in.wav"));
    // The baseline for every row, taken before any row's file exists.
    const auto factory = qolimiter(folder, "presets");
    ASSERT_EQ(factory.status, 0);
    ASSERT_EQ(juce::StringArray::fromLines(factory.out.trimEnd()).size(), 17) << factory.out;

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // Leaves the row's file as the only one, so that one name or one message can be expected.
        presetFolder.deleteRecursively();
        ASSERT_TRUE(row.make());
        const auto prefix = row.needsUnprivileged ? unprivileged() : juce::String();
        if (!prefix.has_value())
        {
            std::cout << "note: \"" << row.what
                      << "\" needs an unprivileged user, and setpriv is missing; skipped\n";
            continue;
        }

        const auto listed = qolimiter(folder, "presets", *prefix);
        EXPECT_EQ(listed.status, 0);
        // An exact match: the user's preset comes after the factory ones, and a rejected file
        // leaves no trace on stdout.
        EXPECT_EQ(listed.out, factory.out + (row.listed.isEmpty() ? juce::String() : row.listed + "\n"));
        if (row.said.isEmpty())
        {
            EXPECT_EQ(listed.err, "");
        }
        else
        {
            EXPECT_TRUE(listed.err.startsWith("qolimiter: \"")) << listed.err;
            EXPECT_TRUE(listed.err.endsWith(row.said + "\n")) << listed.err;
            // The first line break is also the last character, so there is exactly one message.
            EXPECT_EQ(listed.err.indexOfChar('\n'), listed.err.length() - 1) << listed.err;
        }

        // The rows whose names hold a control character or invalid UTF-8 are checked by the list
        // alone.
        if (row.asked.isEmpty())
            continue;
        const auto rendered =
            qolimiter(folder, "render in.wav out.wav --preset \"" + row.asked + "\"", *prefix);
        if (row.listed.isNotEmpty())
        {
            EXPECT_EQ(rendered.status, 0) << rendered.err;
            EXPECT_TRUE(rendered.out.contains("release 500 ms")) << rendered.out;
        }
        else
        {
            EXPECT_EQ(rendered.status, 1);
            // A FIFO, a device link and a file with an upper-case extension count as no preset at
            // all when asked for by name. The other rejected files repeat the reason that the list
            // gave.
            if (row.said.contains("is not a preset file: not a regular file") || row.said.isEmpty())
            {
                EXPECT_TRUE(rendered.err.startsWith("qolimiter: unknown preset \"" + row.asked + "\""))
                    << rendered.err;
            }
            else
            {
                EXPECT_EQ(rendered.err, "qolimiter: " + row.said + "\n");
            }
        }
    }
    presetFolder.deleteRecursively();
}
#endif
