#pragma once

#include <juce_core/juce_core.h>

namespace qo::core
{

// Numbers read from text that comes from outside (typed values, preset files, settings files,
// state blocks). JUCE 7's reader gathers an exponent's digits in an int, which overflows past
// nine digits: undefined behaviour, and in practice a wrong power of ten.

// `text` with every exponent of more than six significant digits written as six nines: powers
// that far outside a double's range all read as the same infinity or zero.
juce::String boundExponents(const juce::String& text);

// The leading number of `text` as juce::String::getDoubleValue reads it, with bounded exponents.
double numberFromText(const juce::String& text);

// The number a value holds: text through numberFromText, any other value as JUCE converts it.
double numberFromVar(const juce::var& value);

} // namespace qo::core
