/*
 * Builds a short drum, bass and chord piece by adding synthesised voices into a stereo
 * accumulator. A voice hands the accumulator a function of the time since its note began, which is
 * called once per sample in order; several voices carry state from sample to sample and depend on
 * that. The arranger walks through the bars, placing voices by musical time and giving each noisy
 * one the next seed from a running counter. Scaling comes last, because the gain depends on the
 * peak of the finished sum.
 */
#include "tools/render/DemoSignal.h"

#include <array>
#include <complex>
#include <cmath>
#include <cstdint>
#include <vector>

namespace qo::tools
{

namespace
{

constexpr double twoPi = 6.283185307179586;

// Fixed-seed noise: the demo must not change between runs or machines.
struct Noise
{
    std::uint32_t state;
    // The state must not be zero, since the shifts and XORs would keep it there; the added 1 moves
    // seed 0 off it.
    explicit Noise(std::uint32_t seed) : state(seed * 2654435761u + 1u) {}
    double next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state) / 2147483648.0 - 1.0;
    }
};

double midiToHz(int note)
{
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

class Mix
{
public:
    Mix(double rate, double seconds)
        : fs(rate), left(static_cast<size_t>(std::llround(rate * seconds)), 0.0), right(left.size(), 0.0)
    {
    }

    double rate() const { return fs; }

    // Adds fn(t) -> {left, right} from time start for duration seconds.
    template <typename Fn> void add(double start, double duration, Fn&& fn)
    {
        const auto first = static_cast<size_t>(std::llround(start * fs));
        const auto count = static_cast<size_t>(std::llround(duration * fs));
        // Whatever would run past the end of the mix is cut off instead of lengthening it.
        for (size_t i = 0; i < count && first + i < left.size(); ++i)
        {
            const auto [l, r] = fn(static_cast<double>(i) / fs, i);
            left[first + i] += l;
            right[first + i] += r;
        }
    }

    juce::AudioBuffer<float> finish(float peakLevel) const
    {
        double peak = 0.0;
        for (size_t i = 0; i < left.size(); ++i)
            peak = std::max({peak, std::abs(left[i]), std::abs(right[i])});
        // One gain for both sides keeps the stereo balance; a sum peaking at 2.0 is scaled by
        // about 0.494. A silent mix gets 0, which avoids dividing by zero.
        const double scale = peak > 0.0 ? peakLevel / peak : 0.0;
        juce::AudioBuffer<float> buffer(2, static_cast<int>(left.size()));
        for (size_t i = 0; i < left.size(); ++i)
        {
            buffer.setSample(0, static_cast<int>(i), static_cast<float>(left[i] * scale));
            buffer.setSample(1, static_cast<int>(i), static_cast<float>(right[i] * scale));
        }
        return buffer;
    }

private:
    double fs;
    std::vector<double> left, right;
};

struct Stereo
{
    double l, r;
};

// The phase is the integral of the falling frequency, 50 + 100 * exp(-t / 0.03) Hz, so the sine
// glides without jumps.
void kick(Mix& mix, double at, double level, std::uint32_t seed)
{
    Noise noise(seed);
    mix.add(at, 0.6,
            [&](double t, size_t)
            {
                // A pitch drop from 150 Hz to 50 Hz with a short click on top.
                const double phase = twoPi * (50.0 * t + 100.0 * 0.03 * (1.0 - std::exp(-t / 0.03)));
                const double body = std::sin(phase) * std::exp(-t / 0.22);
                const double click = noise.next() * std::exp(-t / 0.0015) * 0.5;
                const double v = level * (body + click) * std::min(1.0, t / 0.0005 + 0.2);
                return Stereo{v, v};
            });
}

void snare(Mix& mix, double at, double level, std::uint32_t seed)
{
    // Separate generators make the noise differ between the sides, which widens it, while the tone
    // stays in the centre.
    Noise nl(seed), nr(seed + 7777u);
    mix.add(at, 0.4,
            [&](double t, size_t)
            {
                const double tone = std::sin(twoPi * 185.0 * t) * std::exp(-t / 0.07) * 0.5;
                const double env = std::exp(-t / 0.11);
                return Stereo{level * (tone + nl.next() * env * 0.6), level * (tone + nr.next() * env * 0.6)};
            });
}

void hat(Mix& mix, double at, double level, std::uint32_t seed)
{
    Noise noise(seed);
    double previous = 0.0;
    mix.add(at, 0.12,
            [&](double t, size_t)
            {
                const double n = noise.next();
                // Subtracting the previous noise value weakens the low frequencies, leaving a
                // bright hiss. The difference can reach 2, hence the factor 0.5.
                const double v = level * (n - previous) * 0.5 * std::exp(-t / 0.025);
                previous = n;
                return Stereo{v * 0.6, v}; // a little to the right
            });
}

void bassNote(Mix& mix, double at, double length, int note, double level)
{
    const double f = midiToHz(note);
    mix.add(at, length,
            [&](double t, size_t)
            {
                // A 5 ms rise, a decay towards 0.7 and a 20 ms fade to zero at the note's end, so
                // that neither edge clicks.
                const double env = std::min(1.0, t / 0.005) * (0.7 + 0.3 * std::exp(-t / 0.05)) *
                                   std::min(1.0, (length - t) / 0.02);
                const double wave = std::sin(twoPi * f * t) + 0.45 * std::sin(twoPi * 2.0 * f * t) +
                                    0.2 * std::sin(twoPi * 3.0 * f * t);
                const double v = level * env * wave;
                return Stereo{v, v};
            });
}

void chord(Mix& mix, double at, double length, const std::array<int, 3>& notes, double level)
{
    // Slightly detuned voices on each side give the pad its width. The partials turn as
    // phasors: a sine per partial and sample would make the demo slow to build.
    struct Partial
    {
        // value is the partial's present phase on the unit circle, and its imaginary part is the
        // sine; step is the turn made in one sample.
        std::complex<double> value, step;
        double weight;
        bool left;
    };
    std::vector<Partial> partials;
    for (auto note : notes)
        for (int k = 1; k <= 6; ++k)
            for (bool left : {true, false})
            {
                // The sides are about 4 cents flat and sharp: the first partial of note 57 lies
                // near 219.5 Hz on the left and 220.5 Hz on the right.
                const double f = midiToHz(note) * (left ? 0.9977 : 1.0023) * k;
                const double phase = left ? 0.0 : 0.5 * k;
                partials.push_back(
                    {std::polar(1.0, phase), std::polar(1.0, twoPi * f / mix.rate()), 1.0 / k, left});
            }
    mix.add(at, length,
            [&](double t, size_t)
            {
                const double env = std::min(1.0, t / 0.25) * std::min(1.0, (length - t) / 0.3);
                double l = 0.0, r = 0.0;
                for (auto& p : partials)
                {
                    (p.left ? l : r) += p.value.imag() * p.weight;
                    p.value *= p.step;
                }
                return Stereo{level * env * l, level * env * r};
            });
}

// A tone at exactly a quarter of the sample rate, a quarter period off the sample grid:
// every sample lands at 0.707 of the waveform's crest, so the true peak is 3 dB above
// the sample peak.
void quarterRateTick(Mix& mix, double at, double level)
{
    mix.add(at, 0.08,
            [&](double t, size_t i)
            {
                const double env = std::min(1.0, t / 0.001) * std::exp(-t / 0.02);
                // The sample index, not t, sets the phase, so it does not drift at any rate: 45,
                // 135, 225 and 315 degrees, giving 0.707 twice and then -0.707 twice.
                const double v =
                    level * env * std::sin(twoPi * static_cast<double>(i % 4) / 4.0 + twoPi / 8.0);
                return Stereo{v, v};
            });
}

} // namespace

juce::AudioBuffer<float> DemoSignal::make(double sampleRate)
{
    Mix mix(sampleRate, seconds);
    const double beat = 60.0 / tempoBpm;
    const double bar = 4.0 * beat;
    // At 120 BPM a beat is 0.5 s and a bar 2 s, so 20 s hold 10 bars.
    const int bars = static_cast<int>(seconds / bar);

    static constexpr int roots[] = {45, 41, 48, 43}; // A, F, C, G
    static constexpr std::array<int, 3> chords[] = {{57, 60, 64}, {53, 57, 60}, {60, 64, 67}, {55, 59, 62}};

    // Counts up with each noisy voice, so adding or reordering one changes the noise of those
    // after it.
    std::uint32_t seed = 1;
    for (int b = 0; b < bars; ++b)
    {
        const double t0 = b * bar;
        const int step = b % 4;
        const bool last = b == bars - 1;

        if (last)
        {
            // The closing hit: everything at once, left to ring out.
            kick(mix, t0, 0.85, seed++);
            snare(mix, t0, 0.45, seed++);
            bassNote(mix, t0, 1.5, roots[0], 0.35);
            chord(mix, t0, bar, chords[0], 0.05);
            continue;
        }

        for (int q = 0; q < 4; ++q)
        {
            if (q % 2 == 0)
                kick(mix, t0 + q * beat, 1.0, seed++);
            if (q == 2 && b % 2 == 1)
                kick(mix, t0 + (q + 0.5) * beat, 0.8, seed++);
            if (b >= 1 && q % 2 == 1)
                snare(mix, t0 + q * beat, 0.75, seed++);
        }
        if (b == bars - 2) // a roll into the last bar
            for (int s = 0; s < 4; ++s)
                snare(mix, t0 + 3.0 * beat + s * beat / 4.0, 0.35 + 0.12 * s, seed++);

        for (int e = 0; e < 8; ++e)
            hat(mix, t0 + e * beat / 2.0, e % 2 == 1 ? 0.32 : 0.2, seed++);

        // The bass enters in the third bar, in notes 0.24 s long on a 0.25 s grid, which leaves 10
        // ms between them; the seventh jumps an octave up.
        if (b >= 2)
            for (int e = 0; e < 8; ++e)
                bassNote(mix, t0 + e * beat / 2.0, beat / 2.0 - 0.01, roots[step] + (e == 6 ? 12 : 0), 0.4);

        if (b >= 4)
            chord(mix, t0, bar, chords[step], 0.05);

        // b counts from 0, so these are bars 7 and 8. The odd sixteenths put each tick midway
        // between the eighths where the drums and bass start.
        if (b == 6 || b == 7)
            for (int s = 0; s < 16; s += 2)
                quarterRateTick(mix, t0 + (s + 1) * beat / 4.0, 1.3);
    }
    return mix.finish(peakLevel);
}

} // namespace qo::tools
