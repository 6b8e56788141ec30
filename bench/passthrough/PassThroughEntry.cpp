// The limiter's processor with its signal path left out: the same parameters, state and block
// handling, so the LV2 comparison can measure what the wrapper and the host cost by themselves.
#include "plugins/qolimiter/Processor.h"

namespace
{
class PassThroughProcessor final : public qo::plugins::qolimiter::Processor
{
public:
    void process(juce::AudioBuffer<float>&) override {}
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PassThroughProcessor();
}
