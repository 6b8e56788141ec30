#include "tools/render/CommandLine.h"
#include "tools/render/CompressedReaders.h"
#include "tools/render/DcOffset.h"
#include "tools/render/ProcessorSetup.h"
#include "tools/render/Renderer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>

using namespace qo::tools;

namespace
{

// The rate that sine(), shapedNoise() and binMagnitude() build in, and writeAudio()'s default. A
// test at another rate has to pass that rate to writeAudio() and generate or rescale its
// frequencies itself.
constexpr double fs = 48000.0;

// Each channel starts channelStep radians later than the one before.
juce::AudioBuffer<float> sine(int channels, int frames, double hz, float amplitude, double phase = 0.0,
                              double channelStep = 1.0)
{
    // With the default step of one radian the channels differ, so a sample-by-sample comparison
    // would also notice swapped or merged channels. Pass 0 where the channels must reach the same
    // sample values.
    juce::AudioBuffer<float> buffer(channels, frames);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            buffer.setSample(ch, i,
                             amplitude * static_cast<float>(std::sin(6.283185307179586 * hz * i / fs + phase +
                                                                     ch * channelStep)));
    return buffer;
}

// googletest builds a new fixture for each test, so file names can repeat between tests, and a
// render in one test never sees the files of another.
class RenderFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Readers and writers are looked up in this list, so it must be filled before writeAudio()
        // or readAudio() is called.
        formats.registerBasicFormats();
        // A fatal failure in SetUp keeps the test body from running, so no test writes into a
        // folder that isn't there.
        ASSERT_TRUE(folder.getFile().createDirectory());
    }

    // Takes relative paths too: "masters/one.flac" names a file in a subfolder, whether or not it
    // exists yet.
    juce::File file(const juce::String& name) const { return folder.getFile().getChildFile(name); }

    // The extension picks the format, so "b.aiff" becomes an AIFF file. An ASSERT that fails in
    // here leaves only this helper, not the test that called it; the failure is still recorded.
    void writeAudio(const juce::File& f, const juce::AudioBuffer<float>& buffer, int bits = 24,
                    double rate = fs)
    {
        auto* format = formats.findFormatForFileExtension(f.getFileExtension());
        ASSERT_NE(format, nullptr);
        // JUCE opens an existing file for appending, so the name should be one that has not been
        // written yet.
        auto stream = f.createOutputStream();
        ASSERT_NE(stream, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer(format->createWriterFor(
            stream.get(), rate, static_cast<unsigned>(buffer.getNumChannels()), bits, {}, 0));
        ASSERT_NE(writer, nullptr);
        // The writer owns the stream once it has been created, so the unique_ptr must let go or
        // the stream would be deleted twice. Releasing only after the null check keeps the stream
        // owned when no writer could be made. The writer's destructor then completes the file's
        // header.
        stream.release();
        ASSERT_TRUE(writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples()));
    }

    // Returns a buffer with no channels and no samples when the file can't be opened as audio,
    // which is why callers check the channel or sample count before indexing into it.
    juce::AudioBuffer<float> readAudio(const juce::File& f, juce::String* formatName = nullptr)
    {
        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(f));
        if (reader == nullptr)
            return {};
        juce::AudioBuffer<float> buffer(static_cast<int>(reader->numChannels),
                                        static_cast<int>(reader->lengthInSamples));
        // Reading into a float buffer converts integer formats to the -1 to 1 scale, so files of
        // different bit depths compare directly.
        reader->read(&buffer, 0, buffer.getNumSamples(), 0, true, true);
        if (formatName != nullptr)
            *formatName = reader->getFormatName();
        return buffer;
    }

    // Every file in the folder with its size and modification time, to prove nothing changed.
    juce::StringArray listing() const
    {
        // An entry is the bare name followed by the size, for folders as well as visible files,
        // subfolders included. Contents are not part of it, so a test that cares about them reads
        // the file.
        juce::StringArray names;
        for (const auto& f : folder.getFile().findChildFiles(
                 juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, true, "*"))
            names.add(f.getFileName() + " " + juce::String(f.getSize()));
        // The first pass leaves hidden files out. This one adds names starting with a dot, so a
        // leftover temporary file of that kind changes the listing too.
        for (const auto& f : folder.getFile().findChildFiles(juce::File::findFiles, true, ".*"))
            names.add(f.getFileName() + " (hidden)");
        // The order in which a directory is searched is not fixed; sorting makes two listings
        // comparable with ==.
        names.sort(false);
        return names;
    }

    // Runs one command line with the test folder as the base for relative names, and returns the
    // exit code. It leaves the trailing arguments of runCommandLine at their defaults, which means
    // no progress display.
    int run(const juce::String& line)
    {
        // Emptying both streams first means that out and err hold the text of the latest run
        // alone, so a message from an earlier case can't satisfy a later check.
        out.str({});
        err.str({});
        // Splits at spaces outside double quotes but keeps the quotes in the token: --preset "No
        // Such Preset" gives two tokens, the second still quoted until the loop below strips it.
        auto args = juce::StringArray::fromTokens(line, " ", "\"");
        for (auto& arg : args)
            arg = arg.unquoted(); // as the shell does
        return runCommandLine(args, folder.getFile(), out, err);
    }

    // Renders with default parameters and hands back the unrounded figures. It checks nothing
    // itself, so the caller has to look at outcome.result before using the report.
    RenderOutcome renderFiles(const juce::String& in, const juce::String& outName, bool keepLatency = false)
    {
        RenderRequest request;
        request.input = file(in);
        request.output = file(outName);
        request.keepLatency = keepLatency;
        return render(request);
    }

    // Constructing this only picks an unused path. SetUp turns the path into a directory, and the
    // destructor deletes it when the test ends.
    juce::TemporaryFile folder{"qo-render-test"};
    juce::AudioFormatManager formats;
    std::ostringstream out, err;
};

} // namespace

TEST_F(RenderFiles, BadInputFailsClearlyAndWritesNothing)
{
    writeAudio(file("in.wav"), sine(2, 4800, 1000.0, 0.1f));
    writeAudio(file("three.wav"), sine(3, 4800, 1000.0, 0.1f));
    writeAudio(file("empty.wav"), juce::AudioBuffer<float>(2, 0));
    file("text.wav").replaceWithText("this is not audio");
    {
        juce::MemoryBlock whole;
        ASSERT_TRUE(file("in.wav").loadFileAsData(whole));
        ASSERT_TRUE(file("cut.wav").replaceWithData(whole.getData(), whole.getSize() / 2));
    }
    file("sub").createDirectory();
    file("plain").replaceWithText("a file where a folder is expected");
    file("kept.wav").replaceWithText("an earlier result");

    const struct
    {
        const char* line;
        int code;
        const char* message;
    } cases[] = {
        {"render missing.wav out.wav", exitFailed, "no such file"},
        {"render sub out.wav", exitFailed, "is a folder"},
        {"render text.wav out.wav", exitFailed, "is not an audio file"},
        {"render three.wav out.wav", exitFailed, "has 3 channels; only mono and stereo"},
        {"render empty.wav out.wav", exitFailed, "contains no audio"},
        {"render cut.wav out.wav", exitFailed, "is cut off"},
        {"render in.wav kept.wav --preset \"No Such Preset\"", exitFailed,
         "unknown preset \"No Such Preset\""},
        {"render in.wav kept.wav --gain 25", exitFailed, "--gain 25 is out of range: -24 to 24 dB"},
        {"render in.wav kept.wav --gain -25", exitFailed, "--gain -25 is out of range: -24 to 24 dB"},
        {"render in.wav kept.wav --ceiling 0", exitFailed, "--ceiling 0 is out of range: -24 to -0.1 dB"},
        {"render in.wav kept.wav --release 5", exitFailed, "--release 5 is out of range: 10 to 1000 ms"},
        {"render in.wav nowhere/out.wav", exitOutputFailed, "does not exist"},
        {"render in.wav plain/out.wav", exitOutputFailed, "is not a folder"},
        {"render in.wav sub", exitOutputFailed, "is a folder"},
        {"render in.wav out.mp3", exitOutputFailed, "unknown output format"},
        {"render in.wav out", exitOutputFailed, "no file extension"},
        {"render in.wav out.flac --bits 32", exitOutputFailed, "FLAC files hold 16 or 24 bits, not 32"},
        {"render in.wav out.aiff --bits 32", exitOutputFailed, "AIFF files hold 16 or 24 bits"},
        {"render in.wav in.wav", exitFailed, "would overwrite the input"},
        {"render in.wav out.wav --plot in.wav", exitUsage, "would overwrite the input"},
        {"render in.wav out.wav --plot out.wav", exitUsage, "given for two outputs"},
        {"render in.wav out.wav --plot nowhere/p.png", exitOutputFailed, "does not exist"},
        {"render in.wav out.wav --block 0", exitUsage, "--block"},
    };

    const auto before = listing();
    for (const auto& c : cases)
    {
        EXPECT_EQ(run(c.line), c.code) << c.line;
        EXPECT_TRUE(juce::String(err.str()).contains(c.message)) << c.line << " -> " << err.str();
        EXPECT_EQ(listing(), before) << c.line;
    }
    EXPECT_EQ(file("kept.wav").loadFileAsString(), "an earlier result");
}

// The conventions of command-line tools: the version, the help wherever it is asked for, and a
// warning for an option that could not change the file.
TEST_F(RenderFiles, VersionHelpAndOptionsThatChangeNothing)
{
    EXPECT_EQ(run("--version"), exitOk);
    EXPECT_EQ(out.str(), "qolimiter " QO_VERSION "\n");
    for (const char* line : {"help", "help render", "render --help", "render in.wav out.wav -h"})
    {
        EXPECT_EQ(run(line), exitOk) << line;
        EXPECT_NE(out.str().find("Exit status: 0 every file written"), std::string::npos) << line;
    }
    EXPECT_EQ(run("help nonsense"), exitUsage);

    writeAudio(file("in.wav"), sine(2, 24000, 440.0, 0.5f));
    const struct
    {
        const char* line;
        const char* warning; // empty: none
    } cases[]{
        {"render in.wav a.wav --bits 32 --dither shaped", "--dither changes nothing"},
        {"render in.wav b.wav --bits 24 --dither shaped", ""},
        {"render in.wav c.wav --rate 48000", "--rate 48000 changes nothing"},
        {"render in.wav d.wav --rate 44100", ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(run(c.line), exitOk) << c.line << err.str();
        if (*c.warning)
        {
            EXPECT_NE(err.str().find(c.warning), std::string::npos) << c.line << ": " << err.str();
        }
        else
        {
            EXPECT_EQ(err.str().find("warning"), std::string::npos) << c.line << ": " << err.str();
        }
    }
}

TEST_F(RenderFiles, AnInterruptedRenderLeavesNoFile)
{
    writeAudio(file("in.wav"), sine(2, 48000, 440.0, 0.5f));
    // Set before the render starts, so the interruption does not depend on timing. The request
    // holds only a pointer, so the flag has to outlive the call to render().
    const std::atomic<bool> cancel{true};
    RenderRequest request;
    request.input = file("in.wav");
    request.output = file("out.wav");
    request.cancel = &cancel;
    const auto before = listing();
    EXPECT_TRUE(render(request).result.failed());
    EXPECT_EQ(listing(), before);
}

// A signal far under the ceiling passes almost unchanged, so the output must line up with
// the input sample for sample: the latency is taken out and the tail flushed.
TEST_F(RenderFiles, RoundTripKeepsFormatLengthAndAlignment)
{
    // Input and output formats differ in two of the three cases, and one is mono, so conversion
    // between containers and the channel count are covered along with alignment.
    const struct
    {
        const char* in;
        const char* out;
        int channels;
        const char* format;
    } cases[] = {{"a.wav", "a-out.wav", 2, "WAV"},
                 {"b.aiff", "b-out.flac", 1, "FLAC"},
                 {"c.flac", "c-out.aif", 2, "AIFF"}};

    for (const auto& c : cases)
    {
        // An odd length is no multiple of an even block size, so the last block is a short one and
        // a renderer that dropped or padded it would fail the length check.
        const auto input = sine(c.channels, 12345, 1000.0, 0.089f); // -21 dBFS, 20 dB under the ceiling
        writeAudio(file(c.in), input);
        // Both passes write to the same output name, so the second also replaces an existing file.
        for (bool keep : {false, true})
        {
            const auto outcome = renderFiles(c.in, c.out, keep);
            ASSERT_TRUE(outcome.result.wasOk()) << outcome.result.getErrorMessage();
            const auto latency = outcome.report.latencySamples;
            // The latency is used as an index offset below, so it must not be negative.
            EXPECT_GE(latency, 0);
            juce::String formatName;
            const auto output = readAudio(file(c.out), &formatName);
            EXPECT_TRUE(formatName.contains(c.format)) << formatName;
            ASSERT_EQ(output.getNumChannels(), c.channels);
            // Fatal because the loop below indexes up to the input's length plus the offset. With
            // the latency kept, the file grows by exactly that many samples, so the whole input is
            // still in it, only later.
            ASSERT_EQ(output.getNumSamples(), input.getNumSamples() + (keep ? latency : 0)) << c.in;
            const int offset = keep ? latency : 0;
            // The largest difference over all channels and samples. A shift by one sample would
            // show as the steepest slope of the tone: 0.089 * 2 * pi * 1000 / 48000, about 0.012.
            float worst = 0.0f;
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    worst =
                        std::max(worst, std::abs(output.getSample(ch, i + offset) - input.getSample(ch, i)));
            // One sample of misalignment would be 0.012 here; the limiter's bend is far below.
            EXPECT_LT(worst, 0.002f) << c.in << (keep ? " keeping latency" : "");
        }
    }
    EXPECT_EQ(
        file("a-out.wav").getParentDirectory().findChildFiles(juce::File::findFiles, false, ".*").size(), 0)
        << "no temporary file is left behind";
}

// A tone at a quarter of the sample rate, an eighth of a period off the sample grid: its
// samples sit at 0.707 of its crest, so the true peak is 3 dB above the sample peak.
TEST_F(RenderFiles, TruePeakAgreesWithAnIndependentMeter)
{
    // The crest of 0.25 is -12.04 dB, while the samples reach only 0.25 * 0.707 = 0.177, or -15.05
    // dB. The channel step is 0 because the default of one radian would move the right channel's
    // samples up to about 0.244 and the gap between the two peaks would almost vanish.
    const float amplitude = 0.25f;
    writeAudio(file("in.wav"), sine(2, 96000, fs / 4.0, amplitude, 0.7853981633974483, 0.0), 32);
    ASSERT_EQ(run("render in.wav out.wav --report report.txt"), exitOk) << err.str();

    // The same render again through the direct call, to have the numbers unrounded. Both use
    // default settings, so the text report written above must show the same figures.
    const auto outcome = renderFiles("in.wav", "out2.wav");
    ASSERT_TRUE(outcome.result.wasOk());
    const auto& report = outcome.report;
    EXPECT_NEAR(report.in.samplePeakDb, 20.0 * std::log10(amplitude * std::sqrt(0.5)), 0.05);
    // libebur128's interpolation filter reads a tone this close to Nyquist about 0.1 dB high.
    EXPECT_NEAR(report.in.truePeakDb, 20.0 * std::log10(amplitude), 0.15);

    // The output file read back and measured with the library directly.
    const auto output = readAudio(file("out2.wav"));
    auto* state = ebur128_init(2, 48000, EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_I);
    std::vector<float> frames(static_cast<size_t>(output.getNumSamples()) * 2);
    // libebur128 takes interleaved samples: left and right of frame 0, then left and right of
    // frame 1. The count passed to it is in frames, half the size of this vector.
    for (int i = 0; i < output.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            frames[static_cast<size_t>(i * 2 + ch)] = output.getSample(ch, i);
    ebur128_add_frames_float(state, frames.data(), static_cast<size_t>(output.getNumSamples()));
    double left = 0.0, right = 0.0, lufs = 0.0;
    ebur128_true_peak(state, 0, &left);
    ebur128_true_peak(state, 1, &right);
    ebur128_loudness_global(state, &lufs);
    ebur128_destroy(&state);
    // The library returns peaks as linear amplitudes, one per channel, and loudness already in
    // LUFS. So only the peaks are converted, and the louder channel is what the report's single
    // figure is held against.
    EXPECT_NEAR(report.out.truePeakDb, 20.0 * std::log10(std::max(left, right)), 0.1);
    EXPECT_NEAR(report.out.loudnessLufs, lufs, 0.1);

    const auto text = file("report.txt").loadFileAsString();
    EXPECT_TRUE(text.contains("true peak (BS.1770)")) << text;
    EXPECT_TRUE(text.contains(juce::String(report.in.truePeakDb, 2) + " dBTP")) << text;
    EXPECT_TRUE(text.contains("latency:  " + juce::String(report.latencySamples) + " samples")) << text;
}

// Long work shows where it is on a terminal's error stream, in one line rewritten in place and
// cleared at the end; a pipe or a file gets nothing of it.
TEST_F(RenderFiles, ProgressGoesToATerminalOnly)
{
    writeAudio(file("long.wav"), sine(2, 48000, 440.0, 0.5f));
    // Blocks of 64 split the 48000 frames into 750 steps of about 0.13 % each, fine enough for the
    // display to pass through 50 %.
    auto args = juce::StringArray::fromTokens("render long.wav out.wav --block 64", " ", "");
    std::ostringstream terminalOut, terminal;
    // Calls runCommandLine directly because run() can't pass the last argument, which makes the
    // error stream count as a terminal.
    ASSERT_EQ(runCommandLine(args, folder.getFile(), terminalOut, terminal, nullptr, true), exitOk);
    const auto shown = terminal.str();
    EXPECT_NE(shown.find("\rlong.wav: rendering 0 %"), std::string::npos) << shown;
    EXPECT_NE(shown.find("rendering 50 %"), std::string::npos);
    // The four characters are a carriage return and the three-character terminal sequence that
    // erases to the end of the line.
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K") << "the line is cleared at the end";

    // A loudness search shows its measuring renders the same way, before the one that writes.
    args = juce::StringArray::fromTokens("render long.wav out3.wav --target-lufs -20", " ", "");
    // The tone is louder than -20 LUFS, so the exit code is left unchecked; what matters is that
    // the output was still written and that the search was shown before the render.
    std::ostringstream searchOut, search;
    runCommandLine(args, folder.getFile(), searchOut, search, nullptr, true); // louder already: exit 1
    ASSERT_TRUE(file("out3.wav").existsAsFile()) << search.str();
    const auto searching = search.str();
    const auto finding = searching.find("\rlong.wav: finding the gain for -20.0 LUFS, 0 %");
    EXPECT_NE(finding, std::string::npos) << searching;
    EXPECT_GT(searching.find("\rlong.wav: rendering 0 %"), finding);

    ASSERT_EQ(run("render long.wav out2.wav --block 64"), exitOk);
    EXPECT_TRUE(err.str().empty()) << err.str();
}

// The report for scripts: the same figures under stable keys with their units, rounded to what they
// are measured to; the loudness of silence, which has no value, is null rather than a number JSON
// cannot hold.
TEST_F(RenderFiles, TheJsonReportCarriesTheFiguresUnderStableKeys)
{
    // 3 s quiet, then 1 s loud: the loudest 400 ms lie in the loud second, the loudest 3 s end with it.
    auto tone = sine(2, 4 * 48000, 997.0, 0.9f);
    tone.applyGain(0, 3 * 48000, 0.1f);
    writeAudio(file("tone.wav"), tone);
    const juce::String line = "render tone.wav out.wav --gain 3.53 --report report.json";
    ASSERT_EQ(run(line), exitOk) << err.str();
    const auto outcome = renderFiles("tone.wav", "again.wav");
    const auto json = juce::JSON::parse(file("report.json"));
    ASSERT_TRUE(json.isObject()) << file("report.json").loadFileAsString();
    const auto& input = json["input"];
    EXPECT_EQ(input["file"].toString(), file("tone.wav").getFullPathName());
    EXPECT_EQ(static_cast<juce::int64>(input["frames"]), 4 * 48000);
    EXPECT_NEAR(static_cast<double>(input["truePeakDbtp"]), outcome.report.in.truePeakDb, 0.01);
    EXPECT_NEAR(static_cast<double>(input["loudnessLufs"]), outcome.report.in.loudnessLufs, 0.01);
    EXPECT_TRUE(input["loudnessRangeLu"].isDouble());
    const auto& output = json["output"];
    EXPECT_LE(static_cast<double>(output["samplePeakDbfs"]), -1.0);
    EXPECT_LT(static_cast<double>(json["maxGainReductionDb"]), -1.0);
    EXPECT_EQ(static_cast<double>(json["settings"]["inputGainDb"]), 3.53) << "rounded";
    EXPECT_EQ(static_cast<int>(json["latencySamples"]), outcome.report.latencySamples);

    EXPECT_EQ(static_cast<int>(json["schemaVersion"]), 1);
    EXPECT_EQ(json["version"].toString(), QO_VERSION);
    juce::StringArray given;
    for (const auto& argument : *json["commandLine"].getArray())
        given.add(argument.toString());
    EXPECT_EQ(given, juce::StringArray::fromTokens(line, " ", ""));
    EXPECT_EQ(static_cast<double>(json["settings"]["releaseMs"]), 100.0);
    EXPECT_TRUE(static_cast<bool>(json["settings"]["truePeak"]));
    EXPECT_EQ(static_cast<int>(output["bits"]), 24);
    EXPECT_EQ(output["dither"].toString(), "tpdf");
    // A stereo tone's loudness is its peak level in dB.
    EXPECT_NEAR(static_cast<double>(input["maxMomentaryLufs"]), 20.0 * std::log10(0.9), 0.05);
    EXPECT_NEAR(static_cast<double>(input["maxShortTermLufs"]), 10.0 * std::log10((2 * 0.0081 + 0.81) / 3),
                0.05);
    EXPECT_NEAR(static_cast<double>(output["maxMomentaryLufs"]),
                static_cast<double>(output["samplePeakDbfs"]), 0.3)
        << "the loud second held to the ceiling";
    EXPECT_LT(static_cast<double>(output["maxShortTermLufs"]),
              static_cast<double>(output["maxMomentaryLufs"]));
    EXPECT_EQ(static_cast<double>(input["loudnessLufs"]),
              std::round(outcome.report.in.loudnessLufs * 100.0) / 100.0);

    // "Changed" only when a preset was given and an explicit value moved it.
    const struct
    {
        const char* options;
        bool presetChanged;
    } presets[] = {{"--preset Default", false},
                   {"--preset Default --release 50", true},
                   {"--preset Default --ceiling -1", false}, // the preset's own value
                   {"--preset Default --gain -3", true},     // the renderer's gain, on the input
                   {"--release 50", false}};
    for (const auto& c : presets)
    {
        ASSERT_EQ(run("render tone.wav p.wav --force --report p.json " + juce::String(c.options)), exitOk)
            << err.str();
        EXPECT_EQ(static_cast<bool>(juce::JSON::parse(file("p.json"))["settings"]["presetChanged"]),
                  c.presetChanged)
            << c.options;
    }

    juce::AudioBuffer<float> silence(1, 48000);
    silence.clear();
    writeAudio(file("silence.wav"), silence);
    ASSERT_EQ(run("render silence.wav quiet.wav --report quiet.json"), exitOk) << err.str();
    const auto quiet = juce::JSON::parse(file("quiet.json"));
    EXPECT_TRUE(quiet["input"]["loudnessLufs"].isVoid());
    EXPECT_TRUE(quiet["input"]["samplePeakDbfs"].isVoid());
}

// The command-line run shows that the options are parsed and named in the report; the direct
// render that follows shows two of them acting on the audio. A tone at 0.99 is about 5.9 dB over
// the -6 dB ceiling, hence a reduction beyond 4 dB.
TEST_F(RenderFiles, SettingsReachTheProcessor)
{
    writeAudio(file("loud.wav"), sine(2, 24000, 997.0, 0.99f));
    ASSERT_EQ(run("render loud.wav out.wav --ceiling -6 --true-peak off --release 50 --report r.txt"), exitOk)
        << err.str();
    RenderRequest request;
    request.input = file("loud.wav");
    request.output = file("out.wav");
    request.parameters.ceilingDb = -6.0f;
    request.parameters.truePeak = false;
    const auto outcome = render(request);
    ASSERT_TRUE(outcome.result.wasOk());
    EXPECT_LE(outcome.report.out.samplePeakDb, -6.0 + 0.01);
    EXPECT_LT(outcome.report.maxGainReductionDb, -4.0f);
    EXPECT_TRUE(file("r.txt").loadFileAsString().contains("ceiling -6.0 dB, release 50 ms, true peak off"));
}

TEST(ProcessorSetup, PresetsStartFromDefaultsAndExplicitValuesOverrideThem)
{
    qo::plugins::qolimiter::Processor processor;
    ParameterSettings settings;
    settings.gainDb = 7.0f;
    settings.truePeak = false;
    ASSERT_TRUE(applySettings(processor, settings).wasOk());
    EXPECT_EQ(describeSettings(processor), "gain 7.0 dB, ceiling -1.0 dB, release 100 ms, true peak off");

    settings = {};
    settings.preset = "Master - CD Sample Peak";
    ASSERT_TRUE(applySettings(processor, settings).wasOk());
    EXPECT_EQ(describeSettings(processor), "gain 3.0 dB, ceiling -0.2 dB, release 80 ms, true peak off");

    settings.preset = "Bus - Mix Bus Safety";
    settings.releaseMs = 333.0f;
    ASSERT_TRUE(applySettings(processor, settings).wasOk());
    EXPECT_EQ(describeSettings(processor), "gain 0.0 dB, ceiling -0.5 dB, release 333 ms, true peak on");
    EXPECT_EQ(listPresets().names.size(), 17);
    EXPECT_EQ(listPresets().names[0], "Default");
}

namespace
{
// The magnitude of one DFT bin (Goertzel), in full-scale units times the length.
double binMagnitude(const float* x, int n, double hz)
{
    // The frequency is taken relative to fs. A sine of amplitude A with whole cycles in n samples
    // gives A * n / 2, so a caller who wants the amplitude divides by n / 2.
    const double w = 6.283185307179586 * hz / fs, c = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double s = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // Takes the magnitude from the last two states alone, so the phase of the tone has no
    // influence on the result.
    return std::sqrt(s1 * s1 + s2 * s2 - c * s1 * s2);
}

double rmsOf(const juce::AudioBuffer<float>& buffer)
{
    // Averages over all channels together. An empty buffer gives 0 / 0, which is not a number and
    // fails a comparison with EXPECT_NEAR.
    double sum = 0.0;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            sum += double(buffer.getSample(ch, i)) * buffer.getSample(ch, i);
    return std::sqrt(sum / (buffer.getNumChannels() * buffer.getNumSamples()));
}
} // namespace

// A -90 dBFS tone in a 16-bit master: rounded alone it is a staircase, its odd harmonics barely
// under it; with the default TPDF dither they sink into an even noise floor.
TEST_F(RenderFiles, DitherTurnsAQuietToneSDistortionIntoNoise)
{
    constexpr int frames = 96000; // 1 Hz bins: every harmonic sits on one
    // -90 dBFS is an amplitude of 0.0000316, about 1.04 steps of a 16-bit file, so plain rounding
    // leaves little more than -1, 0 and 1. The input is written at 32 bits so that the steps come
    // from the render and not from the input file.
    writeAudio(file("quiet.wav"), sine(1, frames, 1000.0, std::pow(10.0f, -90.0f / 20.0f)), 32);
    ASSERT_EQ(run("render quiet.wav dithered.wav --bits 16"), exitOk) << err.str();
    EXPECT_NE(out.str().find("16 bit, 2.000 s, TPDF dither"), std::string::npos) << out.str();
    ASSERT_EQ(run("render quiet.wav rounded.wav --bits 16 --dither off"), exitOk) << err.str();

    // The strongest of harmonics 2 to 10, in dB relative to the tone. The length holds 2000 whole
    // cycles at 1000 Hz and whole multiples of that at the harmonics, so the tone itself doesn't
    // leak into their bins.
    const auto worstHarmonicDb = [&](const char* name)
    {
        const auto output = readAudio(file(name));
        const float* x = output.getReadPointer(0);
        const double tone = binMagnitude(x, frames, 1000.0);
        double worst = 0.0;
        for (int k = 2; k <= 10; ++k)
            worst = std::max(worst, binMagnitude(x, frames, 1000.0 * k));
        return 20.0 * std::log10(worst / tone);
    };
    EXPECT_GT(worstHarmonicDb("rounded.wav"), -20.0) << "the staircase this guards against";
    // The noise in one 1 Hz bin lies about 50 dB under this tone; no harmonic rises above it.
    EXPECT_LT(worstHarmonicDb("dithered.wav"), -40.0);
    ASSERT_EQ(run("render quiet.wav shaped.wav --bits 16 --dither shaped"), exitOk) << err.str();
    EXPECT_LT(worstHarmonicDb("shaped.wav"), -40.0);
}

// Shaped dither takes its noise out of the range the ear hears best: less of it up to 8 kHz than
// plain TPDF, more above 15 kHz.
TEST_F(RenderFiles, ShapedDitherMovesTheNoiseUp)
{
    juce::AudioBuffer<float> silence(1, 96000);
    silence.clear();
    writeAudio(file("silence.wav"), silence, 32);
    // Mean noise power per bin over a band, probed every 97 Hz: 82 bins from 100 to 8000 Hz, 83
    // from 15000 to 23000 Hz. The result isn't scaled to full scale, so it only means something as
    // a difference between files of equal length.
    const auto bandDb = [&](const char* name, double fromHz, double toHz)
    {
        const auto output = readAudio(file(name));
        double power = 0.0;
        int bins = 0;
        for (double hz = fromHz; hz <= toHz; hz += 97.0, ++bins) // 1 Hz bins, a sample of them
            power += std::pow(binMagnitude(output.getReadPointer(0), output.getNumSamples(), hz), 2.0);
        return 10.0 * std::log10(power / bins);
    };
    // No --dither here: the default is TPDF, which makes this the reference for the shaped file.
    ASSERT_EQ(run("render silence.wav tpdf.wav --bits 16"), exitOk);
    ASSERT_EQ(run("render silence.wav shaped.wav --bits 16 --dither shaped"), exitOk);
    EXPECT_LT(bandDb("shaped.wav", 100.0, 8000.0), bandDb("tpdf.wav", 100.0, 8000.0) - 6.0);
    EXPECT_GT(bandDb("shaped.wav", 15000.0, 23000.0), bandDb("tpdf.wav", 15000.0, 23000.0) + 6.0);
    EXPECT_NE(out.str().find("shaped dither"), std::string::npos);
}

TEST_F(RenderFiles, DitherIsTpdfOfOneLsbAndKeepsTheCeiling)
{
    juce::AudioBuffer<float> silence(2, 48000);
    silence.clear();
    writeAudio(file("silence.wav"), silence, 32);
    juce::AudioBuffer<float> loud(2, 48000);
    // A fixed seed gives the same samples in each run of the test. nextFloat() lies from 0 up to
    // but not including 1, so the samples spread over nearly the full scale.
    juce::Random random(7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < loud.getNumSamples(); ++i)
            loud.setSample(ch, i, random.nextFloat() * 2.0f - 1.0f);
    writeAudio(file("loud.wav"), loud, 32);

    // Rounded TPDF of +/-1 LSB leaves -1, 0 and +1 LSB, a quarter of them non-zero: 0.5 LSB RMS.
    ASSERT_EQ(run("render silence.wav noise.wav --bits 16"), exitOk) << err.str();
    // The input is silent, so what the file holds is the dither alone. Half a step is 0.5 / 32768,
    // or -96.3 dBFS.
    EXPECT_NEAR(20.0 * std::log10(rmsOf(readAudio(file("noise.wav")))), 20.0 * std::log10(0.5 / 32768.0),
                0.5);

    for (const auto& [bits, dither] : {std::pair{16, "tpdf"}, std::pair{24, "tpdf"}, std::pair{16, "shaped"}})
    {
        const auto name = "loud" + juce::String(bits) + dither + ".wav";
        // 12 dB of gain on noise that already reaches full scale keeps the limiter working right
        // at the ceiling, where added dither would be the first thing to push a sample over.
        ASSERT_EQ(run("render loud.wav " + name + " --gain 12 --ceiling -1 --dither " + dither + " --bits " +
                      juce::String(bits)),
                  exitOk);
        const auto output = readAudio(file(name));
        // There is no tolerance here. -1 dB is 29204.5 of 32768 steps, so at 16 bits a sample of
        // 29204 passes and 29205 fails.
        EXPECT_LE(output.getMagnitude(0, output.getNumSamples()), juce::Decibels::decibelsToGain(-1.0f))
            << bits << " bit, " << dither;
    }
}

TEST_F(RenderFiles, DitherRepeatsByteForByteAndLeavesFloatingPointAlone)
{
    writeAudio(file("in.wav"), sine(2, 20000, 440.0, 0.3f), 32);
    const auto bytes = [&](const char* name)
    {
        juce::MemoryBlock block;
        file(name).loadFileAsData(block);
        return block;
    };
    // The first pair differs only in block size, the second only in the dither option. For the
    // first to match, the noise must start from the same state in each render and must not depend
    // on where blocks begin.
    for (const char* line :
         {"render in.wav a.wav --bits 16 --block 64", "render in.wav b.wav --bits 16 --block 4096",
          "render in.wav f1.wav --bits 32", "render in.wav f2.wav --bits 32 --dither off"})
        ASSERT_EQ(run(line), exitOk) << line << ": " << err.str();
    EXPECT_EQ(bytes("a.wav"), bytes("b.wav")) << "the same noise at any block size";
    // Dither has no part in a 32-bit output, so leaving it at its default and switching it off
    // must give identical files.
    EXPECT_EQ(bytes("f1.wav"), bytes("f2.wav"));
    EXPECT_EQ(run("render in.wav c.wav --dither pink"), exitUsage);
    EXPECT_NE(err.str().find("--dither expects tpdf, shaped or off"), std::string::npos) << err.str();
}

namespace
{
// Programme-like material for the loudness search: `seconds` of noise, shaped by `envelope`.
juce::AudioBuffer<float> shapedNoise(double seconds, float level,
                                     const std::function<float(double)>& envelope)
{
    // The right channel is a copy of the left at 0.9. The seed is fixed, so calls with the same
    // length and envelope return the same noise apart from the level, which scales the signal but
    // does not cap its peaks.
    juce::AudioBuffer<float> buffer(2, static_cast<int>(seconds * fs));
    juce::Random random(11);
    float low = 0.0f;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        // A one-pole low-pass at roughly 400 Hz: each sample moves 5 % of the way towards fresh
        // white noise.
        low += 0.05f * (random.nextFloat() * 2.0f - 1.0f - low); // weight in the low end, as music has
        // The filter leaves about 0.16 of the noise's RMS, and the factor 6 brings it back to
        // nearly 1. The 0.7 and 0.3 therefore mix low end and white noise of similar strength.
        const float v =
            level * envelope(i / fs) * (0.7f * low * 6.0f + 0.3f * (random.nextFloat() * 2.0f - 1.0f));
        buffer.setSample(0, i, v);
        buffer.setSample(1, i, 0.9f * v);
    }
    return buffer;
}
} // namespace

// The search reaches the target within 0.1 LU in a few renders, from below as from above, or says
// why it cannot: too quiet for 24 dB of gain, too loud for -24 dB, or held back by the limiter (it
// still renders, at the end of the range).
TEST_F(RenderFiles, ALoudnessTargetIsReachedOrTheReasonGiven)
{
    const struct
    {
        const char* name;
        juce::AudioBuffer<float> signal;
        float targetLufs;
        int exitCode;
        const char* message;
        const char* limitedBy; // what the report says kept a missed target out of reach
    } cases[] = {
        {"mix", shapedNoise(12.0, 0.3f, [](double t) { return 0.6f + 0.4f * float(std::sin(t * 3.0)); }),
         -14.0f, exitOk, "", ""},
        {"speech", shapedNoise(12.0, 0.2f, [](double t) { return std::fmod(t, 0.3) < 0.18 ? 1.0f : 0.05f; }),
         -16.0f, exitOk, "", ""},
        {"sine", sine(2, 12 * 48000, 1000.0, 0.1f), -12.0f, exitOk, "", ""},
        {"faint", sine(2, 12 * 48000, 1000.0, 0.001f), -10.0f, exitFailed,
         "cannot be reached with up to 24 dB of gain: rendered at 24.00 dB,", "gainRange"},
        // The limiter holds a full-scale tone to the ceiling: more gain adds no loudness.
        {"squashed", sine(2, 12 * 48000, 1000.0, 0.9f), -1.0f, exitFailed,
         "; the limiter already takes up to", "gainReduction"},
        // A loud master comes down to the streaming targets, by a gain below 0 dB.
        {"loud", shapedNoise(12.0, 0.9f, [](double t) { return 0.8f + 0.2f * float(std::sin(t * 2.0)); }),
         -14.0f, exitOk, "", ""},
        {"louder", shapedNoise(12.0, 0.9f, [](double t) { return 0.8f + 0.2f * float(std::sin(t * 2.0)); }),
         -16.0f, exitOk, "", ""},
        {"blaring", sine(2, 12 * 48000, 1000.0, 0.9f), -60.0f, exitFailed,
         "cannot be reached with down to -24 dB", "gainRange"},
    };
    for (const auto& c : cases)
    {
        const juce::String in = juce::String(c.name) + ".wav", report = juce::String(c.name) + ".json";
        writeAudio(file(in), c.signal);
        EXPECT_EQ(run("render " + in + " out-" + in + " --target-lufs " + juce::String(c.targetLufs) +
                      " --report " + report),
                  c.exitCode)
            << c.name << ": " << err.str();
        EXPECT_NE(err.str().find(c.message), std::string::npos) << c.name << ": " << err.str();
        const auto json = juce::JSON::parse(file(report));
        const auto& target = json["loudnessTarget"];
        ASSERT_TRUE(target.isObject()) << c.name << ": the report was written, and the output";
        const double reached = json["output"]["loudnessLufs"];
        if (c.exitCode == exitOk)
        {
            EXPECT_NEAR(reached, c.targetLufs, 0.1) << c.name;
            EXPECT_LE(int(target["measuringRenders"]) + 1, 6) << c.name << ": renders in all";
        }
        else
        {
            EXPECT_EQ(double(target["gainDb"]), reached < c.targetLufs ? 24.0 : -24.0) << c.name;
        }
        EXPECT_EQ(target["limitedBy"].toString(), c.limitedBy) << c.name;
        if (c.exitCode == exitOk && juce::String(c.name).startsWith("loud"))
        {
            EXPECT_LT(double(target["gainDb"]), 0.0) << c.name << ": brought down";
        }
    }
    EXPECT_EQ(run("render mix.wav x.wav --target-lufs -14 --gain 3"), exitUsage);
    EXPECT_NE(err.str().find("leave out --gain"), std::string::npos);
}

// DC is measured channel by channel and warned of over -40 dBFS: the limiter holds it to the
// ceiling with the music, so a loudness target is out of reach until --dc-filter takes it off.
TEST_F(RenderFiles, DcIsReportedAndTheFilterLetsALoudnessTargetBeReached)
{
    auto signal = sine(2, 12 * 48000, 1000.0, 0.1f); // -20 dBFS
    for (int i = 0; i < signal.getNumSamples(); ++i)
    {
        signal.getWritePointer(0)[i] += 0.27f;  // -11.37 dBFS
        signal.getWritePointer(1)[i] += 0.003f; // -50.46 dBFS, under the warning
    }
    writeAudio(file("dc.wav"), signal, 32);

    ASSERT_EQ(run("render dc.wav plain.wav --report plain.json"), exitOk) << err.str();
    EXPECT_NE(err.str().find("warning: the input has a DC offset over -40 dBFS (left -11.37 dBFS)"),
              std::string::npos)
        << err.str();
    EXPECT_NE(err.str().find("--dc-filter"), std::string::npos) << err.str();
    EXPECT_NE(out.str().find("warning:  the input has a DC offset"), std::string::npos) << out.str();
    const auto plain = juce::JSON::parse(file("plain.json"));
    const auto* dc = plain["input"]["dcOffsetDbfs"].getArray();
    ASSERT_TRUE(dc != nullptr && dc->size() == 2) << file("plain.json").loadFileAsString();
    EXPECT_NEAR(double((*dc)[0]), 20.0 * std::log10(0.27), 0.01);
    EXPECT_NEAR(double((*dc)[1]), 20.0 * std::log10(0.003), 0.01);
    EXPECT_TRUE(plain["settings"]["dcFilter"].isVoid());

    EXPECT_EQ(run("render dc.wav missed.wav --target-lufs -10 --report missed.json"), exitFailed);
    EXPECT_NE(err.str().find("-10.0 LUFS cannot be reached"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("the input's DC offset takes up the headroom under the ceiling; --dc-filter"),
              std::string::npos)
        << err.str();
    EXPECT_EQ(juce::JSON::parse(file("missed.json"))["loudnessTarget"]["limitedBy"].toString(), "dcOffset");

    ASSERT_EQ(run("render dc.wav fixed.wav --target-lufs -10 --dc-filter --report fixed.json"), exitOk)
        << err.str();
    EXPECT_EQ(err.str().find("DC offset"), std::string::npos) << err.str();
    EXPECT_NE(out.str().find("dc filter: 2nd-order Butterworth high-pass at 5 Hz"), std::string::npos);
    const auto fixed = juce::JSON::parse(file("fixed.json"));
    EXPECT_NEAR(double(fixed["output"]["loudnessLufs"]), -10.0, 0.1);
    EXPECT_LT(double(fixed["output"]["dcOffsetDbfs"][0]), -60.0);
    EXPECT_EQ(double(fixed["settings"]["dcFilterHz"]), 5.0);
    EXPECT_NEAR(double(fixed["input"]["dcOffsetDbfs"][0]), 20.0 * std::log10(0.27), 0.01)
        << "the input's own";
}

// The filter's response: -3 dB at its corner, flat in the audio band, nothing left of DC.
TEST(DcFilter, IsAButterworthHighPassAtFiveHz)
{
    const struct
    {
        double hz;
        double gainDb;
        double toleranceDb;
    } cases[] = {{0.0, -200.0, 100.0},
                 {2.5, -12.3, 0.1},
                 {5.0, -3.01, 0.05},
                 {20.0, -0.0165, 0.005},
                 {1000.0, 0.0, 0.001}};
    for (const auto& c : cases)
    {
        constexpr int frames = 10 * 48000;
        juce::AudioBuffer<float> buffer(1, frames);
        for (int i = 0; i < frames; ++i)
            buffer.setSample(0, i, float(std::cos(6.283185307179586 * c.hz * i / fs)));
        DcFilter filter(1, fs);
        filter.process(buffer, frames);
        // The level of the last 4 s, long after the start has settled.
        double squares = 0.0;
        for (int i = frames - 4 * 48000; i < frames; ++i)
            squares += double(buffer.getSample(0, i)) * buffer.getSample(0, i);
        const double rms = std::sqrt(squares / (4 * 48000));
        const double gainDb =
            20.0 * std::log10(std::max(1.0e-10, rms / (c.hz == 0.0 ? 1.0 : std::sqrt(0.5))));
        EXPECT_NEAR(gainDb, c.gainDb, c.toleranceDb) << c.hz << " Hz";
    }
}

// Many files into one folder: each under its own name (and format, when asked); a broken one is
// named with its reason while the others are written, and the exit status says so.
TEST_F(RenderFiles, ManyFilesRenderIntoAFolderPastABrokenOne)
{
    writeAudio(file("one.wav"), sine(2, 24000, 440.0, 0.5f));
    writeAudio(file("two.aiff"), sine(1, 24000, 660.0, 0.5f));
    file("three.wav").replaceWithText("not audio");
    // The broken file stands in the middle, so the one after it shows that the batch went on. The
    // folder "masters" does not exist yet, and the run has to create it.
    EXPECT_EQ(run("render one.wav three.wav two.aiff --out-dir masters --format flac"), exitFailed);
    EXPECT_TRUE(file("masters/one.flac").existsAsFile());
    EXPECT_TRUE(file("masters/two.flac").existsAsFile());
    EXPECT_FALSE(file("masters/three.flac").exists());
    EXPECT_NE(err.str().find("qolimiter: three.wav: "), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("1 of 3 files has a problem"), std::string::npos) << err.str();
    juce::String formatName;
    EXPECT_EQ(readAudio(file("masters/two.flac"), &formatName).getNumChannels(), 1);
    EXPECT_TRUE(formatName.contains("FLAC"));

    // There is no sub/one.wav, yet the answer is a usage error and not a missing file: the clash
    // of output names counts first.
    EXPECT_EQ(run("render one.wav sub/one.wav --out-dir masters"), exitUsage) << "both would be one.wav";
    EXPECT_EQ(run("render one.wav out.wav --album"), exitUsage);
}

// An album's tracks share one gain, found from their loudness as one programme: the album reaches
// the target, and tracks the limiter barely touches keep their differences.
TEST_F(RenderFiles, AnAlbumKeepsItsTracksLevelsAtTheTarget)
{
    const float levels[] = {0.02f, 0.04f, 0.01f}; // -34, -28 and -40 dBFS peaks
    for (int t = 0; t < 3; ++t)
        writeAudio(
            file("track" + juce::String(t) + ".wav"),
            shapedNoise(6.0, levels[t], [](double s) { return 0.7f + 0.3f * float(std::sin(s * 2.0)); }));
    ASSERT_EQ(
        run("render track0.wav track1.wav track2.wav --out-dir album --album --target-lufs -20 --report "
            "album.json"),
        exitOk)
        << err.str();
    const auto json = juce::JSON::parse(file("album.json"));
    EXPECT_EQ(int(json["schemaVersion"]), 1);
    EXPECT_EQ(json["commandLine"].size(), 11) << file("album.json").loadFileAsString();
    EXPECT_NEAR(double(json["album"]["loudnessLufs"]), -20.0, 0.1);
    EXPECT_TRUE(bool(json["album"]["reached"]));
    const auto* files = json["files"].getArray();
    ASSERT_TRUE(files != nullptr && files->size() == 3);
    const auto difference = [&](const char* side, int a, int b)
    { return double((*files)[a][side]["loudnessLufs"]) - double((*files)[b][side]["loudnessLufs"]); };
    for (const auto& [a, b] : {std::pair{0, 1}, std::pair{2, 1}})
        EXPECT_NEAR(difference("output", a, b), difference("input", a, b), 0.1) << a << " against " << b;
    EXPECT_EQ(double((*files)[0]["loudnessTarget"]["gainDb"]), double(json["album"]["gainDb"]));
}

// Lossy inputs are read too, the tone coming out where it went in; a file that only carries the
// name fails with the same clear message as any other unreadable input. In a batch, a lossy input
// becomes a WAV file.
TEST_F(RenderFiles, Mp3AndOggVorbisInputsAreRead)
{
    for (const char* name : {"tone-1k-6dB.mp3", "tone-1k-6dB.ogg"})
    {
        ASSERT_TRUE(juce::File(QO_TOOL_TEST_DATA).getChildFile(name).copyFileTo(file(name)));
        const auto outName = juce::String(name) + ".wav";
        ASSERT_EQ(run("render " + juce::String(name) + " " + outName), exitOk) << name << ": " << err.str();
        // The Ogg Vorbis length must be 1.500 s to the millisecond, while for MP3 only the whole
        // second is checked.
        EXPECT_NE(out.str().find(juce::String(name).endsWith("mp3")
                                     ? "MP3, 44100 Hz, stereo, 1."
                                     : "Ogg Vorbis, 44100 Hz, stereo, 1.500 s"),
                  std::string::npos)
            << out.str();
        const auto output = readAudio(file(outName));
        ASSERT_EQ(output.getNumChannels(), 2);
        // 1.5 s at 44100 Hz. It also guarantees room for the window below, which needs 22050
        // samples on both sides of the middle.
        EXPECT_GE(output.getNumSamples(), 66150);
        const float* x = output.getReadPointer(0);
        const int middle = output.getNumSamples() / 2;
        // One second from the middle, away from the edges where a codec pads or fades.
        // binMagnitude() assumes 48000 Hz, so 1000 Hz at 44100 is passed as 1088.4, and dividing
        // by half the window's length gives the amplitude.
        const double tone =
            binMagnitude(x + middle - 22050, 44100, 1000.0 * 48000.0 / 44100.0) / (44100 / 2.0);
        // The soft clipper at the default ceiling takes 0.4 dB off a -6 dBFS tone, as from a WAV file.
        EXPECT_NEAR(20.0 * std::log10(tone), -6.4, 0.5) << name;
    }
    // Renamed because in a batch both inputs would otherwise become tone-1k-6dB.wav and clash.
    ASSERT_TRUE(file("tone-1k-6dB.ogg").moveFileTo(file("other.ogg")));
    EXPECT_EQ(run("render tone-1k-6dB.mp3 other.ogg --out-dir lossy"), exitOk) << err.str();
    EXPECT_TRUE(file("lossy/tone-1k-6dB.wav").existsAsFile());
    EXPECT_TRUE(file("lossy/other.wav").existsAsFile());
    EXPECT_EQ(run("render tone-1k-6dB.mp3 --out-dir lossy2 --format flac"), exitOk);
    EXPECT_TRUE(file("lossy2/tone-1k-6dB.flac").existsAsFile());

    // "ID3" is how the tag at the front of many MP3 files begins, so this text looks right for its
    // first three bytes and then has no audio to offer.
    file("fake.mp3").replaceWithText("ID3 but nothing else");
    EXPECT_EQ(run("render fake.mp3 x.wav"), exitFailed);
    EXPECT_NE(err.str().find("is not an audio file that can be read (WAV, AIFF, FLAC, MP3 or Ogg Vorbis"),
              std::string::npos)
        << err.str();
}

// Delivered at another rate, converted before the limiter: the true-peak ceiling holds where the
// listener meets it, at the delivered rate, measured independently of the report.
TEST_F(RenderFiles, ADeliveryRateKeepsTheTruePeakCeilingAtThatRate)
{
    constexpr double hiRate = 96000.0;
    // Built by hand because sine() and shapedNoise() are tied to 48000 Hz. The 19 kHz tone is
    // under the 22050 Hz limit of the delivered rate, so it survives the conversion.
    juce::AudioBuffer<float> loud(2, static_cast<int>(4 * hiRate));
    juce::Random random(5);
    for (int i = 0; i < loud.getNumSamples(); ++i)
    {
        // Noise and a tone just under the delivered Nyquist frequency, rich in inter-sample peaks.
        const float v = 0.4f * (random.nextFloat() * 2.0f - 1.0f) +
                        0.5f * float(std::sin(6.283185307179586 * 19000.0 * i / hiRate + 0.3));
        loud.setSample(0, i, v);
        loud.setSample(1, i, 0.8f * v);
    }
    writeAudio(file("hi.wav"), loud, 32, hiRate);
    ASSERT_EQ(run("render hi.wav cd.wav --rate 44100 --gain 6 --ceiling -1 --bits 16 --report cd.json"),
              exitOk)
        << err.str();
    const auto json = juce::JSON::parse(file("cd.json"));
    EXPECT_EQ(double(json["inputSampleRateHz"]), hiRate);
    EXPECT_EQ(double(json["sampleRateHz"]), 44100.0);
    EXPECT_NE(out.str().find("96000 Hz converted to 44100 Hz"), std::string::npos) << out.str();

    // Opened directly because readAudio() returns samples only, and the rate and the exact length
    // matter here: four seconds must come out as 4 * 44100 frames, with no extra samples from the
    // conversion.
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file("cd.wav")));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->sampleRate, 44100.0);
    EXPECT_EQ(reader->lengthInSamples, 4 * 44100);
    const auto output = readAudio(file("cd.wav"));
    // The meter must be given the delivered rate, not fs, since it interpolates between the
    // samples of the file as delivered.
    auto* state = ebur128_init(2, 44100, EBUR128_MODE_TRUE_PEAK);
    std::vector<float> frames(static_cast<size_t>(output.getNumSamples()) * 2);
    for (int i = 0; i < output.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            frames[static_cast<size_t>(i * 2 + ch)] = output.getSample(ch, i);
    ebur128_add_frames_float(state, frames.data(), static_cast<size_t>(output.getNumSamples()));
    double left = 0.0, right = 0.0;
    ebur128_true_peak(state, 0, &left);
    ebur128_true_peak(state, 1, &right);
    ebur128_destroy(&state);
    // The 0.1 dB allows for the difference between two true-peak meters.
    EXPECT_LE(20.0 * std::log10(std::max(left, right)), -1.0 + 0.1);
    EXPECT_EQ(run("render hi.wav x.wav --rate 22050"), exitUsage);
}

// The true peak of a signal, as libebur128 measures it (4x oversampling).
double truePeakDbOf(const juce::AudioBuffer<float>& signal, double rate)
{
    const auto channels = static_cast<unsigned>(signal.getNumChannels());
    auto* state = ebur128_init(channels, static_cast<unsigned long>(rate), EBUR128_MODE_TRUE_PEAK);
    std::vector<float> frames(static_cast<size_t>(signal.getNumSamples()) * channels);
    for (int i = 0; i < signal.getNumSamples(); ++i)
        for (unsigned ch = 0; ch < channels; ++ch)
            frames[static_cast<size_t>(i) * channels + ch] = signal.getSample(static_cast<int>(ch), i);
    ebur128_add_frames_float(state, frames.data(), static_cast<size_t>(signal.getNumSamples()));
    double peak = 0.0;
    for (unsigned ch = 0; ch < channels; ++ch)
    {
        double channelPeak = 0.0;
        ebur128_true_peak(state, ch, &channelPeak);
        peak = std::max(peak, channelPeak);
    }
    ebur128_destroy(&state);
    return 20.0 * std::log10(peak);
}

// An Ogg Opus file's playing time: its last granule position less its pre-skip, at 48 kHz.
double opusSeconds(const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    const auto* data = static_cast<const unsigned char*>(bytes.getData());
    const auto size = static_cast<int>(bytes.getSize());
    int preSkip = 0;
    juce::int64 granule = 0;
    for (int at = 0; at + 27 <= size; ++at)
        if (std::memcmp(data + at, "OggS", 4) == 0)
        {
            std::memcpy(&granule, data + at + 6, 8);
            if (at + 28 + 19 <= size && std::memcmp(data + at + 28, "OpusHead", 8) == 0)
                preSkip = data[at + 28 + 10] | (data[at + 28 + 11] << 8);
        }
    return static_cast<double>(granule - preSkip) / 48000.0;
}

// The codec check at the rates masters are delivered at: the kept stream lasts as long as the
// master (within the codec's own padding), and the true peak it reports is the one its file
// decodes to, measured here on its own.
TEST_F(RenderFiles, TheCodecCheckIsRightAtEveryRate)
{
    for (const double rate : {44100.0, 48000.0, 88200.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        juce::AudioBuffer<float> master(2, static_cast<int>(3 * rate));
        juce::Random random(3);
        for (int i = 0; i < master.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                master.setSample(ch, i,
                                 0.35f * float(std::sin(6.283185307179586 * (440.0 + 3 * ch) * i / rate)) +
                                     0.25f * float(std::sin(6.283185307179586 * 3100.0 * i / rate)) +
                                     0.1f * (random.nextFloat() * 2.0f - 1.0f));
        writeAudio(file("m.wav"), master, 24, rate);

        const auto checked = [&](const char* codec, const char* kept)
        {
            const int code = run("render m.wav o.wav --gain 6 --codec-check " + juce::String(codec) +
                                 " --codec-out " + kept + " --report o.json");
            EXPECT_TRUE(code == exitOk || code == exitCheckFailed) << err.str();
            return double(juce::JSON::parse(file("o.json"))["codecCheck"]["truePeakDbtp"]);
        };
        const double mp3Reported = checked("mp3", "o.mp3");
        std::unique_ptr<juce::AudioFormatReader> mp3(createCompressedReader(file("o.mp3")));
        ASSERT_NE(mp3, nullptr);
        EXPECT_NEAR(double(mp3->lengthInSamples) / mp3->sampleRate, 3.0, 0.06);
        juce::AudioBuffer<float> decoded(2, static_cast<int>(mp3->lengthInSamples));
        ASSERT_TRUE(mp3->read(&decoded, 0, decoded.getNumSamples(), 0, true, true));
        EXPECT_NEAR(mp3Reported, truePeakDbOf(decoded, mp3->sampleRate), 0.05);

        checked("opus", "o.opus");
        EXPECT_NEAR(opusSeconds(file("o.opus")), 3.0, 0.001);
    }
}

// Lossy codecs overshoot where the limiter never looked: a hard master at -0.1 dB (sample peak)
// comes back from MP3 and Opus with samples over full scale; one at -1.5 dBTP comes back clean.
TEST_F(RenderFiles, TheCodecCheckFindsTheOvershootOfLossyDelivery)
{
    juce::AudioBuffer<float> hard(2, 5 * 48000);
    for (int i = 0; i < hard.getNumSamples(); ++i)
    {
        const float v = 0.45f * (std::fmod(i * 220.0 / fs, 1.0) < 0.5 ? 1.0f : -1.0f) +
                        0.45f * (std::fmod(i * 331.0 / fs, 1.0) < 0.5 ? 1.0f : -1.0f);
        hard.setSample(0, i, v);
        hard.setSample(1, i, v);
    }
    writeAudio(file("hard.wav"), hard);
    for (const char* codec : {"mp3", "opus"})
    {
        const juce::String c(codec);
        // Written, but the check fails: its own exit status, and the ceiling that would pass.
        ASSERT_EQ(run("render hard.wav loud.wav --gain 12 --ceiling -0.1 --true-peak off --codec-check " + c +
                      " --report loud.json"),
                  exitCheckFailed)
            << err.str();
        EXPECT_NE(err.str().find("the codec check failed"), std::string::npos) << err.str();
        EXPECT_TRUE(file("loud.wav").existsAsFile());
        const auto loud = juce::JSON::parse(file("loud.json"));
        EXPECT_EQ(int(loud["outputSamplesOverFullScale"]), 0) << codec;
        EXPECT_GT(int(loud["codecCheck"]["samplesOverFullScale"]), 0) << codec;
        EXPECT_GT(double(loud["codecCheck"]["truePeakDbtp"]), 0.0) << codec;
        EXPECT_FALSE(bool(loud["codecCheck"]["passed"])) << codec;
        const double passing = loud["codecCheck"]["passingCeilingDb"];
        EXPECT_LT(passing, -0.1) << codec;

        ASSERT_EQ(run("render hard.wav safe.wav --gain 12 --true-peak off --codec-check " + c +
                      " --ceiling " + juce::String(passing, 1) + " --codec-target -0.1 --report safe.json"),
                  exitOk)
            << codec << ": the suggested ceiling passes\n"
            << err.str();
        const auto safe = juce::JSON::parse(file("safe.json"));
        EXPECT_EQ(int(safe["codecCheck"]["samplesOverFullScale"]), 0) << codec;
        EXPECT_TRUE(bool(safe["codecCheck"]["passed"])) << codec;
        EXPECT_NE(out.str().find(c == "mp3" ? "decoded MP3 320 kb/s" : "decoded Opus 160 kb/s"),
                  std::string::npos);
    }

    // The encoded stream is kept only when asked for, and then it is a file players read.
    ASSERT_EQ(run("render hard.wav a.wav --codec-check mp3 --codec-out a.mp3"), exitOk) << err.str();
    EXPECT_GT(readAudio(file("a.wav")).getNumSamples(), 0);
    std::unique_ptr<juce::AudioFormatReader> mp3(createCompressedReader(file("a.mp3")));
    ASSERT_NE(mp3, nullptr);
    EXPECT_NEAR(double(mp3->lengthInSamples) / mp3->sampleRate, 5.0, 0.1);
    ASSERT_EQ(run("render hard.wav b.wav --codec-check opus --codec-out b.opus"), exitOk) << err.str();
    EXPECT_TRUE(file("b.opus").loadFileAsString().startsWith("OggS"));
    EXPECT_EQ(run("render hard.wav c.wav --codec-out c.mp3"), exitUsage);
}
