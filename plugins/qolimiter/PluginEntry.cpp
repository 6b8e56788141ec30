/*
 * Gives the host a new limiter instance, which the host then owns.
 */
#include "plugins/qolimiter/Processor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new qo::plugins::qolimiter::Processor();
}
