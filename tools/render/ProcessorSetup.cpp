/*
 * Carries settings into the limiter's Processor and reads them back as plain values and text.
 * applySettings loads the preset first and then walks the option table, so explicit values land on
 * top of the preset and can be compared with it. Parameters hold a normalised 0 to 1 value, and
 * the helpers here convert to and from plain units. Presets are looked up through the processor's
 * own preset manager, and a file that cannot be used is described by its quoted path and the
 * reason.
 */
#include "tools/render/ProcessorSetup.h"
#include "plugins/qolimiter/ParameterIds.h"

namespace qo::tools
{

namespace
{

juce::RangedAudioParameter* findParameter(qo::plugins::qolimiter::Processor& processor,
                                          const juce::String& id)
{
    return processor.getStateManager().getApvts().getParameter(id);
}

// True when the value changed.
bool setPlainValue(juce::RangedAudioParameter& parameter, float value)
{
    // Compared on the normalised 0 to 1 scale, where the small tolerance keeps a float round trip
    // from counting as a change; on a linear range of 0 to 20 it amounts to 0.00002.
    const auto normalised = parameter.convertTo0to1(value);
    if (std::abs(normalised - parameter.getValue()) <= 1.0e-6f)
        return false;
    parameter.setValueNotifyingHost(normalised);
    return true;
}

// A path as one line of text: control characters in a file name would split it.
juce::String quotedPath(const juce::String& path)
{
    juce::String shown;
    // A newline in a name comes out as \x0a: two hex digits, the low codes padded with a zero.
    for (auto p = path.getCharPointer(); !p.isEmpty(); ++p)
        shown << (*p < 0x20 || *p == 0x7f
                      ? "\\x" + juce::String::toHexString(static_cast<int>(*p)).paddedLeft('0', 2)
                      : juce::String::charToString(*p));
    return "\"" + shown + "\"";
}

juce::String notAPresetFile(const qo::core::UserPresetEntry& entry)
{
    return quotedPath(entry.file.getFullPathName()) + " is not a preset file: " + entry.problem;
}

juce::StringArray loadablePresetNames(const qo::core::PresetManager& presets)
{
    auto names = presets.getFactoryPresetNames();
    for (const auto& entry : presets.getUserPresets())
        if (entry.problem.isEmpty())
            names.add(entry.name);
    return names;
}

} // namespace

PresetList listPresets()
{
    // A processor is built only to reach its preset manager and is dropped on return.
    qo::plugins::qolimiter::Processor processor;
    const auto& presets = processor.getPresetManager();
    PresetList list{presets.getFactoryPresetNames(), {}};
    const auto listing = presets.listUserPresets();
    for (const auto& entry : listing.presets)
    {
        if (entry.problem.isEmpty())
            list.names.add(entry.name);
        else
            list.problems.add(notAPresetFile(entry));
    }
    // These never became preset entries, so they carry a path and a reason of their own.
    for (const auto& skipped : listing.skipped)
        list.problems.add(quotedPath(skipped.path) + " is not a preset file: " + skipped.why);
    return list;
}

juce::Result applySettings(qo::plugins::qolimiter::Processor& processor, const ParameterSettings& settings,
                           bool* presetChanged)
{
    // Stays false while the preset loads, so it records only explicit values that differ from what
    // the preset set.
    bool changed = false;
    // The plug-in's own preset manager: factory presets, then the user's saved ones.
    auto& presets = processor.getPresetManager();
    if (settings.preset && !presets.loadPreset(*settings.preset))
    {
        // A listed file that does not load is named with the reason.
        for (const auto& entry : presets.getUserPresets())
            if (entry.name == *settings.preset && entry.problem.isNotEmpty())
                return juce::Result::fail(notAPresetFile(entry));
        return juce::Result::fail("unknown preset \"" + *settings.preset + "\"; the presets are:\n  " +
                                  loadablePresetNames(presets).joinIntoString("\n  "));
    }

    // The table's parameter options, in its order; a value outside its parameter's range fails.
    for (const auto& spec : optionSpecs())
    {
        if (spec.parameterId == nullptr)
            continue;
        auto* parameter = findParameter(processor, spec.parameterId);
        jassert(parameter != nullptr);
        // The table row holds a pointer to a member of ParameterSettings, so settings.**number is
        // that optional itself. When it is empty the parameter is left alone and keeps the
        // preset's value.
        if (const auto* number = std::get_if<std::optional<float> ParameterSettings::*>(&spec.target);
            number != nullptr && settings.**number)
        {
            const float value = *(settings.**number);
            // Must precede the set, because convertTo0to1 would pull an outside value to the
            // nearest legal one without a word.
            if (const auto error = rangeError(spec, value, parameterFacts(processor, spec.parameterId)))
                return juce::Result::fail(*error);
            // The call stands left of ||, so it runs even when changed is already true; the other
            // way round, every value after the first change would be skipped.
            changed = setPlainValue(*parameter, value) || changed;
        }
        else if (const auto* onOff = std::get_if<std::optional<bool> ParameterSettings::*>(&spec.target);
                 onOff != nullptr && settings.**onOff)
            changed = setPlainValue(*parameter, *(settings.**onOff) ? 1.0f : 0.0f) || changed;
    }
    if (presetChanged != nullptr)
        *presetChanged = settings.preset.has_value() && changed;
    return juce::Result::ok();
}

ParameterFacts parameterFacts(qo::plugins::qolimiter::Processor& processor, const juce::String& id)
{
    auto* parameter = findParameter(processor, id);
    jassert(parameter != nullptr);
    const auto& range = parameter->getNormalisableRange();
    // getDefaultValue is normalised, so it is converted to plain units like the two range ends.
    return {range.start, range.end, parameter->convertFrom0to1(parameter->getDefaultValue())};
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
    return "gain " + text(qo::plugins::qolimiter::ids::inGain) + ", ceiling " +
           text(qo::plugins::qolimiter::ids::ceiling) + ", release " +
           text(qo::plugins::qolimiter::ids::release) + ", true peak " +
           juce::String(parameterValue(processor, qo::plugins::qolimiter::ids::truePeak) > 0.5f ? "on"
                                                                                                : "off");
}

} // namespace qo::tools
