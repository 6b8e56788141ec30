#pragma once

#include <lilv/lilv.h>
#include <lv2/state/state.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A small LV2 host on lilv, as a Linux DAW is one: the bundle is found by its folder and loaded
// through its Turtle description; instances get the features a host gives.
namespace qo::tests::lv2host
{

constexpr const char* stereoUri = QO_HOST_LV2_URI;
constexpr const char* monoUri = QO_HOST_LV2_URI "#mono";

// Thread-safe, as hosts map from any thread.
class Urids
{
public:
    LV2_URID map(const char* uri);
    const char* unmap(LV2_URID urid) const;

    LV2_URID_Map mapFeature{this, [](LV2_URID_Map_Handle h, const char* uri)
                            { return static_cast<Urids*>(h)->map(uri); }};
    LV2_URID_Unmap unmapFeature{this, [](LV2_URID_Unmap_Handle h, LV2_URID urid)
                                { return static_cast<Urids*>(h)->unmap(urid); }};

private:
    mutable std::mutex mutex;
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};

// The lilv world with the built bundle and Debian's LV2 vocabularies; one per test program.
class World
{
public:
    static World& get();

    LilvWorld* world() { return lilvWorld; }
    const LilvPlugin* plugin(const char* uri);
    LilvNode* uri(const char* text); // owned by the world object
    Urids& urids() { return uridTable; }

private:
    World();
    LilvWorld* lilvWorld;
    std::vector<LilvNode*> nodes;
    Urids uridTable;
};

// What a host gives an instance, as the hosts users have do: a Linux DAW's URID mapping, options
// (block length, sample rate) and the promise of bounded blocks; ffmpeg's filter the mapping and the
// block-length features without options; Audacity 3.2 options with 8-byte block lengths typed Int;
// lv2apply nothing at all; and a host whose blocks may be longer than any it announced.
enum class HostKind
{
    daw,
    ffmpeg,
    audacity,
    lv2apply,
    unbounded,
};

class HostFeatures
{
public:
    HostFeatures(double sampleRate, int maxBlockLength, HostKind kind = HostKind::daw);
    HostFeatures(const HostFeatures&) = delete;
    const LV2_Feature* const* get() const { return features.data(); }

private:
    std::int32_t maxBlock;
    std::int64_t maxBlockWide;
    float rate;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureStorage;
    std::vector<const LV2_Feature*> features;
};

// One instance with its port buffers: control values by index, audio by channel.
class Instance
{
public:
    Instance(const char* pluginUri, double sampleRate, int maxBlockLength = 512,
             HostKind kind = HostKind::daw);
    ~Instance();

    bool valid() const { return instance != nullptr; }
    LilvInstance* get() { return instance; }
    const LilvPlugin* plugin() const { return lilvPlugin; }
    int channels() const { return numChannels; }

    float& control(std::uint32_t port) { return controls[port]; }
    // Runs the input (one vector per channel) in host blocks and returns the output.
    std::vector<std::vector<float>> process(const std::vector<std::vector<float>>& input, int blockLength);
    // The same with block lengths taken in turn from the list.
    std::vector<std::vector<float>> process(const std::vector<std::vector<float>>& input,
                                            const std::vector<int>& blockLengths);
    std::vector<std::vector<float>> processConstant(float value, int numSamples, int blockLength);

    // The host's side of lilv's state calls: the port values by symbol.
    void setBySymbol(const char* symbol, float value);
    float valueBySymbol(const char* symbol) const;

private:
    const LilvPlugin* lilvPlugin;
    int numChannels = 0;
    std::vector<float> controls;
    std::vector<std::vector<float>> inputs, outputs;
    HostFeatures features;
    LilvInstance* instance = nullptr;
};

// The instance's state as a host saves it (its ports and the plug-in's own properties), in Turtle.
std::string savedStateText(Instance& instance);

// lilv's port value callbacks for an Instance.
const void* portValue(const char* symbol, void* instance, std::uint32_t* size, std::uint32_t* type);
void setPortValue(const char* symbol, void* instance, const void* value, std::uint32_t size,
                  std::uint32_t type);

} // namespace qo::tests::lv2host
