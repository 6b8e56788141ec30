// Cost of the limiter per frame, as the host calls it; figures are ns per frame.
#include "plugins/qolimiter/ParameterIds.h"
#include "plugins/qolimiter/Processor.h"

#if QO_BENCH_REFERENCE
#include "plugins/qolimiter/ReferenceLimiter.h"
#include "helpers/TestSignals.h"
#endif

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cmath>

namespace
{
// The generator has a fixed seed and the signal depends only on fs and the channel count, so runs
// with the same settings process identical samples.
juce::AudioBuffer<float> material(double fs, int channels)
{
    // Two seconds of loud material with inter-sample peaks, cycled through.
    const int n = (int)fs * 2;
    juce::AudioBuffer<float> b(channels, n);
    juce::Random rng(7);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / fs;
        // The envelope restarts at 1 every quarter second and falls to exp(-5), about 0.007, just
        // before the next hit.
        const double hit = std::exp(-std::fmod(t, 0.25) * 20.0);
        // The quarter-rate sine is sampled close to 45 degrees off its crests: its samples sit
        // near +/-0.14 while the wave between them reaches 0.2, about 3 dB more. That is what
        // gives true-peak detection something to find.
        const double v = 0.6 * hit * std::sin(2 * M_PI * 60 * t) + 0.3 * std::sin(2 * M_PI * 110 * t) +
                         0.2 * std::sin(M_PI * 0.5 * i + 0.78) + 0.05 * (rng.nextDouble() - 0.5);
        for (int c = 0; c < channels; ++c)
            b.setSample(c, i, (float)(v * (c ? 0.9 : 1.0)));
    }
    return b;
}

void setParam(juce::AudioProcessor& p, const char* id, float v)
{
    // Takes v in the parameter's own units and normalises it, because setValueNotifyingHost
    // expects 0 to 1. The reference cast throws if p is not a ProcessorBase.
    auto* param = dynamic_cast<qo::core::ProcessorBase&>(p).getStateManager().getApvts().getParameter(id);
    param->setValueNotifyingHost(param->convertTo0to1(v));
}

// Args: sample rate, block size, channels, true peak, bypass.
void BM_Processor(benchmark::State& state)
{
    const double fs = (double)state.range(0);
    const int block = (int)state.range(1);
    const int channels = (int)state.range(2);
    qo::plugins::qolimiter::Processor processor;
    setParam(processor, qo::plugins::qolimiter::ids::truePeak, (float)state.range(3));
    setParam(processor, qo::plugins::qolimiter::ids::bypass, (float)state.range(4));
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    // The layout is settled before prepareToPlay, so the processor is prepared for the channel
    // count it will be given.
    processor.setBusesLayout(layout);
    processor.prepareToPlay(fs, block);
    const auto source = material(fs, channels);
    juce::AudioBuffer<float> work(channels, block);
    juce::MidiBuffer midi;
    int pos = 0;
    for (auto _ : state)
    {
        // Only whole blocks are used: at 48 kHz with 4096 frames, 23 blocks fit into the 96000
        // samples and the last 1792 are skipped.
        if (pos + block > source.getNumSamples())
            pos = 0;
        // processBlock works in place, so the block is refilled each time; otherwise the limiter
        // would be fed its own output. The copy is part of the measured time.
        for (int c = 0; c < channels; ++c)
            work.copyFrom(c, 0, source, c, pos, block);
        processor.processBlock(work, midi);
        benchmark::DoNotOptimize(work.getReadPointer(0));
        pos += block;
    }
    // Inverting the rate gives time per frame: 100 million frames in 0.5 s come out as 5e-9 s,
    // shown with a nano suffix.
    state.counters["ns/frame"] = benchmark::Counter(
        (double)state.iterations() * block, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["x realtime"] =
        benchmark::Counter((double)state.iterations() * block / fs, benchmark::Counter::kIsRate);
}

void processorArgs(benchmark::internal::Benchmark* b)
{
    // Stereo with true peak on and bypass off, at every rate and block size.
    for (int fs : {44100, 48000, 96000, 192000})
        for (int block : {32, 512, 4096})
            b->Args({fs, block, 2, 1, 0});
    // Each of these differs from the 48 kHz stereo case in one setting: mono, true peak off, or
    // bypassed.
    for (int block : {32, 512, 4096})
    {
        b->Args({48000, block, 1, 1, 0});
        b->Args({48000, block, 2, 0, 0});
        b->Args({48000, block, 2, 1, 1});
    }
}
BENCHMARK(BM_Processor)->Apply(processorArgs)->ArgNames({"fs", "block", "ch", "tp", "bypass"});

#if QO_BENCH_REFERENCE
// The plain per-sample path the optimised one is checked against.
void BM_Reference(benchmark::State& state)
{
    const double fs = (double)state.range(0);
    const int block = (int)state.range(1);
    qo::plugins::qolimiter::ReferenceLimiter reference;
    qo::plugins::qolimiter::ReferenceLimiter::Params params;
    reference.prepare(fs, block, params);
    // Same material and same refilling as BM_Processor at 48 kHz stereo, so the two figures can be
    // compared.
    const auto source = material(fs, 2);
    juce::AudioBuffer<float> work(2, block);
    int pos = 0;
    for (auto _ : state)
    {
        if (pos + block > source.getNumSamples())
            pos = 0;
        for (int c = 0; c < 2; ++c)
            work.copyFrom(c, 0, source, c, pos, block);
        reference.process(work, params);
        benchmark::DoNotOptimize(work.getReadPointer(0));
        pos += block;
    }
    state.counters["ns/frame"] = benchmark::Counter(
        (double)state.iterations() * block, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Reference)->Args({48000, 512})->ArgNames({"fs", "block"});
#endif
} // namespace

int main(int argc, char** argv)
{
    // Must outlive the processors that the benchmarks create, so it is set up before anything
    // runs.
    juce::ScopedJuceInitialiser_GUI juce;
    // Takes the library's own flags out of argv, and has to come before the run so that filters
    // and formats apply.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
