/*
 * Plays the host for a ProcessorBase: it prepares, sends blocks and releases, while a recording
 * subclass notes what reaches it. The cases check that a block is cut into chunks of at most the
 * prepared size, that the sidechain and MIDI ranges follow the same cuts, and that unprepared
 * blocks are left alone. The last case asks which bus layouts are accepted.
 */
#include "core/ProcessorBase.h"

#include <gtest/gtest.h>

#include <vector>

using qo::core::ProcessorBase;

namespace
{
juce::AudioProcessorValueTreeState::ParameterLayout oneParameter()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{"amount", 1}, "Amount",
                                                           juce::NormalisableRange<float>(0.0f, 1.0f), 0.5f));
    return layout;
}

// Records what the base hands it: chunk lengths, where they start in the host buffer, MIDI ranges.
struct RecordingProcessor : ProcessorBase
{
    explicit RecordingProcessor(const Info& i) : ProcessorBase(i, oneParameter(), {}) {}

    void prepare(double, int maxChunk) override { preparedChunk = maxChunk; }
    void process(juce::AudioBuffer<float>& chunk) override
    {
        lengths.push_back(chunk.getNumSamples());
        // Kept only to compare addresses with the host buffer, never to read through later.
        starts.push_back(chunk.getReadPointer(0));
        // Adding one makes the number of passes visible: a skipped sample keeps its value and one
        // processed twice gains two.
        for (int c = 0; c < chunk.getNumChannels(); ++c)
            for (int i = 0; i < chunk.getNumSamples(); ++i)
                chunk.getWritePointer(c)[i] += 1.0f;
    }
    // Passes the main chunk on to process, so lengths and starts are recorded with or without a
    // sidechain.
    void processWithSidechain(juce::AudioBuffer<float>& main, juce::AudioBuffer<float>& side) override
    {
        sidechainChannels.push_back(side.getNumChannels());
        // An empty sidechain has no channel 0 to point to, so sidechainStarts gets entries only
        // from chunks with sidechain channels, while sidechainChannels gets one for each chunk.
        if (side.getNumChannels() > 0)
            sidechainStarts.push_back(side.getReadPointer(0));
        process(main);
    }
    void processMidi(juce::MidiBuffer&, int start, int length) override
    {
        midiRanges.emplace_back(start, length);
    }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    int preparedChunk = 0;
    std::vector<int> lengths;
    std::vector<const float*> starts;
    std::vector<int> sidechainChannels;
    std::vector<const float*> sidechainStarts;
    std::vector<std::pair<int, int>> midiRanges;
};

// The cases that need a sidechain, MIDI input or stereo only switch it on in their own copy,
// before constructing the processor.
ProcessorBase::Info plainInfo()
{
    return {"Test", "1.0", 2, false, false, false, "Qo Audio"};
}

// Each sample holds its own index, so a shifted, skipped or changed sample shows up by value.
juce::AudioBuffer<float> ramp(int channels, int n)
{
    juce::AudioBuffer<float> b(channels, n);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            b.setSample(c, i, (float)i);
    return b;
}
} // namespace

TEST(ProcessorBase, LongBlocksAreCutIntoViewsOfThePreparedSize)
{
    RecordingProcessor p(plainInfo());
    p.prepareToPlay(48000, 1024);
    auto buffer = ramp(2, 4100);
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);

    // 4100 samples are four chunks of 1024 and a rest of 4; the rest is passed on short, not
    // padded.
    EXPECT_EQ(p.lengths, (std::vector<int>{1024, 1024, 1024, 1024, 4}));
    for (size_t k = 0; k < p.starts.size(); ++k)
        EXPECT_EQ(p.starts[k], buffer.getReadPointer(0) + 1024 * (int)k); // views, not copies
    for (int i = 0; i < 4100; ++i)
        ASSERT_EQ(buffer.getSample(1, i), (float)i + 1.0f);
    EXPECT_TRUE(p.midiRanges.empty()); // no MIDI input declared
}

TEST(ProcessorBase, BlocksOutsidePreparationPassUntouched)
{
    RecordingProcessor p(plainInfo());
    juce::MidiBuffer midi;
    auto before = ramp(2, 256);
    p.processBlock(before, midi);
    p.prepareToPlay(44100, 256);
    // Releasing undoes the preparation, so the next block must be ignored just like the one sent
    // before prepareToPlay.
    p.releaseResources();
    auto after = ramp(2, 256);
    p.processBlock(after, midi);
    juce::AudioBuffer<float> empty(2, 0);
    p.processBlock(empty, midi);

    EXPECT_TRUE(p.lengths.empty());
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(after.getSample(0, i), (float)i);
}

TEST(ProcessorBase, BlockSizeZeroProcessesSampleBySample)
{
    RecordingProcessor p(plainInfo());
    p.prepareToPlay(48000, 0);
    // A block size of zero is raised to one, since chunks of no length could never get through a
    // buffer.
    EXPECT_EQ(p.preparedChunk, 1);
    EXPECT_EQ(p.getMaxBlockSize(), 1);
    auto buffer = ramp(1, 5);
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
    EXPECT_EQ(p.lengths, (std::vector<int>{1, 1, 1, 1, 1}));
}

TEST(ProcessorBase, SidechainAndMidiFollowTheChunks)
{
    auto info = plainInfo();
    info.sidechain = true;
    info.midiInput = true;
    RecordingProcessor p(info);
    EXPECT_TRUE(p.acceptsMidi());
    // The sidechain is a second input bus, present from construction but off until the host
    // enables it.
    ASSERT_EQ(p.getBusCount(true), 2);
    EXPECT_FALSE(p.getBus(true, 1)->isEnabled());

    // Disabled sidechain: the chunk is still walked, with an empty sidechain.
    p.prepareToPlay(48000, 100);
    auto buffer = ramp(2, 250);
    juce::MidiBuffer midi;
    p.processBlock(buffer, midi);
    EXPECT_EQ(p.lengths, (std::vector<int>{100, 100, 50}));
    EXPECT_EQ(p.sidechainChannels, (std::vector<int>{0, 0, 0}));
    // Each pair is a start within the host block and a length, so the last chunk of 250 samples is
    // 50 long from 200.
    EXPECT_EQ(p.midiRanges, (std::vector<std::pair<int, int>>{{0, 100}, {100, 100}, {200, 50}}));

    // Enabled sidechain: its chunk covers the same range of the sidechain channels.
    ASSERT_TRUE(p.getBus(true, 1)->enable(true));
    // Prepared again after the bus change, as a host does when the channel count differs.
    p.prepareToPlay(48000, 100);
    // sidechainStarts needs no clearing: the first pass had no sidechain channels and left it
    // empty.
    p.lengths.clear();
    juce::AudioBuffer<float> wide(4, 150);
    wide.clear();
    p.processBlock(wide, midi);
    EXPECT_EQ(p.lengths, (std::vector<int>{100, 50}));
    ASSERT_EQ(p.sidechainStarts.size(), 2u);
    // Channels 0 and 1 belong to the main input, so the sidechain begins at channel 2. Its second
    // chunk starts 100 samples in, level with the main one.
    EXPECT_EQ(p.sidechainStarts[0], wide.getReadPointer(2));
    EXPECT_EQ(p.sidechainStarts[1], wide.getReadPointer(2) + 100);
}

TEST(ProcessorBase, LayoutsAcceptedAndRefused)
{
    using Set = juce::AudioChannelSet;
    auto layout = [](Set in, Set out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add(in);
        l.outputBuses.add(out);
        return l;
    };
    RecordingProcessor any(plainInfo());
    auto stereoInfo = plainInfo();
    stereoInfo.stereoOnly = true;
    RecordingProcessor stereoOnly(stereoInfo);

    // Input and output must be the same set, either mono or stereo; stereoOnly also refuses mono.
    // Disabled main buses are refused by both.
    struct Row
    {
        Set in, out;
        bool any, stereoOnly;
    } rows[] = {
        {Set::mono(), Set::mono(), true, false},
        {Set::stereo(), Set::stereo(), true, true},
        {Set::mono(), Set::stereo(), false, false},
        {Set::create5point1(), Set::create5point1(), false, false},
        {Set::disabled(), Set::disabled(), false, false},
    };
    for (const auto& r : rows)
    {
        EXPECT_EQ(any.checkBusesLayoutSupported(layout(r.in, r.out)), r.any) << r.in.getDescription();
        EXPECT_EQ(stereoOnly.checkBusesLayoutSupported(layout(r.in, r.out)), r.stereoOnly)
            << r.in.getDescription();
    }

    // A layout must have as many buses as the processor, so the sidechain sets need an instance
    // that declares one.
    auto sideInfo = plainInfo();
    sideInfo.sidechain = true;
    RecordingProcessor side(sideInfo);
    // The main buses stay stereo, so the answer depends on the sidechain set alone: mono or
    // disabled passes, three channels do not.
    auto withSide = [&](Set s)
    {
        auto l = layout(Set::stereo(), Set::stereo());
        l.inputBuses.add(s);
        return side.checkBusesLayoutSupported(l);
    };
    EXPECT_TRUE(withSide(Set::mono()));
    EXPECT_TRUE(withSide(Set::disabled()));
    EXPECT_FALSE(withSide(Set::createLCR()));
}
