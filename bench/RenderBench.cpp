// What a mastering engineer waits for: `qolimiter render` on a 60 s stereo file with 16-bit TPDF
// dither, the same delivered at 44.1 kHz with and without a codec check, and loudness-target
// searches, with their real-time factors and the searches' renders.
// Runs in a temporary folder; prints figures, asserts nothing.
#include "tools/render/LoudnessSearch.h"
#include "tools/render/Renderer.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>

namespace
{
constexpr double fs = 48000.0;
constexpr int seconds = 60;

// Loud, music-like material: noise weighted to the low end, with a slow swell.
bool writeMaterial(const juce::File& file)
{
    juce::AudioBuffer<float> buffer(2, seconds * static_cast<int>(fs));
    juce::Random random(3);
    float low = 0.0f;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        // One-pole low-pass: low moves 5 % of the way towards a new noise value per sample, which
        // puts the corner near 380 Hz at 48 kHz.
        low += 0.05f * (random.nextFloat() * 2.0f - 1.0f - low);
        // Swings between 0.2 and 1.0 about every nine seconds.
        const float swell = 0.6f + 0.4f * std::sin(float(i / fs) * 0.7f);
        // The smoothing leaves roughly 0.16 of the noise's RMS level; the factor 4.2 lifts it to
        // about 0.67, against 0.3 for the white part.
        const float v = 0.35f * swell * (4.2f * low + 0.3f * (random.nextFloat() * 2.0f - 1.0f));
        buffer.setSample(0, i, v);
        buffer.setSample(1, i, 0.9f * v);
    }
    juce::WavAudioFormat wav;
    // The stream is handed over to the writer, whose destruction on return completes the file
    // before a render reads it.
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(file.createOutputStream().release(), fs, 2, 24, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
}

double secondsOf(const std::function<void()>& work)
{
    // Measures wall time, so reading, writing and waiting inside the work count too.
    const auto start = juce::Time::getHighResolutionTicks();
    work();
    return juce::Time::highResolutionTicksToSeconds(juce::Time::getHighResolutionTicks() - start);
}
} // namespace

int main()
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::TemporaryFile folder("qo-render-bench");
    // TemporaryFile only picks an unused path; the directory has to be made here.
    folder.getFile().createDirectory();
    const auto input = folder.getFile().getChildFile("material.wav");
    if (!writeMaterial(input))
        return 1;

    qo::tools::RenderRequest request;
    request.input = input;
    request.output = folder.getFile().getChildFile("master.wav");
    request.bitsPerSample = 16;
    request.parameters.gainDb = 6.0f;
    // Each run is printed by itself, so a slower first one with cold caches stays visible instead
    // of being averaged in.
    for (int run = 0; run < 3; ++run)
    {
        qo::tools::RenderOutcome outcome;
        const double took = secondsOf([&] { outcome = qo::tools::render(request); });
        if (outcome.result.failed())
            return 1;
        // took spans the whole render call: 1.5 s for the 60 s file would print as 40x.
        std::printf(
            "render, 60 s stereo, +6 dB, 16-bit TPDF: %.2f s, %.0fx real time (%.0fx in the processor)\n",
            took, seconds / took, outcome.report.realTimeFactor());
    }
    // The request is reused and changed step by step: gain, bit depth and paths stay, and this
    // rate also holds for the codec checks below.
    request.rate = 44100;
    {
        qo::tools::RenderOutcome outcome;
        const double took = secondsOf([&] { outcome = qo::tools::render(request); });
        if (outcome.result.failed())
            return 1;
        std::printf("render, 60 s stereo, +6 dB, 48 -> 44.1 kHz, 16-bit TPDF: %.2f s, %.0fx real time\n",
                    took, seconds / took);
    }
    for (const char* codec : {"mp3", "opus"})
    {
        request.codecCheck = codec;
        qo::tools::RenderOutcome outcome;
        const double took = secondsOf([&] { outcome = qo::tools::render(request); });
        if (outcome.result.failed())
            return 1;
        std::printf("render as above, with the %s codec check: %.2f s, %.0fx real time\n", codec, took,
                    seconds / took);
    }
    // Undoes the codec check and the rate, so the searches start from the request of the first
    // render.
    request.codecCheck = {};
    request.rate.reset();
    for (const double target : {-14.0, -10.0, -8.0})
    {
        qo::tools::LoudnessSearch search;
        const double took = secondsOf([&] { search = qo::tools::searchGainForLoudness(request, target); });
        // A target that is not reached is reported in the line and does not end the run.
        std::printf(
            "loudness search for %.0f LUFS: %d measuring renders (+1 to write), %.2f s, gain %.2f dB, "
            "%.2f LUFS%s\n",
            target, search.renders, took, search.gainDb, search.loudnessLufs,
            search.outcome == qo::tools::LoudnessSearch::Outcome::reached ? "" : " (not reachable)");
    }
    // Needed because the folder has files in it, which TemporaryFile's own clean-up does not
    // remove recursively.
    folder.getFile().deleteRecursively();
    return 0;
}
