#include "tools/render/ProcessorSetup.h"

#include "plugins/qolimiter/FactoryPresets.h"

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

bool loadFactoryPreset(qo::plugins::qolimiter::Processor& processor, const juce::String& name)
{
    for (const auto& preset : qo::plugins::qolimiter::makeFactoryPresets())
    {
        if (preset.name != name)
            continue;
        // A preset starts from the defaults, so parameters it does not list do not carry over.
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
                ranged != nullptr && ranged->getParameterID() != "bypass")
                ranged->setValueNotifyingHost(ranged->getDefaultValue());
        for (const auto& [id, value] : preset.values)
            if (auto* parameter = findParameter(processor, id))
                setPlainValue(*parameter, value);
        return true;
    }
    return false;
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

juce::StringArray factoryPresetNames()
{
    juce::StringArray names;
    for (const auto& preset : qo::plugins::qolimiter::makeFactoryPresets())
        names.add(preset.name);
    return names;
}

juce::Result applySettings(qo::plugins::qolimiter::Processor& processor, const ParameterSettings& settings)
{
    if (settings.preset && !loadFactoryPreset(processor, *settings.preset))
        return juce::Result::fail("unknown preset \"" + *settings.preset + "\"; the presets are:\n  " +
                                  factoryPresetNames().joinIntoString("\n  "));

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
