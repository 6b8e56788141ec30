/*
 * Feeds seeded, demanding audio through a hosted instance and judges the output against bounds
 * worked out from the settings. Programme fills a block; StreamCheck keeps a copy of the input,
 * has the instance process the block in place and checks the result; CheckedAudioThread repeats
 * that pair on its own thread until it is stopped or a check fails. StreamCheck counts silence and
 * time since bypass across blocks, so it has to see each block the instance gets, in order. The
 * fixture seeds its random source per test and prints the seed on failure.
 */
#include "Battery.h"

#include <cmath>
#include <limits>

namespace qo::tests::battery
{

// Read once, on first use. Text that is no number becomes 0, and larger values wrap to 32 bits.
std::uint32_t seed()
{
    static const auto value = []
    {
        const auto text = juce::SystemStats::getEnvironmentVariable("QO_BATTERY_SEED", {});
        return text.isNotEmpty() ? static_cast<std::uint32_t>(text.getLargeIntValue()) : 20240611u;
    }();
    return value;
}

int lookAheadSamples(double sampleRate)
{
    return std::max(1, static_cast<int>(std::round(1.5 * sampleRate * 0.001)));
}

float ceilingDb(float normalised)
{
    return -24.0f + 23.9f * juce::jlimit(0.0f, 1.0f, normalised);
}

void BatteryTest::SetUp()
{
    ASSERT_NE(plugin.getDescription(), nullptr) << host::formatName(GetParam()) << " bundle not found";
    // Each test draws its own numbers, so one test can be rerun alone with the same ones.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test's name includes the format's suffix, so each format draws different numbers. The
    // result of std::hash is left to the standard library, so a seed is sure to repeat only with
    // the same one.
    std::seed_seq sequence{seed(), static_cast<std::uint32_t>(std::hash<std::string>{}(info->name()))};
    random.seed(sequence);
}

void BatteryTest::TearDown()
{
    if (HasFailure())
        std::cout << "[ battery ] seed " << seed() << ": rerun with QO_BATTERY_SEED=" << seed() << "\n";
}

std::unique_ptr<juce::AudioPluginInstance> BatteryTest::create() const
{
    juce::String error;
    auto instance = plugin.createInstance(error);
    EXPECT_NE(instance, nullptr) << error;
    return instance;
}

std::vector<juce::AudioProcessorParameter*> settings(juce::AudioPluginInstance& instance)
{
    std::vector<juce::AudioProcessorParameter*> found;
    for (const auto* name : {"Gain", "Ceiling", "Release", "True Peak"})
        if (auto* parameter = host::findParameter(instance, name))
            found.push_back(parameter);
    if (auto* bypass = instance.getBypassParameter())
        found.push_back(bypass);
    return found;
}

juce::StringArray settledTexts(juce::AudioPluginInstance& instance)
{
    host::processSilence(instance, 2, 64);
    return host::parameterTexts(instance);
}

void Programme::fill(juce::AudioBuffer<float>& block)
{
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        // The count is tested before it is lowered, so a drawn length of 1 gives 2 samples. It
        // starts at 0, which draws a section on the first sample, and it is a member, so sections
        // run on across blocks.
        if (sectionLeft-- <= 0)
        {
            section = std::uniform_int_distribution<int>(0, 5)(random);
            sectionLeft = std::uniform_int_distribution<int>(1, 3000)(random);
        }
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
        {
            float x = 0.0f;
            switch (section)
            {
            case 0:
                x = 0.0f;
                break; // digital silence
            case 1:
                x = std::numeric_limits<float>::denorm_min() * static_cast<float>(1 + ch);
                break;
            case 2:
                x = peak * unit(random);
                break; // loud noise
            case 3:
                x = 0.9f * static_cast<float>(std::sin(phase + ch));
                break;
            case 4:
                x = (i % 97 == 0) ? peak : 0.01f * unit(random);
                break; // clicks over a hum
            default:
                x = 0.25f * unit(random);
                break;
            }
            block.setSample(ch, i, x);
        }
        phase += 0.031;
    }
    // Now and then a host delivers garbage.
    if (std::uniform_int_distribution<int>(0, 9)(random) == 0 && block.getNumSamples() > 0)
    {
        const int at = std::uniform_int_distribution<int>(0, block.getNumSamples() - 1)(random);
        const float junk[]{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity()};
        // The position picks the rest: in stereo, 5 puts minus infinity (5 % 3 = 2) into channel 1
        // (5 % 2).
        block.setSample(at % block.getNumChannels(), at, junk[at % 3]);
    }
}

StreamCheck::StreamCheck(juce::AudioPluginInstance& hosted, double sampleRate, Ceiling mode)
    : instance(hosted), ceiling(host::findParameter(hosted, "Ceiling")), bypass(hosted.getBypassParameter()),
      ceilingMovedAnyTime(mode == Ceiling::movedAnyTime), latency(lookAheadSamples(sampleRate)),
      fadeLength(static_cast<int>(std::floor(sampleRate * 0.03))), previousBound(0.0f)
{
    previousBound = ceiling != nullptr ? std::pow(10.0f, ceilingDb(ceiling->getValue()) / 20.0f) : 1.0f;
}

bool StreamCheck::process(juce::AudioBuffer<float>& block)
{
    const int n = block.getNumSamples();
    const int channels = block.getNumChannels();
    input.makeCopyOf(block, true);

    // The ceiling set before the block is the one in force during it; the one before may still
    // reach into it where a host hands changes over at the block's start.
    const float highest = ceilingMovedAnyTime || ceiling == nullptr ? 1.0f : ceiling->getValue();
    // Allows 0.01 dB of tolerance: a ceiling of -0.1 dB gives 10^(-0.09 / 20), about 0.990.
    const float bound = std::pow(10.0f, (ceilingDb(highest) + 0.01f) / 20.0f);
    const float limit = std::max(bound, previousBound) * 1.00001f;
    previousBound = bound;
    const bool bypassed = bypass != nullptr && bypass->getValue() >= 0.5f;
    // Counts samples from the end of bypass. At 48 kHz in blocks of 512, the looser bound stays
    // for 1440 samples of fade, 72 of latency and one block, 2024 in all.
    sinceBypass = bypassed ? 0 : sinceBypass;

    host::processInPlace(instance, block);

    for (int i = 0; i < n; ++i)
    {
        bool silent = true;
        for (int ch = 0; ch < channels; ++ch)
            silent = silent && input.getSample(ch, i) == 0.0f;
        // Every channel must be exactly zero; a NaN ends the run. With a latency of 72, the 73rd
        // silent sample is the first whose output must be zero.
        silentRun = silent ? silentRun + 1 : 0;
        // While bypassed or fading, the dry input (with the same delay) is part of what is heard.
        const bool dryHeard = sinceBypass + i <= fadeLength + latency + n;

        for (int ch = 0; ch < channels; ++ch)
        {
            const float y = block.getSample(ch, i);
            // Finiteness is tested first because a NaN fails every greater-than comparison and
            // would slip past the bound.
            juce::String wrong;
            if (!std::isfinite(y))
                wrong = "not finite";
            else if (std::abs(y) > (dryHeard ? std::max(limit, Programme::peak) : limit))
                wrong = "over the ceiling's bound " + juce::String(limit);
            else if (silentRun > latency && y != 0.0f)
                wrong = "not silent after " + juce::String(silentRun) + " silent samples";
            if (wrong.isNotEmpty())
            {
                firstFailure = "sample " + juce::String(position + i) + " channel " + juce::String(ch) +
                               ": " + juce::String(y, 9) + " " + wrong;
                position += n;
                return false;
            }
        }
    }
    position += n;
    if (!bypassed)
        sinceBypass += n;
    return true;
}

// The thread starts while the members are being built, which works because it is declared last:
// stop and failure already exist. The instance is held by reference and must outlive the thread.
CheckedAudioThread::CheckedAudioThread(juce::AudioPluginInstance& instance, double sampleRate,
                                       std::uint32_t seed)
    : thread(
          [this, &instance, sampleRate, seed]
          {
              StreamCheck check(instance, sampleRate, StreamCheck::Ceiling::movedAnyTime);
              Programme programme(seed);
              juce::AudioBuffer<float> block(2, 256);
              while (!stop.load() && failure.isEmpty())
              {
                  programme.fill(block);
                  if (!check.process(block))
                      failure = check.failure();
              }
          })
{
}

// The thread writes failure as a plain string without a lock, so it is returned only after the
// join. A second call, as from the destructor, finds nothing to join and returns the same text.
juce::String CheckedAudioThread::finish()
{
    stop.store(true);
    if (thread.joinable())
        thread.join();
    return failure;
}

} // namespace qo::tests::battery
