/*
 * Turns JUCE's per-channel buffers into the interleaved frames libebur128 takes, and reads peaks
 * and loudness back from the library's handle. The constructor makes that handle or leaves the
 * state null; with a null state, adding does nothing and the readings are minus infinity, or 0 for
 * the loudness range. Readings cover everything added so far.
 */
#include "tools/render/LoudnessMeter.h"

#include <ebur128.h>

#include <cmath>
#include <limits>

namespace qo::tools
{

double gainToDb(double gain)
{
    // Zero, negative and NaN gains all fail this test and give minus infinity, so log10 never sees
    // them; a gain of 0.5 gives about -6.02.
    return gain > 0.0 ? 20.0 * std::log10(gain) : -std::numeric_limits<double>::infinity();
}

struct LoudnessMeter::State
{
    explicit State(ebur128_state* s) : handle(s) {}
    // State alone owns the handle, and a copy would free it twice, which is why copying is
    // disabled.
    ~State() { ebur128_destroy(&handle); }
    ebur128_state* handle;
    JUCE_DECLARE_NON_COPYABLE(State)
};

LoudnessMeter::LoudnessMeter(int numChannels, double sampleRate, bool peaksOnly) : channels(numChannels)
{
    // With `peaksOnly` the loudness modes are not requested, so the library refuses those queries
    // and the loudness readings return their fallback values.
    const int peaks = EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_TRUE_PEAK;
    if (numChannels > 0 && sampleRate > 0.0)
        if (auto* handle = ebur128_init(static_cast<unsigned>(numChannels),
                                        static_cast<unsigned long>(std::lround(sampleRate)),
                                        peaksOnly ? peaks : peaks | EBUR128_MODE_I | EBUR128_MODE_LRA))
            state = std::make_unique<State>(handle);
}

// Defined here, where State is complete, because unique_ptr needs the full type to delete it.
LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add(const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (state == nullptr || numSamples <= 0)
        return;
    jassert(buffer.getNumChannels() >= channels && startSample + numSamples <= buffer.getNumSamples());
    interleaved.resize(static_cast<size_t>(numSamples * channels));
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* src = buffer.getReadPointer(ch, startSample);
        // Frame i starts at i * channels: in stereo, sample 3 of channel 1 lands at index 7.
        for (int i = 0; i < numSamples; ++i)
            interleaved[static_cast<size_t>(i * channels + ch)] = src[i];
    }
    ebur128_add_frames_float(state->handle, interleaved.data(), static_cast<size_t>(numSamples));
}

double LoudnessMeter::samplePeakDb() const
{
    double peak = 0.0;
    for (int ch = 0; state != nullptr && ch < channels; ++ch)
    {
        double value = 0.0;
        if (ebur128_sample_peak(state->handle, static_cast<unsigned>(ch), &value) == EBUR128_SUCCESS)
            peak = std::max(peak, value);
    }
    return gainToDb(peak);
}

double LoudnessMeter::truePeakDb() const
{
    double peak = 0.0;
    for (int ch = 0; state != nullptr && ch < channels; ++ch)
    {
        double value = 0.0;
        if (ebur128_true_peak(state->handle, static_cast<unsigned>(ch), &value) == EBUR128_SUCCESS)
            peak = std::max(peak, value);
    }
    return gainToDb(peak);
}

double LoudnessMeter::integratedLufs() const
{
    double lufs = -HUGE_VAL;
    if (state == nullptr || ebur128_loudness_global(state->handle, &lufs) != EBUR128_SUCCESS ||
        !std::isfinite(lufs))
        return -std::numeric_limits<double>::infinity();
    return lufs;
}

double LoudnessMeter::integratedLufs(const std::vector<const LoudnessMeter*>& meters)
{
    // Null and invalid meters are skipped. The library gates the blocks of the others together, so
    // the result is not the mean of their separate loudnesses.
    std::vector<ebur128_state*> states;
    for (const auto* meter : meters)
        if (meter != nullptr && meter->state != nullptr)
            states.push_back(meter->state->handle);
    double lufs = -HUGE_VAL;
    if (states.empty() ||
        ebur128_loudness_global_multiple(states.data(), states.size(), &lufs) != EBUR128_SUCCESS ||
        !std::isfinite(lufs))
        return -std::numeric_limits<double>::infinity();
    return lufs;
}

double LoudnessMeter::loudnessRangeLu() const
{
    double range = 0.0;
    if (state == nullptr || ebur128_loudness_range(state->handle, &range) != EBUR128_SUCCESS ||
        !std::isfinite(range))
        return 0.0;
    return range;
}

} // namespace qo::tools
