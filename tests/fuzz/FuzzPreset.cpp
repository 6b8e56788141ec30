// A user preset file: whatever bytes sit under a preset's name, loading it either fails and changes
// nothing, or applies sound values that save and load back unchanged; "bypass" is never touched.
#include "FuzzSupport.h"

#include <memory>
#include <vector>

using qo::plugins::qolimiter::Processor;

namespace
{

std::vector<float> values(const Processor& processor)
{
    std::vector<float> result;
    for (auto* parameter : processor.getParameters())
        result.push_back(parameter->getValue());
    return result;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qo::fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using qo::fuzz::require;

    static const auto processor = []
    {
        auto p = std::make_unique<Processor>();
        p->setRateAndBufferSizeDetails(48000.0, 64);
        p->prepareToPlay(48000.0, 64);
        return p;
    }();
    auto& presets = processor->getPresetManager();

    // Every input starts from the same settings: a factory preset, bypass alternating.
    require(presets.loadPreset("Master - Loud"), "factory preset loads");
    auto* bypass = processor->getBypassParameter();
    bypass->setValueNotifyingHost(size % 2 == 0 ? 1.0f : 0.0f);

    const auto file = presets.getUserPresetFile("Fuzzed");
    require(file.getParentDirectory().createDirectory().wasOk(), "preset folder");
    require(file.replaceWithData(data, size), "preset file written");

    const auto before = values(*processor);
    const auto nameBefore = presets.getCurrentPresetName();
    const bool loaded = presets.loadPreset("Fuzzed");
    qo::fuzz::requireSoundParameters(*processor);
    require(bypass->getValue() == (size % 2 == 0 ? 1.0f : 0.0f), "bypass untouched");
    if (!loaded)
    {
        require(values(*processor) == before, "a failed load changes nothing");
        require(presets.getCurrentPresetName() == nameBefore, "a failed load keeps the current name");
    }
    else
    {
        require(presets.getCurrentPresetName() == "Fuzzed", "a load makes the preset current");
        // What was loaded saves and loads back to the same values.
        const auto loadedValues = values(*processor);
        require(presets.savePreset("Fuzzed again"), "loaded values save");
        require(presets.loadPreset("Master - Loud") && presets.loadPreset("Fuzzed again"),
                "saved preset loads");
        require(values(*processor) == loadedValues, "saved preset loads back unchanged");
    }

    qo::fuzz::requireSoundOutput(*processor);
    return 0;
}
