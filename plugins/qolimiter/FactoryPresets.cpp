/*
 * Turns a fixed table of settings into the list of factory presets. Each row becomes a name with
 * four pairs of parameter ID and value, and the table's order is the list's order. Bypass is not
 * among the values.
 */
#include "plugins/qolimiter/FactoryPresets.h"
#include "plugins/qolimiter/ParameterIds.h"

namespace qo::plugins::qolimiter
{

std::vector<qo::core::FactoryPreset> makeFactoryPresets()
{
    struct Row
    {
        const char* name;
        float inGainDb, ceilingDb, releaseMs;
        bool truePeak;
    };
    // Values are in plain units and have to stay inside the ranges set in
    // Processor::makeParameterLayout(). The last row sits on two of the limits, 24 dB of gain and
    // 10 ms of release.
    static constexpr Row rows[] = {
        {"Default", 0.0f, -1.0f, 100.0f, true},
        {"Master - Streaming -1 dBTP", 2.0f, -1.0f, 150.0f, true},
        {"Master - Streaming -2 dBTP", 2.0f, -2.0f, 150.0f, true},
        {"Master - Loud", 8.0f, -0.3f, 60.0f, true},
        {"Master - Gentle Glue", 1.5f, -0.8f, 300.0f, true},
        {"Master - CD Sample Peak", 3.0f, -0.2f, 80.0f, false},
        {"Master - Podcast Voice", 4.0f, -1.0f, 200.0f, true},
        {"Drums - Drum Bus Punch", 4.0f, -0.5f, 40.0f, true},
        {"Drums - Room Smash", 10.0f, -0.5f, 25.0f, true},
        {"Drums - Transient Shave", 2.0f, -0.3f, 15.0f, false},
        {"Bus - Mix Bus Safety", 0.0f, -0.5f, 250.0f, true},
        {"Bus - Bass Control", 2.0f, -0.5f, 500.0f, true},
        {"Vocals - Peak Catcher", 3.0f, -1.0f, 120.0f, true},
        {"Vocals - Upfront", 6.0f, -1.0f, 80.0f, true},
        {"Creative - Pump", 12.0f, -1.0f, 250.0f, true},
        {"Creative - Wall of Sound", 18.0f, -0.5f, 100.0f, true},
        {"Creative - Total Crush", 24.0f, -0.3f, 10.0f, true},
    };

    std::vector<qo::core::FactoryPreset> presets;
    // The preset values are floats, so the switch goes in as 1 or 0.
    for (const auto& r : rows)
        presets.push_back({r.name,
                           {{ids::inGain, r.inGainDb},
                            {ids::ceiling, r.ceilingDb},
                            {ids::release, r.releaseMs},
                            {ids::truePeak, r.truePeak ? 1.0f : 0.0f}}});
    return presets;
}

} // namespace qo::plugins::qolimiter
