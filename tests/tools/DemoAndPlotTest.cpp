/*
 * Tests the demo signal, the demo command's files, the Trace behind the plot, the plot's pixels
 * and the reading of a processor's gain reduction. The Trace tests feed a handful of frames whose
 * bins can be worked out by hand, while the plot test looks only at the colour and place of what
 * is drawn. The demo command runs in a temporary folder of its own, through the same entry point
 * that takes command-line arguments.
 */
#include "tools/render/CommandLine.h"
#include "tools/render/DemoSignal.h"
#include "tools/render/GainReductionTap.h"
#include "tools/render/LoudnessMeter.h"
#include "tools/render/Plot.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <sstream>

using namespace qo::tools;

TEST(DemoSignal, IsTheSameEveryTimeAndHasTransientsAndIntersamplePeaks)
{
    const auto a = DemoSignal::make();
    const auto b = DemoSignal::make();
    ASSERT_EQ(a.getNumChannels(), 2);
    ASSERT_EQ(a.getNumSamples(), 20 * 48000);
    // Compared bit for bit, with no tolerance; 960000 is the 20 seconds at 48 kHz asserted above.
    for (int ch = 0; ch < 2; ++ch)
        ASSERT_EQ(std::memcmp(a.getReadPointer(ch), b.getReadPointer(ch), sizeof(float) * 960000), 0);

    LoudnessMeter meter(2, 48000.0);
    meter.add(a, 0, a.getNumSamples());
    EXPECT_NEAR(meter.samplePeakDb(), -0.1, 0.01);
    EXPECT_GT(meter.truePeakDb(), meter.samplePeakDb() + 1.0) << "peaks between the samples";
    // The mean squares of both channels are averaged before the root, which gives the RMS of the
    // stereo signal as a whole. The 9 dB below then ask for a peak about 2.8 times that RMS.
    const double rms = std::sqrt(0.5 * (std::pow(a.getRMSLevel(0, 0, a.getNumSamples()), 2.0) +
                                        std::pow(a.getRMSLevel(1, 0, a.getNumSamples()), 2.0)));
    EXPECT_GT(20.0 * std::log10(DemoSignal::peakLevel / rms), 9.0) << "a crest factor of a drum mix";
    EXPECT_GT(meter.integratedLufs(), -20.0);
}

TEST(Qolimiter, DemoWritesInputOutputReportAndPlot)
{
    // TemporaryFile only picks an unused path, so the directory has to be created before the
    // command can write there.
    juce::TemporaryFile folder("qo-demo-test");
    ASSERT_TRUE(folder.getFile().createDirectory());
    std::ostringstream out, err;
    ASSERT_EQ(runCommandLine({"demo", "demo.wav"}, folder.getFile(), out, err), exitOk) << err.str();

    const auto dir = folder.getFile();
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (const auto* name : {"demo.wav", "demo-input.wav"})
    {
        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(dir.getChildFile(name)));
        ASSERT_NE(reader, nullptr) << name;
        EXPECT_EQ(reader->lengthInSamples, 960000) << name;
        EXPECT_EQ(reader->numChannels, 2u) << name;
        EXPECT_EQ(reader->sampleRate, 48000.0) << name;
    }
    const auto plot = juce::ImageFileFormat::loadFrom(dir.getChildFile("demo-plot.png"));
    EXPECT_EQ(plot.getWidth(), 1200);
    EXPECT_EQ(plot.getHeight(), 640);
    const auto report = dir.getChildFile("demo-report.txt").loadFileAsString();
    EXPECT_TRUE(report.contains("true peak (BS.1770)")) << report;
    EXPECT_TRUE(juce::String(out.str()).contains(report)) << "the report is printed too";
    for (const auto* where : {"Output:", "Report:", "Plot:", "Demo input:"})
        EXPECT_TRUE(juce::String(out.str()).contains(where)) << where;
    // The pattern matches names that begin with a dot, so the four visible results do not count.
    EXPECT_EQ(dir.findChildFiles(juce::File::findFiles, false, ".*").size(), 0)
        << "no temporary file is left";
}

TEST(Trace, FoldsFramesIntoBinsAcrossBlockEdges)
{
    // 10 frames in 4 bins: frames 0-2, 3-4, 5-7, 8-9.
    Trace trace(10, 1000.0, 4);
    juce::AudioBuffer<float> block(1, 3);
    // Blocks of 3 do not line up with the bins: the second holds frames 3 to 5 and feeds both bin
    // 1 and bin 2. Frame n has the value 0.1 * (n + 1), so a bin's peak is its last frame, such as
    // 0.8 for frame 7.
    for (int start = 0; start < 10; start += 3)
    {
        block.clear();
        for (int i = 0; i < 3; ++i)
            block.setSample(0, i, 0.1f * static_cast<float>(start + i + 1));
        // The last block starts at frame 9 and passes a single frame; the 1.1 and 1.2 behind it in
        // the buffer must not reach the last bin.
        trace.addOutput(block, 0, std::min(3, 10 - start), start);
        trace.addInput(block, 0, 3, start + 10); // past the end: ignored
    }
    EXPECT_EQ(trace.getOutputPeaks(), (std::vector<float>{0.3f, 0.5f, 0.8f, 1.0f}));
    EXPECT_EQ(trace.getInputPeaks(), (std::vector<float>(4, 0.0f)));

    // The two frames before the start are dropped. Frame 3 belongs to bin 1, so that bin takes the
    // full -3 dB although frame 4 has none.
    trace.addGainReduction(-2, 6, -3.0f); // frames 0-3
    trace.addGainReduction(7, 1, -1.0f);
    EXPECT_EQ(trace.getGainReductionDb(), (std::vector<float>{-3.0f, -3.0f, -1.0f, 0.0f}));
    EXPECT_EQ(trace.getDeepestGainReductionDb(), -3.0f);
}

TEST(Trace, DerivesGainReductionFromLevelsWhereTheInputIsAudible)
{
    // Three frames in three bins, so each frame is judged alone: halved (-6.02 dB), unchanged, and
    // an input of 0.0005, which is about -66 dBFS.
    Trace trace(3, 1000.0, 3);
    juce::AudioBuffer<float> in(1, 3), out(1, 3);
    const float inValues[] = {0.5f, 0.5f, 0.0005f};
    const float outValues[] = {0.25f, 0.5f, 0.0f};
    for (int i = 0; i < 3; ++i)
    {
        in.setSample(0, i, inValues[i]);
        out.setSample(0, i, outValues[i]);
    }
    trace.addInput(in, 0, 3, 0);
    trace.addOutput(out, 0, 3, 0);
    trace.deriveGainReductionFromLevels(0.0f);
    EXPECT_NEAR(trace.getGainReductionDb()[0], -6.02f, 0.01f);
    EXPECT_EQ(trace.getGainReductionDb()[1], 0.0f);
    EXPECT_EQ(trace.getGainReductionDb()[2], 0.0f) << "under -60 dBFS nothing is derived";
    trace.deriveGainReductionFromLevels(6.0f); // raised by 6 dB, came out level: 6 dB of reduction
    EXPECT_NEAR(trace.getGainReductionDb()[1], -6.0f, 0.01f);
}

TEST(Plot, DrawsTheGainReductionWhereItHappened)
{
    Trace trace(1000, 1000.0, 100);
    // Only the second half of the trace is reduced, so the colour may appear only on the right.
    trace.addGainReduction(500, 500, -6.0f);
    const auto image = drawPlot(trace, {"title", "subtitle", -1.0f}, 600, 400);
    // Count the gain-reduction colour (orange: red high, blue low) in each half of the lower panel.
    int left = 0, right = 0;
    for (int y = 300; y < 360; ++y)
        for (int x = 70; x < 580; ++x)
        {
            const auto c = image.getPixelAt(x, y);
            if (c.getRed() > 180 && c.getGreen() > 100 && c.getBlue() < 80)
                ++(x < 300 ? left : right);
        }
    EXPECT_EQ(left, 0);
    // The right part searched is 280 by 60 pixels, 16800 in all, so a filled area passes and a
    // thin line does not.
    EXPECT_GT(right, 5000);
}

namespace
{
// Cell 0 holds the newest value and cell 1 the deepest.
struct MeteredProcessor
{
    std::atomic<float> gainReduction[2]{-4.5f, -6.0f};
};
// Has no gainReduction member: the same call must still compile for it and report false.
struct UnmeteredProcessor
{
};
} // namespace

TEST(GainReductionTap, TakesTheNewestCellWhenTheProcessorHasOne)
{
    MeteredProcessor metered;
    float gain = 1.0f;
    ASSERT_TRUE(takeGainReduction(metered, gain));
    EXPECT_EQ(gain, -4.5f);
    EXPECT_EQ(metered.gainReduction[0].load(), 0.0f) << "taken, as the editor takes it";
    EXPECT_EQ(metered.gainReduction[1].load(), -6.0f) << "the deepest stays for the editor";

    UnmeteredProcessor plain;
    // A positive value cannot be mistaken for a reduction, so finding it again shows that the
    // output was left alone.
    gain = 1.0f;
    EXPECT_FALSE(takeGainReduction(plain, gain));
    EXPECT_EQ(gain, 1.0f);
}
