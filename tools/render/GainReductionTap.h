#pragma once

namespace qo::tools
{

// The deepest gain (dB, 0 or below) of the blocks processed since the last call, taken
// from the processor's own metering cells when it has them; false when it has none.
template <typename P> bool takeGainReduction(P& processor, float& gainDb)
{
    if constexpr (requires { processor.gainReduction[0].exchange(0.0f); })
    {
        gainDb = processor.gainReduction[0].exchange(0.0f);
        return true;
    }
    else
    {
        (void)processor;
        (void)gainDb;
        return false;
    }
}

} // namespace qo::tools
