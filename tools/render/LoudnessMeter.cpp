/*
 * Measures a stream by passing its blocks, interleaved, to a libebur128 state and asking that
 * state for peaks and loudness afterwards. When maxima are kept, add() also cuts the stream into
 * 100 ms steps, stores each step's energy in a ring of 30 and builds the momentary and short-term
 * windows from that ring. A meter without a state ignores what it is fed and reports silence.
 */
#include "tools/render/LoudnessMeter.h"

#include <ebur128.h>

#include <cmath>
#include <limits>

namespace qo::tools
{

// A gain of 0.5 gives -6.02 dB; zero and below give minus infinity without reaching the logarithm.
double gainToDb(double gain)
{
    return gain > 0.0 ? 20.0 * std::log10(gain) : -std::numeric_limits<double>::infinity();
}

struct LoudnessMeter::State
{
    explicit State(ebur128_state* s) : handle(s) {}
    // The library's call takes the address of the handle, frees the state and sets the handle to
    // null. Copying is barred because two owners would free it twice.
    ~State() { ebur128_destroy(&handle); }
    ebur128_state* handle;
    JUCE_DECLARE_NON_COPYABLE(State)
};

// The state stays null when there are no channels, the rate is not positive or the library refuses
// them; isValid() tells. At 44100 Hz a hop is 4410 frames, and the minimum of 1 keeps the modulo
// in add() from dividing by zero.
LoudnessMeter::LoudnessMeter(int numChannels, double sampleRate, bool peaksOnly)
    // 100 ms as the library counts it for a window.
    : channels(numChannels), hopFrames(std::max<juce::int64>(1, std::lround(sampleRate) * 100 / 1000))
{
    const int peaks = EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_TRUE_PEAK;
    if (numChannels > 0 && sampleRate > 0.0)
        if (auto* handle = ebur128_init(static_cast<unsigned>(numChannels),
                                        static_cast<unsigned long>(std::lround(sampleRate)),
                                        peaksOnly ? peaks : peaks | EBUR128_MODE_I | EBUR128_MODE_LRA))
            state = std::make_unique<State>(handle);
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add(const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (state == nullptr || numSamples <= 0)
        return;
    if (!maxima)
        return addFrames(buffer, startSample, numSamples);
    // In pieces that end where each 100 ms step does.
    while (numSamples > 0)
    {
        // With hops of 4800 frames and 4000 already fed, a block of 2048 is split into 800, which
        // closes the step, and 1248 for the next one.
        const auto piece =
            static_cast<int>(std::min<juce::int64>(numSamples, hopFrames - fedFrames % hopFrames));
        addFrames(buffer, startSample, piece);
        startSample += piece;
        numSamples -= piece;
        fedFrames += piece;
        if (fedFrames % hopFrames != 0)
            continue;
        // The windows' energies are sums of their steps' (the library's own loudness, undone), so
        // each step is summed once rather than 4 and 30 times.
        double lufs = -HUGE_VAL;
        // The piece just added ended on the step's boundary, so the last 100 ms are exactly this
        // step.
        const bool measured = ebur128_loudness_window(state->handle, 100, &lufs) == EBUR128_SUCCESS;
        const auto hops = fedFrames / hopFrames;
        // Silence is stored as zero energy, since minus infinity could not be summed. Slot hops %
        // 30 overwrites the step that has just left the 3 s window.
        hopEnergies[static_cast<size_t>(hops % shortTermHops)] =
            measured && std::isfinite(lufs) ? std::pow(10.0, (lufs + loudnessOffset) / 10.0) : 0.0;
        // The mean of the last `window` steps, back in LUFS. One step of energy 1 among three
        // silent ones gives 10 * log10(0.25) - 0.691, or -6.71. It is called only once hops >=
        // window, so hops - back stays above zero.
        const auto windowLufs = [&](int window)
        {
            double sum = 0.0;
            for (int back = 0; back < window; ++back)
                sum += hopEnergies[static_cast<size_t>((hops - back) % shortTermHops)];
            return sum > 0.0 ? 10.0 * std::log10(sum / window) - loudnessOffset : -HUGE_VAL;
        };
        if (hops >= momentaryHops)
            maxMomentary = std::max(maxMomentary, windowLufs(momentaryHops));
        if (hops >= shortTermHops)
            maxShortTerm = std::max(maxShortTerm, windowLufs(shortTermHops));
    }
}

void LoudnessMeter::addFrames(const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    jassert(buffer.getNumChannels() >= channels && startSample + numSamples <= buffer.getNumSamples());
    // Kept as a member so that its storage is reused from block to block. Callers must have
    // checked that the state exists.
    interleaved.resize(static_cast<size_t>(numSamples * channels));
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* src = buffer.getReadPointer(ch, startSample);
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

// The library gates the blocks of all the streams together, which is not the same as averaging the
// tracks' results. Null and invalid meters are skipped; the handles are only borrowed, so the
// meters must outlive the call.
double LoudnessMeter::integratedLufs(const std::vector<const LoudnessMeter*>& meters)
{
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
