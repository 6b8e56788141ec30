/*
 * Reads numbers from text: numberFromVar hands strings to numberFromText, which lets
 * boundExponents shorten overlong exponents before JUCE parses them.
 */
#include "core/NumberText.h"

#include <string>

namespace qo::core
{

namespace
{

constexpr size_t maxExponentDigits = 6;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

juce::String boundExponents(const juce::String& text)
{
    const std::string in = text.toStdString();
    std::string out;
    size_t copied = 0;
    for (size_t i = 1; i < in.size(); ++i)
    {
        // An 'e' marks an exponent only after a digit or a point, so letters inside words are left
        // alone.
        if ((in[i] != 'e' && in[i] != 'E') || !(isDigit(in[i - 1]) || in[i - 1] == '.'))
            continue;
        size_t start = i + 1;
        if (start < in.size() && (in[start] == '+' || in[start] == '-'))
            ++start;
        size_t end = start;
        while (end < in.size() && isDigit(in[end]))
            ++end;
        // Leading zeros are not significant: "1e0000000005" has ten digits but counts as one and
        // stays unchanged.
        size_t first = start;
        while (first < end && in[first] == '0')
            ++first;
        if (end - first > maxExponentDigits)
        {
            // Copies up to and including the sign, so "2e-12345678" becomes "2e-999999".
            out.append(in, copied, start - copied);
            out.append(maxExponentDigits, '9');
            copied = end;
        }
        i = end - 1;
    }
    if (copied == 0)
        return text;
    out.append(in, copied, std::string::npos);
    return juce::String::fromUTF8(out.data(), static_cast<int>(out.size()));
}

double numberFromText(const juce::String& text)
{
    return boundExponents(text).getDoubleValue();
}

double numberFromVar(const juce::var& value)
{
    return value.isString() ? numberFromText(value.toString()) : static_cast<double>(value);
}

} // namespace qo::core
