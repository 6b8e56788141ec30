/*
 * Plays the host's part for the LV2 tests: it finds the plug-in on a search path of its own,
 * instantiates it with the features of a chosen kind of host, and runs audio and state through it.
 * One World, shared by the instances, holds lilv's data and the URI numbers. An Instance keeps its
 * control ports connected to one array throughout and connects the audio ports anew for each
 * block. Saving and restoring reach that array by port symbol, through the two callbacks at the
 * end. An unknown plug-in leaves an Instance without ports, so callers check valid() before
 * processing.
 */
#include "Lv2Host.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/parameters/parameters.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace qo::tests::lv2host
{

// Numbers count up from 1, which keeps 0 free as LV2's mark for no URI. Both containers grow
// together, so number n belongs to uris[n - 1]; a known URI keeps its first number. The lock lets
// plug-ins map from several threads.
LV2_URID Urids::map(const char* uri)
{
    const std::scoped_lock lock(mutex);
    const auto [it, added] = ids.try_emplace(uri, static_cast<LV2_URID>(uris.size() + 1));
    if (added)
        uris.emplace_back(uri);
    return it->second;
}

const char* Urids::unmap(LV2_URID urid) const
{
    const std::scoped_lock lock(mutex);
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

World& World::get()
{
    static World world;
    return world;
}

// Only the built bundle and the LV2 vocabularies it uses are on the search path, so neither a copy
// the user installed nor other plug-ins on the machine take part.
World::World() : lilvWorld(lilv_world_new())
{
    namespace fs = std::filesystem;
    // In the test program's own home folder, which goes with it.
    const auto folder = fs::path(std::getenv("HOME")) / "lv2-path";
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::create_directory_symlink(QO_HOST_LV2_BUNDLE, folder / "QoLimiter.lv2");
    for (const char* vocabulary : {"core", "atom", "buf-size", "options", "port-props", "presets", "state",
                                   "ui", "units", "urid", "instance-access", "parameters", "log"})
        if (fs::exists(fs::path("/usr/lib/lv2") / (std::string(vocabulary) + ".lv2")))
            fs::create_directory_symlink(fs::path("/usr/lib/lv2") / (std::string(vocabulary) + ".lv2"),
                                         folder / (std::string(vocabulary) + ".lv2"));
    LilvNode* path = lilv_new_string(lilvWorld, folder.c_str());
    lilv_world_set_option(lilvWorld, LILV_OPTION_LV2_PATH, path);
    // The option has to be set before loading, which searches the path; the node is needed no
    // longer once it is set.
    lilv_node_free(path);
    lilv_world_load_all(lilvWorld);
}

const LilvPlugin* World::plugin(const char* pluginUri)
{
    return lilv_plugins_get_by_uri(lilv_world_get_all_plugins(lilvWorld), uri(pluginUri));
}

// The World keeps each node it hands out, so callers must not free it. Repeating a text adds
// another node.
LilvNode* World::uri(const char* text)
{
    nodes.push_back(lilv_new_uri(lilvWorld, text));
    return nodes.back();
}

// The options point at members of this object, and the feature list at the options. It therefore
// has to stay alive and in place for as long as a plug-in may read them.
HostFeatures::HostFeatures(double sampleRate, int maxBlockLength, HostKind kind)
    : maxBlock(maxBlockLength), maxBlockWide(maxBlockLength), rate(static_cast<float>(sampleRate))
{
    auto& urids = World::get().urids();
    // This kind announces the block length with a size of 8 bytes while the type still says Int,
    // which is 32 bits in LV2; the others announce 4 bytes.
    const bool wide = kind == HostKind::audacity;
    options = {{LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength),
                static_cast<std::uint32_t>(wide ? sizeof(std::int64_t) : sizeof(std::int32_t)),
                urids.map(LV2_ATOM__Int), wide ? static_cast<const void*>(&maxBlockWide) : &maxBlock},
               {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_PARAMETERS__sampleRate), sizeof(float),
                urids.map(LV2_ATOM__Float), &rate},
               {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    // HostKind::lv2apply matches none of these conditions, so its list consists of the closing
    // null alone.
    if (kind != HostKind::lv2apply)
        featureStorage = {{LV2_URID__map, &urids.mapFeature}, {LV2_URID__unmap, &urids.unmapFeature}};
    if (kind == HostKind::daw || kind == HostKind::audacity || kind == HostKind::unbounded)
        featureStorage.push_back({LV2_OPTIONS__options, options.data()});
    if (kind == HostKind::daw || kind == HostKind::audacity || kind == HostKind::ffmpeg)
        featureStorage.push_back({LV2_BUF_SIZE__boundedBlockLength, nullptr});
    if (kind == HostKind::ffmpeg)
        for (const char* uri : {LV2_BUF_SIZE__fixedBlockLength, LV2_BUF_SIZE__powerOf2BlockLength})
            featureStorage.push_back({uri, nullptr});
    // Addresses are taken only once the storage has stopped growing, since a later push_back could
    // move its entries.
    for (auto& f : featureStorage)
        features.push_back(&f);
    features.push_back(nullptr);
}

Instance::Instance(const char* pluginUri, double sampleRate, int maxBlockLength, HostKind kind)
    : lilvPlugin(World::get().plugin(pluginUri)), features(sampleRate, maxBlockLength, kind)
{
    if (lilvPlugin == nullptr)
        return;
    auto& world = World::get();
    const auto numPorts = lilv_plugin_get_num_ports(lilvPlugin);
    // One slot for each port, audio included, so that a port's index is also its index here.
    controls.assign(numPorts, 0.0f);
    std::vector<float> defaults(numPorts);
    lilv_plugin_get_port_ranges_float(lilvPlugin, nullptr, nullptr, defaults.data());
    for (std::uint32_t p = 0; p < numPorts; ++p)
    {
        const auto* port = lilv_plugin_get_port_by_index(lilvPlugin, p);
        // Control ports are sorted out first, because the meters are output ports too and would
        // otherwise count as audio. Stereo gives 9 controls, 2 inputs and 2 outputs.
        if (lilv_port_is_a(lilvPlugin, port, world.uri(LV2_CORE__ControlPort)))
            controls[p] = defaults[p];
        else if (lilv_port_is_a(lilvPlugin, port, world.uri(LV2_CORE__InputPort)))
            inputs.emplace_back();
        else
            outputs.emplace_back();
    }
    numChannels = static_cast<int>(inputs.size());

    instance = lilv_plugin_instantiate(lilvPlugin, sampleRate, features.get());
    if (instance == nullptr)
        return;
    // The plug-in keeps these addresses, so controls must not be resized from here on. Audio ports
    // get a slot only until process connects real buffers.
    for (std::uint32_t p = 0; p < numPorts; ++p)
        lilv_instance_connect_port(instance, p, &controls[p]);
    lilv_instance_activate(instance);
}

Instance::~Instance()
{
    if (instance != nullptr)
    {
        lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
    }
}

std::vector<std::vector<float>> Instance::process(const std::vector<std::vector<float>>& input,
                                                  int blockLength)
{
    return process(input, std::vector<int>{blockLength});
}

// Goes through the block lengths in turn, starting over at the end, and cuts the last block to
// what is left: 1000 samples with lengths 300 and 500 run as 300, 500 and 200. Lengths have to be
// positive for the loop to advance, and each input channel as long as the first.
std::vector<std::vector<float>> Instance::process(const std::vector<std::vector<float>>& input,
                                                  const std::vector<int>& blockLengths)
{
    const auto total = input.front().size();
    std::vector<std::vector<float>> result(outputs.size(), std::vector<float>(total));
    // The audio ports come after the control ports, inputs before outputs: 13 - 2 - 2 = 9 for
    // stereo, 11 - 1 - 1 = 9 for mono.
    const auto firstAudio = static_cast<std::uint32_t>(controls.size() - inputs.size() - outputs.size());
    std::size_t block = 0;
    for (std::size_t start = 0, length = 0; start < total; start += length, ++block)
    {
        length = std::min(total - start, static_cast<std::size_t>(blockLengths[block % blockLengths.size()]));
        for (std::size_t ch = 0; ch < inputs.size(); ++ch)
        {
            // Refilling a vector may move its memory, so both ports are connected again
            // afterwards.
            inputs[ch].assign(input[ch].begin() + static_cast<long>(start),
                              input[ch].begin() + static_cast<long>(start + length));
            outputs[ch].assign(length, 0.0f);
            lilv_instance_connect_port(instance, firstAudio + static_cast<std::uint32_t>(ch),
                                       inputs[ch].data());
            lilv_instance_connect_port(instance, firstAudio + static_cast<std::uint32_t>(inputs.size() + ch),
                                       outputs[ch].data());
        }
        lilv_instance_run(instance, static_cast<std::uint32_t>(length));
        for (std::size_t ch = 0; ch < outputs.size(); ++ch)
            std::copy(outputs[ch].begin(), outputs[ch].end(), result[ch].begin() + static_cast<long>(start));
    }
    return result;
}

std::vector<std::vector<float>> Instance::processConstant(float value, int numSamples, int blockLength)
{
    return process(
        std::vector<std::vector<float>>(inputs.size(), std::vector<float>((size_t)numSamples, value)),
        blockLength);
}

// A symbol the plug-in does not have is ignored here, whereas valueBySymbol throws for it.
void Instance::setBySymbol(const char* symbol, float value)
{
    auto& world = World::get();
    LilvNode* node = lilv_new_string(world.world(), symbol);
    if (const auto* port = lilv_plugin_get_port_by_symbol(lilvPlugin, node))
        controls[lilv_port_get_index(lilvPlugin, port)] = value;
    lilv_node_free(node);
}

float Instance::valueBySymbol(const char* symbol) const
{
    auto& world = World::get();
    LilvNode* node = lilv_new_string(world.world(), symbol);
    const auto* port = lilv_plugin_get_port_by_symbol(lilvPlugin, node);
    lilv_node_free(node);
    if (port == nullptr)
        throw std::invalid_argument(symbol);
    return controls[lilv_port_get_index(lilvPlugin, port)];
}

std::string savedStateText(Instance& instance)
{
    auto& world = World::get();
    auto& urids = world.urids();
    LilvState* state = lilv_state_new_from_instance(instance.plugin(), instance.get(), &urids.mapFeature,
                                                    nullptr, nullptr, nullptr, nullptr, portValue, &instance,
                                                    LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    // The fixed URI names the state in the text, so equal states can be compared as strings.
    char* saved = lilv_state_to_string(world.world(), &urids.mapFeature, &urids.unmapFeature, state,
                                       "urn:qo:state", nullptr);
    std::string result = saved;
    lilv_free(saved);
    lilv_state_free(state);
    return result;
}

const void* portValue(const char* symbol, void* user, std::uint32_t* size, std::uint32_t* type)
{
    auto& self = *static_cast<Instance*>(user);
    auto& urids = World::get().urids();
    // Outlives the call because lilv reads it through the returned pointer; the next call on the
    // same thread overwrites it.
    static thread_local float value;
    value = self.valueBySymbol(symbol);
    *size = sizeof(float);
    *type = urids.map(LV2_ATOM__Float);
    return &value;
}

// Accepts float, double and 32-bit integer values and stores them as float. With another type, or
// a size that does not fit the type, the port keeps its value.
void setPortValue(const char* symbol, void* user, const void* value, std::uint32_t size, std::uint32_t type)
{
    auto& urids = World::get().urids();
    if (type == urids.map(LV2_ATOM__Float) && size == sizeof(float))
        static_cast<Instance*>(user)->setBySymbol(symbol, *static_cast<const float*>(value));
    else if (type == urids.map(LV2_ATOM__Double) && size == sizeof(double))
        static_cast<Instance*>(user)->setBySymbol(symbol,
                                                  static_cast<float>(*static_cast<const double*>(value)));
    else if (type == urids.map(LV2_ATOM__Int) && size == sizeof(std::int32_t))
        static_cast<Instance*>(user)->setBySymbol(
            symbol, static_cast<float>(*static_cast<const std::int32_t*>(value)));
}

} // namespace qo::tests::lv2host
