#include "tools/render/ProcessorSetup.h"

namespace qo::tools
{

namespace
{

juce::String plainNumber(float value)
{
    auto text = juce::String(value, 2);
    if (text.containsChar('.'))
        text = text.trimCharactersAtEnd("0").trimCharactersAtEnd(".");
    return text == "-0" ? juce::String("0") : text;
}

juce::RangedAudioParameter* findParameter(qo::plugins::qolimiter::Processor& processor,
                                          const juce::String& id)
{
    return processor.getStateManager().getApvts().getParameter(id);
}

void setPlainValue(juce::RangedAudioParameter& parameter, float value)
{
    const auto normalised = parameter.convertTo0to1(value);
    if (std::abs(normalised - parameter.getValue()) > 1.0e-6f)
        parameter.setValueNotifyingHost(normalised);
}

juce::Result applyValue(qo::plugins::qolimiter::Processor& processor, const juce::String& id,
                        const juce::String& option, const char* unit, float value)
{
    auto* parameter = findParameter(processor, id);
    jassert(parameter != nullptr);
    const auto& range = parameter->getNormalisableRange();
    if (value < range.start || value > range.end)
        return juce::Result::fail(option + " " + plainNumber(value) + " is out of range: " +
                                  plainNumber(range.start) + " to " + plainNumber(range.end) + " " + unit);
    setPlainValue(*parameter, value);
    return juce::Result::ok();
}

} // namespace

juce::StringArray presetNames()
{
    qo::plugins::qolimiter::Processor processor;
    return processor.getPresetManager().getAllPresetNames();
}

juce::Result applySettings(qo::plugins::qolimiter::Processor& processor, const ParameterSettings& settings)
{
    // The plug-in's own preset manager: factory presets, then the user's saved ones.
    auto& presets = processor.getPresetManager();
    if (settings.preset && !presets.loadPreset(*settings.preset))
        return juce::Result::fail("unknown preset \"" + *settings.preset + "\"; the presets are:\n  " +
                                  presets.getAllPresetNames().joinIntoString("\n  "));

    const struct
    {
        const std::optional<float>& value;
        const char* id;
        const char* option;
        const char* unit;
    } values[] = {{settings.gainDb, "inGain", "--gain", "dB"},
                  {settings.ceilingDb, "ceiling", "--ceiling", "dB"},
                  {settings.releaseMs, "release", "--release", "ms"}};
    for (const auto& v : values)
        if (v.value)
            if (auto r = applyValue(processor, v.id, v.option, v.unit, *v.value); r.failed())
                return r;

    if (settings.truePeak)
        if (auto* parameter = findParameter(processor, "truePeak"))
            setPlainValue(*parameter, *settings.truePeak ? 1.0f : 0.0f);
    return juce::Result::ok();
}

float parameterValue(qo::plugins::qolimiter::Processor& processor, const juce::String& id)
{
    auto* parameter = findParameter(processor, id);
    return parameter != nullptr ? parameter->convertFrom0to1(parameter->getValue()) : 0.0f;
}

juce::String describeSettings(qo::plugins::qolimiter::Processor& processor)
{
    auto text = [&](const char* id)
    {
        auto* parameter = findParameter(processor, id);
        return parameter != nullptr ? parameter->getCurrentValueAsText() : juce::String();
    };
    return "gain " + text("inGain") + ", ceiling " + text("ceiling") + ", release " + text("release") +
           ", true peak " + juce::String(parameterValue(processor, "truePeak") > 0.5f ? "on" : "off");
}

} // namespace qo::tools
