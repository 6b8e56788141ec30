#include "plugins/qolimiter/lv2/Lv2Plugin.h"

namespace qo::plugins::qolimiter::lv2
{

std::unique_ptr<Processor> createLv2Processor()
{
    // The processor takes its wrapper type (which the editor names) from JUCE's wrappers; this one
    // is ours, so it says which it is.
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_LV2);
    auto processor = std::make_unique<Processor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

} // namespace qo::plugins::qolimiter::lv2
