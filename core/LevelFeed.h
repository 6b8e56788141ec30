#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace qo::core
{

// Lock-free level metering record: the audio thread only raises the cells, the editor
// takes them with an exchange against 0, so it always sees the extreme since its last read.
// The RMS, a moment's level that needs sums in double precision, is measured only while a reader
// (an open editor's meters) has registered; the peaks and the clip latch always are.
struct LevelFeed
{
    std::array<std::atomic<float>, 2> peak{};
    std::array<std::atomic<float>, 2> rms{};
    std::atomic<bool> clip{false};
    std::atomic<int> readers{0};

    void push(const juce::AudioBuffer<float>& buffer) noexcept;
    void addReader() noexcept { readers.fetch_add(1, std::memory_order_relaxed); }
    void removeReader() noexcept { readers.fetch_sub(1, std::memory_order_relaxed); }

    static void raise(std::atomic<float>& cell, float value) noexcept;
    static void lower(std::atomic<float>& cell, float value) noexcept;
};

} // namespace qo::core
