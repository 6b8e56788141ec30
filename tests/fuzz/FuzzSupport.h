#pragma once

#include "plugins/qolimiter/Processor.h"

#include <cstddef>
#include <cstdint>

// Shared by the fuzz targets: JUCE set up once with a private home folder, and the checks every
// target makes after feeding its input. A failed check aborts, which the fuzzer reports as a crash
// with the input that caused it.
namespace qo::fuzz
{

void initialise();

void require(bool condition, const char* what);

// Every parameter finite, normalised within 0 to 1 and, in its own units, within its range.
void requireSoundParameters(juce::AudioProcessor& processor);

// Prepares the processor afresh and runs a loud signal, with a non-finite and a denormal sample in
// it, through it: the output must be finite and, outside bypass, at most the ceiling.
void requireSoundOutput(qo::plugins::qolimiter::Processor& processor);

// Text from fuzz bytes: valid UTF-8 as it is, anything else byte by byte as Latin-1, so every
// input is a text a user could have typed or a file could hold.
juce::String textFrom(const std::uint8_t* data, std::size_t size);

} // namespace qo::fuzz
