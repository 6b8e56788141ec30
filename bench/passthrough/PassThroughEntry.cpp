// The limiter's processor with its signal path left out: the same parameters, state and block
// handling, so the LV2 comparison can measure what the wrapper and the host cost by themselves.
#include "plugins/qolimiter/lv2/Lv2Plugin.h"

namespace
{
class PassThroughProcessor final : public qo::plugins::qolimiter::Processor
{
public:
    void process(juce::AudioBuffer<float>&) override {}
};
} // namespace

namespace qo::plugins::qolimiter::lv2
{

std::unique_ptr<Processor> createLv2Processor()
{
    return std::make_unique<PassThroughProcessor>();
}

} // namespace qo::plugins::qolimiter::lv2
