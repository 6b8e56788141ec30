#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace qo::core
{

// Lock-free level metering record: the audio thread only raises the cells, the editor
// takes them with an exchange against 0, so it always sees the extreme since its last read.
struct LevelFeed
{
    std::array<std::atomic<float>, 2> peak{};
    std::array<std::atomic<float>, 2> rms{};
    std::atomic<bool> clip{false};

    void push(const juce::AudioBuffer<float>& buffer) noexcept;

    static void raise(std::atomic<float>& cell, float value) noexcept;
    static void lower(std::atomic<float>& cell, float value) noexcept;
};

} // namespace qo::core
