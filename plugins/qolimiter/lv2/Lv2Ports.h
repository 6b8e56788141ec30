#pragma once

#include "plugins/qolimiter/ParameterIds.h"

#include <array>
#include <cstdint>

// The LV2 plug-ins' ports, shared by the wrapper and the generator of its Turtle description, so
// the indices the host connects and the ones the description declares cannot drift apart.
namespace qo::plugins::qolimiter::lv2
{

// Control ports come first, so the stereo and the mono plug-in number them alike and one UI
// serves both; the audio ports follow: the inputs, then the outputs.
enum Port : std::uint32_t
{
    inGain,
    ceiling,
    release,
    truePeak,
    enabled,
    latency,
    gainReduction,
    inputPeak,
    outputPeak,
    firstAudioPort
};

constexpr std::uint32_t numControlPorts = firstAudioPort;
constexpr std::uint32_t audioInputPort(int channel)
{
    return firstAudioPort + static_cast<std::uint32_t>(channel);
}
constexpr std::uint32_t audioOutputPort(int numChannels, int channel)
{
    return firstAudioPort + static_cast<std::uint32_t>(numChannels + channel);
}
constexpr std::uint32_t numPorts(int numChannels)
{
    return firstAudioPort + static_cast<std::uint32_t>(2 * numChannels);
}

enum class Unit
{
    none,
    db,
    ms
};

// A control input that stands for one of the processor's parameters; its range, default, name
// and scaling come from that parameter.
struct ParameterPort
{
    Port index;
    const char* parameterId;
    Unit unit;
};

inline constexpr std::array<ParameterPort, 4> parameterPorts{{
    {inGain, ids::inGain, Unit::db},
    {ceiling, ids::ceiling, Unit::db},
    {release, ids::release, Unit::ms},
    {truePeak, ids::truePeak, Unit::none},
}};

// The host's bypass switch: the inverse of the processor's "bypass".
inline constexpr const char* bypassParameterId = ids::bypass;

// State properties, after the plug-in's URI: the state block, and the current preset's name, which
// the presets carry too so that a host applying one tells the plug-in which it is.
inline constexpr const char* stateBlockKey = "#state";
inline constexpr const char* presetNameKey = "#presetName";

// Read-only values for the host's generic view.
struct MeterPort
{
    Port index;
    const char* symbol;
    const char* name;
    float minimum;
    float maximum;
};

inline constexpr std::array<MeterPort, 3> meterPorts{{
    {gainReduction, "gainReduction", "Gain Reduction", 0.0f, 60.0f},
    {inputPeak, "inputPeak", "Input Peak", -60.0f, 12.0f},
    {outputPeak, "outputPeak", "Output Peak", -60.0f, 12.0f},
}};

} // namespace qo::plugins::qolimiter::lv2
