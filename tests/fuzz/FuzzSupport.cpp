#include "FuzzSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <unistd.h>

namespace qo::fuzz
{

void initialise()
{
    static const bool done = []
    {
        // Presets, settings and logs go to a fresh folder, never into the user's own.
        const auto home = std::filesystem::temp_directory_path() /
                          ("qo-fuzz-" + std::to_string(static_cast<long>(::getpid())));
        std::filesystem::create_directories(home / ".config");
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        return true;
    }();
    (void)done;
    // Kept for the life of the process: the fuzzer ends it with exit().
    static const auto* const juce = new juce::ScopedJuceInitialiser_GUI();
    (void)juce;
}

void require(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "check failed: %s\n", what);
    std::abort();
}

void requireSoundParameters(juce::AudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const float value = parameter->getValue();
        require(std::isfinite(value) && value >= 0.0f && value <= 1.0f, "normalised parameter value in 0..1");
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
        {
            const auto& range = ranged->getNormalisableRange();
            const float own = ranged->convertFrom0to1(value);
            require(own >= range.start && own <= range.end, "parameter value within its range");
        }
        // The text a host shows must be computable for any value the parameter can hold.
        require(parameter->getCurrentValueAsText().isNotEmpty(), "parameter text");
    }
}

void requireSoundOutput(qo::plugins::qolimiter::Processor& processor)
{
    constexpr int blockSize = 64;
    constexpr float amplitude = 4.0f;
    // From a fresh start, so what came before (a bypass fade, say) does not count.
    processor.prepareToPlay(48000.0, blockSize);
    auto& apvts = processor.getStateManager().getApvts();
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    for (int block = 0; block < 8; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample(
                    ch, i, amplitude * std::sin(0.07f * static_cast<float>(block * blockSize + i + ch)));
        if (block == 2)
        {
            buffer.setSample(0, 5, std::numeric_limits<float>::quiet_NaN());
            buffer.setSample(1, 9, std::numeric_limits<float>::infinity());
            buffer.setSample(0, 11, std::numeric_limits<float>::denorm_min());
        }
        processor.processBlock(buffer, midi);

        const bool bypassed = apvts.getRawParameterValue("bypass")->load() >= 0.5f;
        const float ceiling = apvts.getRawParameterValue("ceiling")->load();
        // Bypassed (or fading from or to it) the delayed input is heard, never louder than it was.
        const float bound = bypassed ? amplitude : std::pow(10.0f, ceiling / 20.0f) * 1.00001f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const float y = buffer.getSample(ch, i);
                require(std::isfinite(y), "finite output");
                require(std::abs(y) <= bound, "output within the ceiling");
            }
    }
}

juce::String textFrom(const std::uint8_t* data, std::size_t size)
{
    const auto* chars = reinterpret_cast<const char*>(data);
    if (juce::CharPointer_UTF8::isValidString(chars, static_cast<int>(size)))
        return juce::String::fromUTF8(chars, static_cast<int>(size));
    juce::String text;
    text.preallocateBytes(size * 2);
    for (std::size_t i = 0; i < size; ++i)
        text += juce::String::charToString(static_cast<juce::juce_wchar>(data[i]));
    return text;
}

} // namespace qo::fuzz
