#include "plugins/qolimiter/FactoryPresets.h"
#include "plugins/qolimiter/ParameterIds.h"
#include "plugins/qolimiter/ReferenceLimiter.h"
#include "helpers/LimiterFixture.h"
#include "helpers/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

using qo::plugins::qolimiter::ReferenceLimiter;
using Params = ReferenceLimiter::Params;

namespace
{
// Sets the parameters and returns them as the processor holds them (after normalisation).
Params apply(LimiterHost& host, const Params& p)
{
    host.set("inGain", p.inGainDb);
    host.set("ceiling", p.ceilingDb);
    host.set("release", p.releaseMs);
    host.set("truePeak", p.truePeak ? 1.0f : 0.0f);
    host.set("bypass", p.bypass ? 1.0f : 0.0f);
    auto& apvts = host.processor->getStateManager().getApvts();
    return {apvts.getRawParameterValue("inGain")->load(), apvts.getRawParameterValue("ceiling")->load(),
            apvts.getRawParameterValue("release")->load(), p.truePeak, p.bypass};
}

struct Case
{
    const char* name;
    double sampleRate;
    int block;
    int channels;
    Params first, second;       // the second set takes over half-way, as automation would
    bool variedLengths = false; // blocks of changing length up to `block`, as some hosts send
};
} // namespace

class MatchesReference : public ::testing::TestWithParam<Case>
{
};

// The optimised path must follow the plain per-sample path within 1e-6 on every sample.
TEST_P(MatchesReference, EverySampleWithinTolerance)
{
    const auto& c = GetParam();
    const int n = (int)c.sampleRate * 2;
    auto input = testsignals::music(c.sampleRate, n, c.channels);

    LimiterHost host;
    const auto held = apply(host, c.first);
    host.prepare(c.sampleRate, c.block, c.channels);
    ReferenceLimiter reference;
    reference.prepare(c.sampleRate, c.block, held);
    EXPECT_EQ(host.processor->getLatencySamples(), reference.latency());

    auto produced = input;
    auto expected = input;
    float worst = 0.0f;
    juce::MidiBuffer midi;
    const int lengths[] = {c.block, c.block / 2 + 3, 17, c.block - 5, 1};
    for (int start = 0, k = 0; start < n; ++k)
    {
        const auto p = apply(host, start < n / 2 ? c.first : c.second);
        const int len = std::min(c.variedLengths ? lengths[k % 5] : c.block, n - start);
        juce::AudioBuffer<float> a(produced.getArrayOfWritePointers(), c.channels, start, len);
        juce::AudioBuffer<float> b(expected.getArrayOfWritePointers(), c.channels, start, len);
        host.processor->processBlock(a, midi);
        reference.process(b, p);
        EXPECT_NEAR(host.processor->getLimiter().getMinGainDb(), reference.minGainDb, 1e-4)
            << "block at " << start;
        start += len;
    }
    worst = testsignals::maxAbsDifference(produced, expected);
    EXPECT_LE(worst, 1e-6f);
    EXPECT_GT(testsignals::maxAbsDifference(produced, input), 0.01f); // it did limit
}

INSTANTIATE_TEST_SUITE_P(
    Limiter, MatchesReference,
    ::testing::Values(
        Case{"defaults", 48000, 512, 2, {}, {}},
        Case{"truePeakOff", 44100, 256, 2, {0, -1, 100, false}, {0, -1, 100, false}},
        Case{"loudFastRelease", 48000, 64, 2, {12, -0.3f, 10, true}, {24, -0.3f, 10, true}},
        Case{"slowDeepCeiling", 96000, 1024, 2, {6, -24, 1000, true}, {6, -12, 300, false}},
        Case{"mono", 48000, 480, 1, {3, -2, 150, true}, {8, -1, 60, true}},
        Case{"gainRampAndBypass", 48000, 128, 2, {0, -1, 100, true}, {10, -1, 100, true, true}},
        Case{"shortBlocksIntoBypass", 48000, 32, 2, {6, -1, 100, true}, {6, -1, 100, true, true}},
        Case{"singleSampleBlocks", 22050, 1, 2, {4, -0.5f, 40, true}, {2, -0.5f, 40, false}},
        Case{"highRate", 192000, 4096, 2, {18, -0.5f, 100, true}, {18, -0.5f, 25, true}},
        Case{"variedBlockLengths", 48000, 512, 2, {6, -1, 100, true}, {9, -1, 40, true}, true}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(LimiterProcessing, LatencyIsTheLookAheadBypassedOrNot)
{
    for (auto [rate, expected] :
         {std::pair{44100.0, 66}, {48000.0, 72}, {88200.0, 132}, {96000.0, 144}, {192000.0, 288}})
        for (bool bypassed : {false, true})
        {
            LimiterHost host;
            host.set("bypass", bypassed ? 1.0f : 0.0f);
            host.prepare(rate, 512);
            EXPECT_EQ(host.processor->getLatencySamples(), expected) << rate;
        }
}

TEST(LimiterProcessing, ConstantFullScaleSettlesUnderTheCeiling)
{
    LimiterHost host;
    host.set("truePeak", 0.0f);
    host.prepare(48000, 512);
    juce::AudioBuffer<float> ones(2, 48000);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(ones.getWritePointer(c), 1.0f, 48000);
    host.run(ones, 512);
    EXPECT_NEAR(ones.getSample(0, 47999), 0.785f, 0.0005f);
    EXPECT_NEAR(ones.getSample(1, 47999), 0.785f, 0.0005f);
    EXPECT_NEAR(host.processor->getLimiter().getMinGainDb(), -1.0f, 1e-4f);
}

TEST(LimiterProcessing, SilenceStaysSilent)
{
    LimiterHost host;
    host.prepare(48000, 512);
    juce::AudioBuffer<float> buffer(2, 4800);
    buffer.clear();
    host.run(buffer, 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ(buffer.getSample(c, i), 0.0f);
    EXPECT_EQ(host.processor->getLimiter().getMinGainDb(), 0.0f);
}

TEST(LimiterProcessing, QuietSignalIsBentOnlySlightly)
{
    LimiterHost host;
    host.prepare(48000, 512);
    const int n = 48000;
    auto input = testsignals::sine(48000, n, 2, 997.0, std::pow(10.0f, -21.0f / 20.0f));
    auto out = input;
    host.run(out, 512);
    const int d = host.processor->getLatencySamples();
    double inPower = 0, outPower = 0;
    bool identical = true;
    for (int i = 4800; i < n; ++i)
    {
        inPower += std::pow(input.getSample(0, i - d), 2.0);
        outPower += std::pow(out.getSample(0, i), 2.0);
        identical = identical && out.getSample(0, i) == input.getSample(0, i - d);
    }
    EXPECT_NEAR(10.0 * std::log10(outPower / inPower), -0.014, 0.004);
    EXPECT_FALSE(identical);
}

TEST(LimiterProcessing, ImpulseArrivesExactlyOneLookAheadLater)
{
    LimiterHost host;
    host.prepare(48000, 512);
    juce::AudioBuffer<float> buffer(2, 2048);
    buffer.clear();
    buffer.setSample(0, 700, 1.0f);
    buffer.setSample(1, 700, 1.0f);
    host.run(buffer, 512);
    for (int c = 0; c < 2; ++c)
    {
        const float* x = buffer.getReadPointer(c);
        const int loudest =
            (int)(std::max_element(x, x + 2048, [](float a, float b) { return std::abs(a) < std::abs(b); }) -
                  x);
        EXPECT_EQ(loudest, 772);
        EXPECT_GT(x[772], 0.0f);
        EXPECT_LT(x[772], std::pow(10.0f, -1.0f / 20.0f));
        EXPECT_EQ(x[771], 0.0f);
    }
}

// The filter looks six samples back: the peak between the two ones shows seven samples after the
// first, with the filter's second phase at 1.244873 (ITU-R BS.1770-4's coefficients summed). The
// first step of the grid closes with it, and the threshold moves from the next sample on.
TEST(LimiterProcessing, TruePeakMarginFromInterSamplePeak)
{
    LimiterHost host;
    host.prepare(48000, 512);
    juce::AudioBuffer<float> silence(2, 512);
    silence.clear();
    host.run(silence, 512);

    constexpr int step = qo::plugins::qolimiter::dsp::gridStep;
    juce::AudioBuffer<float> block(2, 2 * step);
    block.clear();
    for (int c = 0; c < 2; ++c)
        for (int i : {1, 2})
            block.setSample(c, i, 1.0f);
    host.run(block, 2 * step);
    const float expected = 20.0f * std::log10(1.244873046875f);
    const auto& thresholds = host.processor->getLimiter().getThresholds();
    for (int i = 0; i < 2 * step; ++i)
        EXPECT_NEAR(thresholds.thresholdDbAt(i), i < step ? -1.0f : -1.0f - expected, 1e-4f) << i;
    // The second step, silent, released the margin by one step's share.
    const float margin = host.processor->getTruePeak().getMarginDb();
    EXPECT_LT(margin, expected);
    EXPECT_GT(margin, expected - 0.01f);

    float previous = margin;
    for (int k = 0; k < 3; ++k)
    {
        silence.clear();
        host.run(silence, 512);
        const float now = host.processor->getTruePeak().getMarginDb();
        EXPECT_LT(now, previous);
        EXPECT_GT(now, 0.0f);
        previous = now;
    }
}

// "True Peak" off forgets the filter's history: switched on again over silence, the loud samples
// from before the switch leave no margin.
TEST(LimiterProcessing, TruePeakOffForgetsTheFiltersHistory)
{
    LimiterHost host;
    host.prepare(48000, 64);
    // A quarter-rate tone sampled at 45 degrees: every peak lies between two samples.
    juce::AudioBuffer<float> loud(2, 64);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            loud.setSample(c, i, (i / 2) % 2 == 0 ? 0.8f : -0.8f);
    host.run(loud, 64);
    ASSERT_GT(host.processor->getTruePeak().getMarginDb(), 0.0f);

    // Each block its own silence: the limiter writes its delayed output into the buffer it gets.
    const auto runSilence = [&host]
    {
        juce::AudioBuffer<float> silence(2, 64);
        silence.clear();
        host.run(silence, 64);
    };
    host.set("truePeak", 0.0f);
    runSilence();
    EXPECT_EQ(host.processor->getTruePeak().getMarginDb(), 0.0f);
    host.set("truePeak", 1.0f);
    runSilence();
    EXPECT_EQ(host.processor->getTruePeak().getMarginDb(), 0.0f);
}

// Switching "True Peak" off, or the ceiling up, in a loud passage moves the floor the look-ahead's
// overshoots are measured against; what the window holds moves with it, so the limiting never
// deepens for it (before, it dipped by up to the 3 dB between the floors).
TEST(LimiterProcessing, ANewFloorNeverDeepensTheLimiting)
{
    for (const bool ceilingUp : {false, true})
    {
        SCOPED_TRACE(ceilingUp ? "ceiling from -4 to -1 dB" : "True Peak switched off");
        LimiterHost host;
        host.set("inGain", 6.0f);
        host.set("ceiling", ceilingUp ? -4.0f : -1.0f);
        host.set("truePeak", ceilingUp ? 0.0f : 1.0f);
        host.prepare(48000, 512);
        // A tone whose peaks sit on its samples: True Peak adds no margin to it.
        auto tone = testsignals::sine(48000, 96 * 512, 2, 1000.0, 1.0f);
        juce::MidiBuffer midi;
        float before = 0.0f;
        for (int start = 0; start < tone.getNumSamples(); start += 512)
        {
            if (start == 24064)
            {
                host.set(ceilingUp ? "ceiling" : "truePeak", ceilingUp ? -1.0f : 0.0f);
                before = host.processor->getLimiter().getMinGainDb();
            }
            juce::AudioBuffer<float> view(tone.getArrayOfWritePointers(), 2, start, 512);
            host.processor->processBlock(view, midi);
            if (start >= 24064)
            {
                ASSERT_GE(host.processor->getLimiter().getMinGainDb(), before - 0.05f)
                    << "block at " << start;
            }
        }
        EXPECT_LT(before, -4.0f); // it was limiting
    }
}

TEST(LimiterProcessing, BypassFadesToTheDelayedInputAndBack)
{
    LimiterHost host;
    host.prepare(48000, 480);
    const int d = 72;
    auto input = testsignals::music(48000, 48000, 2);
    auto out = input;
    juce::MidiBuffer midi;
    auto block = [&](int start, int len)
    {
        juce::AudioBuffer<float> view(out.getArrayOfWritePointers(), 2, start, len);
        host.processor->processBlock(view, midi);
    };

    block(0, 480);
    host.set("bypass", 1.0f);
    block(480, 1439);
    EXPECT_TRUE(host.processor->getBypassFader().isRamping());
    block(1919, 1);
    EXPECT_FALSE(host.processor->getBypassFader().isRamping());
    block(1920, 2400);
    for (int c = 0; c < 2; ++c)
        for (int i = 1920; i < 4320; ++i)
            ASSERT_EQ(out.getSample(c, i), input.getSample(c, i - d)) << i;

    host.set("bypass", 0.0f);
    block(4320, 1440);
    EXPECT_FALSE(host.processor->getBypassFader().isRamping());
    EXPECT_FLOAT_EQ(host.processor->getBypassFader().getWetAmount(), 1.0f);
}

// Values a host sets between prepare and the first block (an LV2 host's ports, a VST3 host's
// changes at the first block's start) are where playback starts, with no ramp from what the
// processor was prepared with; a change after that ramps as usual. Also after a second prepare.
TEST(LimiterProcessing, TheFirstBlockAfterPrepareStartsAtTheHostsValues)
{
    const auto input = testsignals::music(48000, 9600, 2);
    const auto render = [&input](bool setBeforePrepare, bool bypass)
    {
        LimiterHost host;
        const auto setAll = [&]
        {
            host.set("inGain", 6.0f);
            host.set("bypass", bypass ? 1.0f : 0.0f);
        };
        host.prepare(48000, 512);
        if (setBeforePrepare)
            setAll();
        host.prepare(48000, 512);
        if (!setBeforePrepare)
            setAll();
        auto out = input;
        host.run(out, 512);
        EXPECT_FALSE(host.processor->getBypassFader().isRamping());
        return out;
    };
    for (const bool bypass : {false, true})
    {
        SCOPED_TRACE(bypass ? "bypassed" : "limiting");
        const auto expected = render(true, bypass);
        const auto actual = render(false, bypass);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ(actual.getSample(c, i), expected.getSample(c, i)) << c << ", " << i;
    }

    LimiterHost host;
    host.prepare(48000, 512);
    juce::AudioBuffer<float> block(2, 512);
    block.clear();
    juce::MidiBuffer midi;
    host.processor->processBlock(block, midi);
    host.set("bypass", 1.0f);
    host.processor->processBlock(block, midi);
    EXPECT_TRUE(host.processor->getBypassFader().isRamping());
}

TEST(LimiterProcessing, MonoWritesChannelZeroOnly)
{
    // A mono processor handed a buffer with a spare channel leaves that channel alone.
    LimiterHost host;
    host.prepare(48000, 512, 1);
    auto buffer = testsignals::music(48000, 4096, 2);
    const auto spare = buffer;
    juce::AudioBuffer<float> mono(buffer.getArrayOfWritePointers(), 1, 0, 4096);
    host.run(mono, 512);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(buffer.getSample(1, i), spare.getSample(1, i));
    EXPECT_GT(testsignals::maxAbsDifference(buffer, spare), 0.01f);
}

TEST(LimiterProcessing, NonFiniteInputCountsAsSilenceAndTheLimiterRecovers)
{
    auto input = testsignals::music(48000, 24000, 2);
    auto clean = input;
    const std::pair<int, float> bad[] = {{3000, std::numeric_limits<float>::infinity()},
                                         {3001, -std::numeric_limits<float>::infinity()},
                                         {9000, std::numeric_limits<float>::quiet_NaN()},
                                         {15000, std::numeric_limits<float>::quiet_NaN()}};
    for (auto [i, v] : bad)
    {
        input.setSample(0, i, v);
        clean.setSample(0, i, 0.0f);
    }
    for (bool truePeak : {true, false})
    {
        LimiterHost a, b;
        for (auto* h : {&a, &b})
        {
            h->set("truePeak", truePeak ? 1.0f : 0.0f);
            h->prepare(48000, 512);
        }
        auto outA = input, outB = clean;
        a.run(outA, 512);
        b.run(outB, 512);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < outA.getNumSamples(); ++i)
            {
                ASSERT_TRUE(std::isfinite(outA.getSample(c, i))) << i;
                ASSERT_LE(std::abs(outA.getSample(c, i)), std::pow(10.0f, -1.0f / 20.0f));
            }
        EXPECT_EQ(testsignals::maxAbsDifference(outA, outB), 0.0f);
    }
}

// A host may send NaN for any parameter; the processor then works with that parameter's default
// instead of letting NaN into the gain, the threshold or the release.
TEST(LimiterProcessing, NaNFromTheHostCountsAsTheParametersDefault)
{
    const auto input = testsignals::music(48000, 24000, 2);
    LimiterHost reference;
    reference.prepare(48000, 512);
    auto expected = input;
    reference.run(expected, 512);

    for (const char* id : qo::plugins::qolimiter::ids::all)
    {
        SCOPED_TRACE(id);
        LimiterHost host;
        host.prepare(48000, 512);
        host.processor->getStateManager().getApvts().getParameter(id)->setValueNotifyingHost(
            std::numeric_limits<float>::quiet_NaN());
        auto output = input;
        host.run(output, 512);
        EXPECT_EQ(testsignals::maxAbsDifference(output, expected), 0.0f);
    }
}

// The IDs the code spells are exactly the processor's parameters: a misspelt or forgotten one
// fails here instead of leaving a control or a preset value without a parameter.
TEST(LimiterProcessing, ParameterIdsAreExactlyTheParameterTree)
{
    qo::plugins::qolimiter::Processor processor;
    juce::StringArray tree, named;
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter))
            tree.add(withId->paramID);
    for (const char* id : qo::plugins::qolimiter::ids::all)
        named.add(id);
    tree.sort(false);
    named.sort(false);
    EXPECT_EQ(tree, named);
    for (const auto& preset : qo::plugins::qolimiter::makeFactoryPresets())
        for (const auto& [id, value] : preset.values)
            EXPECT_TRUE(named.contains(id)) << preset.name << ": " << id;
}
