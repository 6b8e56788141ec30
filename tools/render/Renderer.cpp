/*
 * Runs an audio file through the limiter block by block and returns the result, a report and a
 * trace. render sets up the source and the processor before the output, dither, codec check and
 * meters, because these need the rate, latency or ceiling settled by then. In the main loop one
 * buffer passes through DC filter, gain, limiter, dither, file and meters in that order. Positions
 * count on the processor's time line and are shifted by the latency onto the output's. The output
 * is committed after the last block, and then the report is filled in.
 */
#include "tools/render/Renderer.h"

#include "plugins/qolimiter/Processor.h"
#include "tools/render/AudioFiles.h"
#include "tools/render/CodecCheck.h"
#include "tools/render/DcOffset.h"
#include "tools/render/Dither.h"
#include "tools/render/GainReductionTap.h"
#include "tools/render/InputSource.h"
#include "tools/render/LoudnessMeter.h"
#include "tools/render/ProcessorSetup.h"
#include "plugins/qolimiter/ParameterIds.h"

#include <filesystem>
#include <optional>

namespace qo::tools
{

namespace
{

bool sameFile(const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;
    // Two different paths can still name one file through a link, which only the file system can
    // tell; an error there counts as not the same.
    std::error_code ignored;
    return a.exists() && b.exists() &&
           std::filesystem::equivalent(a.getFullPathName().toStdString(), b.getFullPathName().toStdString(),
                                       ignored);
}

double secondsSince(juce::int64 ticks)
{
    return juce::Time::highResolutionTicksToSeconds(juce::Time::getHighResolutionTicks() - ticks);
}

LevelMeasurement levelsOf(const LoudnessMeter& meter, const DcMeter& dc)
{
    // Filled by position, so the order must match that of LevelMeasurement.
    return {meter.samplePeakDb(), meter.truePeakDb(),       meter.integratedLufs(),  meter.loudnessRangeLu(),
            dc.offsetsDb(),       meter.maxMomentaryLufs(), meter.maxShortTermLufs()};
}

} // namespace

RenderOutcome render(const RenderRequest& request)
{
    const auto startTicks = juce::Time::getHighResolutionTicks();
    RenderOutcome outcome;
    // Each failure moves outcome out, so the call has to be returned at once and outcome not used
    // again. Dropping the trace leaves no half-filled one beside a failed result.
    auto fail = [&outcome](const juce::String& message)
    {
        outcome.result = juce::Result::fail(message);
        outcome.trace.reset();
        return std::move(outcome);
    };
    auto failWriting = [&outcome, &fail](const juce::String& message)
    {
        outcome.outputFailed = true;
        return fail(message);
    };

    if (sameFile(request.input, request.output))
        return fail("the output would overwrite the input \"" + request.input.getFullPathName() +
                    "\"; choose another output file");
    // The loop below advances by the block size, so 0 would never finish.
    if (request.blockSize < 1 || request.blockSize > Options::maxBlockSize)
        return fail("the block size must be 1 to " + juce::String(Options::maxBlockSize) + " samples");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto input = openInputFile(formats, request.input, request.cancel);
    if (input.reader == nullptr)
        return fail(input.error);
    auto& reader = *input.reader;
    const auto channels = static_cast<int>(reader.numChannels);
    // The limiter runs at the delivery rate, so its true-peak ceiling holds there.
    InputSource source(reader, request.rate ? std::optional<double>(*request.rate) : std::nullopt,
                       !request.measureOnly);
    if (!source.isValid())
        return fail("cannot convert " + juce::String(reader.sampleRate) + " Hz to " +
                    juce::String(source.getRate()) + " Hz, or measure it");
    // The limiter, the output and the meters run at this rate, which can differ from
    // reader.sampleRate.
    const auto sampleRate = source.getRate();
    const auto inputFrames = source.getLength();

    qo::plugins::qolimiter::Processor processor;
    bool presetChanged = false;
    if (auto applied = applySettings(processor, request.parameters, &presetChanged); applied.failed())
        return fail(applied.getErrorMessage());
    // Below 0 dB the gain is the renderer's own, on the input: the plug-in's Gain starts at 0 dB.
    const float preGainDb = std::min(0.0f, request.parameters.gainDb.value_or(0.0f));
    // The floor of -1000 dB replaces JUCE's default of -100, at which the gain would become
    // exactly 0; a request of -120 dB still gives 0.000001.
    const float preGain = juce::Decibels::decibelsToGain(preGainDb, -1000.0f);

    juce::AudioProcessor::BusesLayout layout;
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    if (!processor.setBusesLayout(layout))
        return fail("the limiter does not accept " + set.getDescription() + " audio");
    processor.setNonRealtime(true);
    processor.setRateAndBufferSizeDetails(sampleRate, request.blockSize);
    processor.prepareToPlay(sampleRate, request.blockSize);

    // Read after prepareToPlay, when the processor has its layout, rate, block size and settings;
    // the frame counts and the loop below build on it.
    const auto latency = std::max(0, processor.getLatencySamples());
    const auto outputFrames = inputFrames + (request.keepLatency ? latency : 0);

    AudioOutputFile output(formats, request.output, request.force);
    if (!request.measureOnly)
        if (auto opened = output.open(sampleRate, channels, request.bitsPerSample, input.bits);
            opened.failed())
            return failWriting(opened.getErrorMessage());

    // Floating-point samples (32 bit) are kept as they are; integer ones get dither, seeded from
    // the input's name so that a render can be repeated byte for byte.
    const auto ceilingGain =
        juce::Decibels::decibelsToGain(parameterValue(processor, qo::plugins::qolimiter::ids::ceiling));
    std::optional<Dither> dither;
    if (request.dither != "off" && !request.measureOnly && output.getBitsPerSample() <= 24)
        dither.emplace(request.dither == "shaped" ? Dither::Kind::shaped : Dither::Kind::tpdf,
                       output.getBitsPerSample(), ceilingGain, channels,
                       request.input.getFileName().hashCode64());

    std::optional<CodecCheck> codec;
    if (request.codecCheck.isNotEmpty() && !request.measureOnly)
    {
        codec.emplace(request.codecCheck == "opus" ? CodecCheck::Codec::opus : CodecCheck::Codec::mp3,
                      sampleRate, channels, request.codecOut);
        if (codec->getError().isNotEmpty())
            return fail(codec->getError());
    }

    // Shared because the meter outlives this call in outcome.outputMeter. keepMaxima comes before
    // the first samples are added.
    auto outMeterShared = std::make_shared<LoudnessMeter>(channels, sampleRate);
    auto& outMeter = *outMeterShared;
    if (!request.measureOnly)
        outMeter.keepMaxima();
    DcMeter outDc(channels);
    std::optional<DcFilter> dcFilter;
    if (request.dcFilter)
        dcFilter.emplace(channels, sampleRate);
    if (!outMeter.isValid())
        return fail("the loudness meter cannot measure " + juce::String(channels) + " channels at " +
                    juce::String(sampleRate) + " Hz");
    outcome.trace = std::make_unique<Trace>(outputFrames, sampleRate);
    auto& trace = *outcome.trace;
    auto& report = outcome.report;

    // Processor time runs the latency past the input, so the look-ahead's tail comes out;
    // with compensation the first latency frames of the output are dropped instead.
    const juce::int64 shift = request.keepLatency ? 0 : latency;
    // With a latency of 64 and compensation, shift is 64 and this is 0; with the latency kept,
    // shift is 0 and this is 64. Either way the input is traced where its output appears.
    const auto inputOffset = latency - shift; // where input frame 0 lies on the output time line
    juce::AudioBuffer<float> buffer(channels, request.blockSize);
    juce::MidiBuffer midi;
    juce::int64 written = 0;
    juce::int64 processTicks = 0;
    bool metered = false;
    float deepest = 0.0f;

    // For 1000 input frames, a latency of 64 and blocks of 512, the total is 1064 and the blocks
    // start at 0, 512 and 1024 with n of 512, 512 and 40. fromInput is 512, 488 and 0, the rest
    // being silence that pushes the delayed audio out. Compensated, skip is 64, 0 and 0 and count
    // is 448, 512 and 40, which adds up to the 1000 output frames.
    const auto totalFrames = inputFrames + latency;
    int percentTold = -1;
    for (juce::int64 position = 0; position < totalFrames; position += request.blockSize)
    {
        if (request.cancel != nullptr && request.cancel->load())
            return fail("interrupted; nothing was written");
        if (const auto percent = static_cast<int>(100 * position / std::max<juce::int64>(1, totalFrames));
            request.progress && percent != percentTold)
        {
            percentTold = percent;
            request.progress(percent / 100.0);
        }

        const auto n =
            static_cast<int>(std::min<juce::int64>(request.blockSize, inputFrames + latency - position));
        const auto fromInput = static_cast<int>(std::clamp<juce::int64>(inputFrames - position, 0, n));
        // Shrinks for the last block without a new allocation. Clearing matters because only the
        // first fromInput frames are read in.
        buffer.setSize(channels, n, false, false, true);
        buffer.clear();
        if (fromInput > 0)
        {
            if (!source.read(buffer, fromInput))
                return fail("reading \"" + request.input.getFullPathName() + "\" failed");
            // Traced before the filter and the gain, so the trace holds the input as it was read
            // and a plot has to add the gain itself.
            trace.addInput(buffer, 0, fromInput, position + inputOffset);
            if (dcFilter)
                dcFilter->process(buffer, fromInput);
            if (preGainDb < 0.0f)
                buffer.applyGain(0, fromInput, preGain);
        }

        // Times the limiter alone: reading, metering and writing stay out of processSeconds.
        const auto before = juce::Time::getHighResolutionTicks();
        processor.processBlock(buffer, midi);
        processTicks += juce::Time::getHighResolutionTicks() - before;

        // One reading covers the whole block. With compensation the first block begins before the
        // output does, at -64 for a latency of 64, matching the samples dropped below.
        if (float gainDb = 0.0f; takeGainReduction(processor, gainDb))
        {
            metered = true;
            deepest = std::min(deepest, gainDb);
            trace.addGainReduction(position - shift, n, gainDb);
        }

        // A latency longer than a block is dropped over several: 600 with blocks of 512 skips 512,
        // then 88, and the first block has a count of 0.
        const auto skip = static_cast<int>(std::clamp<juce::int64>(shift - position, 0, n));
        const auto count = static_cast<int>(std::min<juce::int64>(n - skip, outputFrames - written));
        if (count > 0)
        {
            // Dither changes the buffer in place ahead of the steps below, so the file, the
            // meters, the codec check and the trace all get the same samples.
            if (dither)
                dither->process(buffer, skip, count);
            if (auto r = request.measureOnly ? juce::Result::ok() : output.write(buffer, skip, count);
                r.failed())
                return failWriting(r.getErrorMessage());
            outMeter.add(buffer, skip, count);
            outDc.add(buffer, skip, count);
            if (codec)
                codec->add(buffer, skip, count);
            // Counts samples, not frames, so a frame over in both channels adds 2; exactly 1.0 is
            // not over.
            for (int ch = 0; ch < channels; ++ch)
                for (int i = skip; i < skip + count; ++i)
                    report.outputSamplesOverFullScale += std::abs(buffer.getSample(ch, i)) > 1.0f ? 1 : 0;
            trace.addOutput(buffer, skip, count, written);
            written += count;
        }
    }

    // Without any reading from the limiter the reduction is worked out from the traced levels,
    // which needs the whole trace filled and the total input gain, since the input was traced
    // without it.
    if (!metered)
    {
        trace.deriveGainReductionFromLevels(preGainDb +
                                            parameterValue(processor, qo::plugins::qolimiter::ids::inGain));
        deepest = trace.getDeepestGainReductionDb();
    }

    if (auto committed = request.measureOnly ? juce::Result::ok() : output.commit(outputFrames);
        committed.failed())
        return failWriting(committed.getErrorMessage());
    if (codec)
    {
        if (auto finished = codec->finish(); finished.failed())
            return failWriting("the codec check failed: " + finished.getErrorMessage());
        // The ceiling is read back from the processor, so one that came from a preset counts too;
        // it is also the target when none was requested.
        const float ceilingDb = parameterValue(processor, qo::plugins::qolimiter::ids::ceiling);
        report.codecCheck =
            CodecCheckReport::judge(codec->describe(), codec->truePeakDb(), codec->samplesOverFullScale(),
                                    ceilingDb, request.codecTargetDbtp.value_or(ceilingDb));
    }
    if (request.progress)
        request.progress(1.0);

    report.input = request.input;
    report.output = request.output;
    report.inputFormat =
        describeAudio(input.formatName, reader.sampleRate, channels, input.bits, reader.lengthInSamples);
    report.inputSampleRate = reader.sampleRate;
    report.nonFiniteInputSamples = source.getNonFiniteSamples();
    report.headerFrames = input.headerFrames;
    report.decodedFrames = input.decodedFrames;
    report.inputDamage = input.damage;
    report.outputFormat =
        describeAudio(output.getFormatName(), sampleRate, channels, output.getBitsPerSample(), outputFrames) +
        (dither                            ? ", " + request.dither.replace("tpdf", "TPDF") + " dither"
         : output.getBitsPerSample() <= 24 ? ", no dither"
                                           : "");
    report.settings = describeSettings(processor);
    const auto& asked = request.parameters;
    report.preset = asked.preset.value_or(juce::String());
    // The renderer's own gain below 0 dB changes a preset too, though no parameter moves.
    report.presetChanged = asked.preset && (presetChanged || preGainDb < 0.0f);
    report.releaseMs = parameterValue(processor, qo::plugins::qolimiter::ids::release);
    report.truePeak = parameterValue(processor, qo::plugins::qolimiter::ids::truePeak) > 0.5f;
    report.outputBits = output.getBitsPerSample();
    report.dither = dither ? request.dither : juce::String("off");
    report.ceilingDb = parameterValue(processor, qo::plugins::qolimiter::ids::ceiling);
    // The sum of the two gains applied ahead of limiting, the renderer's own and the plug-in's; a
    // requested gain of -6 dB makes the first part -6, one of +4 dB makes it 0.
    report.inputGainDb = preGainDb + parameterValue(processor, qo::plugins::qolimiter::ids::inGain);
    report.blockSize = request.blockSize;
    report.latencySamples = latency;
    report.latencyCompensated = !request.keepLatency;
    report.sampleRate = sampleRate;
    report.inputFrames = inputFrames;
    report.outputFrames = outputFrames;
    report.in = levelsOf(source.getInputMeter(), source.getDcMeter());
    report.out = levelsOf(outMeter, outDc);
    if (dcFilter)
    {
        report.dcFilter = DcFilter::description;
        report.dcFilterHz = DcFilter::cornerHz;
    }
    report.maxGainReductionDb = deepest;
    report.gainReductionFromMetering = metered;
    report.processSeconds = juce::Time::highResolutionTicksToSeconds(processTicks);
    report.totalSeconds = secondsSince(startTicks);
    // outMeter refers to the same object, which levelsOf has read above; passing the pointer on
    // keeps it alive after the return.
    outcome.outputMeter = std::move(outMeterShared);
    return outcome;
}

} // namespace qo::tools
