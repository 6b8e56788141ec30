#include "plugins/qolimiter/Processor.h"

#include "plugins/qolimiter/Editor.h"

#include "plugins/qolimiter/DspKernels.h"

#include "core/ParameterFactory.h"
#include "gui/EditorShell.h"
#include "gui/Theme.h"
#include "plugins/qolimiter/FactoryPresets.h"
#include "plugins/qolimiter/ParameterIds.h"

#include <cmath>
#include <limits>
#include <utility>

namespace qo::plugins::qolimiter
{

using qo::core::ParameterFactory;

qo::core::ProcessorBase::Info Processor::makeInfo()
{
    return {"QoLimiter", QO_VERSION, 2, false, false, false, "Qo Audio"};
}

juce::AudioProcessorValueTreeState::ParameterLayout Processor::makeParameterLayout()
{
    // The "Default" factory preset repeats these defaults (0 dB, -1 dB, 100 ms, on), so change
    // both together.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add(ParameterFactory::makeDb(ids::inGain, 1, "Gain", 0.0f, 24.0f, 0.0f));
    layout.add(ParameterFactory::makeDb(ids::ceiling, 1, "Ceiling", -24.0f, -0.1f, -1.0f));
    layout.add(ParameterFactory::makeMs(ids::release, 1, "Release", 10.0f, 1000.0f, 100.0f, 120.0f));
    layout.add(
        std::make_unique<juce::AudioParameterBool>(juce::ParameterID{ids::truePeak, 1}, "True Peak", true));
    return layout;
}

Processor::Processor() : ProcessorBase(makeInfo(), makeParameterLayout(), makeFactoryPresets())
{
    // Parameters are looked up by ID once here, so that get() on the audio thread only follows a
    // pointer.
    inGain = hostValue(ids::inGain);
    ceiling = hostValue(ids::ceiling);
    release = hostValue(ids::release);
    truePeak = hostValue(ids::truePeak);
    bypass = hostValue(ids::bypass);
}

Processor::HostValue Processor::hostValue(const juce::String& id)
{
    auto& apvts = getStateManager().getApvts();
    const auto* parameter = apvts.getParameter(id);
    jassert(parameter != nullptr); // every ID comes from ParameterIds.h, which a test checks
    return {parameter, parameter->convertFrom0to1(parameter->getDefaultValue())};
}

Processor::~Processor() = default;

void Processor::prepare(double fs, int maxChunkLength)
{
    inputGain.reset(fs, smoothingSeconds); // its start is set at the first chunk
    limiter.prepare(fs, lookaheadMs, maxChunkLength);
    limiter.setReleaseMs(release.get());
    truePeakEstimator.prepare(fs, limiter.getLookahead(), maxChunkLength);
    fader.prepare(fs, limiter.getLookahead(), maxChunkLength);
    levels.assign((size_t)maxChunkLength, 0.0f);
    setLatencySamples(limiter.getLookahead());
    atFirstChunk = true;
}

// Hosts set their values after prepare (an LV2 host's ports are read in the first run(), a VST3
// host's changes at the first block's start arrive with it): those are where playback starts, not
// changes to ramp to from the defaults.
void Processor::startAtHostValues(bool bypassed) noexcept
{
    inputGainDb = inGain.get();
    inputGain.setCurrentAndTargetValue(decibelsToGain(inputGainDb));
    fader.startAt(bypassed);
}

void Processor::applyInputGainAndLink(juce::AudioBuffer<float>& buffer) noexcept
{
    if (const float db = inGain.get(); db != inputGainDb)
    {
        inputGainDb = db;
        inputGain.setTargetValue(decibelsToGain(db));
    }
    const int n = buffer.getNumSamples();
    float* left = buffer.getWritePointer(0);
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer(1) : nullptr;
    if (!inputGain.isSmoothing())
    {
        dsp::gainAndLinkedLevels(left, right, levels.data(), n, inputGain.getTargetValue());
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        // One step of the ramp per sample, shared by both channels, keeps the stereo balance.
        const float g = inputGain.getNextValue();
        left[i] *= g;
        if (right != nullptr)
            right[i] *= g;
    }
    // The ramp is already in the samples, so the kernel gets unity gain here and is called for the
    // levels.
    dsp::gainAndLinkedLevels(left, right, levels.data(), n, 1.0f);
}

// Audio thread: parameters are read once per chunk from their atomics; no allocation,
// no locks, no system calls. Chunks never exceed the prepared length.
void Processor::process(juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    if (buffer.getNumChannels() == 0 || n == 0)
        return;

    inputLevels.push(buffer);
    // A non-finite sample would stay in the envelope and the averages for good; it counts as silence.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        dsp::zeroNonFinite(buffer.getWritePointer(ch), n);
    const bool bypassed = bypass.get() >= 0.5f;
    if (std::exchange(atFirstChunk, false))
        startAtHostValues(bypassed);
    fader.pushDry(buffer, bypassed);
    applyInputGainAndLink(buffer);
    const float releaseMs = release.get();
    limiter.setReleaseMs(releaseMs);

    const float ceilingDb = ceiling.get();
    auto& thresholds = limiter.getThresholds();
    if (truePeak.get() > 0.5f)
    {
        const float* right = buffer.getNumChannels() > 1 ? buffer.getReadPointer(1) : nullptr;
        truePeakEstimator.track(buffer.getReadPointer(0), right, n, ceilingDb, releaseMs, thresholds);
    }
    else
    {
        truePeakEstimator.clear();
        thresholds.setConstant(ceilingDb);
    }

    limiter.process(buffer, levels.data());

    const float minGain = limiter.getMinGainDb();
    qo::core::LevelFeed::lower(gainReduction[0], minGain);
    qo::core::LevelFeed::lower(gainReduction[1], minGain);
    outputLevels.push(buffer);

    fader.mix(buffer, bypassed);
}

juce::AudioProcessorEditor* Processor::createEditor()
{
    return new Editor(*this);
}

} // namespace qo::plugins::qolimiter
