// The built LV2 bundle as a lilv host sees it: its description, its sound and its state.
#include "Lv2Host.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/units/units.h>

#include <gtest/gtest.h>
#include <juce_data_structures/juce_data_structures.h>

#include <dlfcn.h>

#include <cmath>
#include <optional>
#include <random>
#include <set>
#include <thread>

using namespace qo::tests::lv2host;

namespace
{

struct PluginCase
{
    const char* uri;
    const char* name;
    int channels;
};

void PrintTo(const PluginCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each test of the suite runs once for each of these two entries, and the expected name and port
// counts are taken from the entry.
const PluginCase bothPlugins[]{{stereoUri, "QoLimiter", 2}, {monoUri, "QoLimiter Mono", 1}};

// A missing node becomes an empty string, so an absent value fails a comparison with the expected
// text instead of crashing. The characters are copied because they belong to the node, which a
// caller may free afterwards.
std::string text(const LilvNode* node)
{
    return node != nullptr ? lilv_node_as_string(node) : "";
}

// Keeps a missing node apart from a zero: an empty optional equals no float, so a port without a
// range fails even where the table expects 0.
std::optional<float> number(const LilvNode* node)
{
    return node != nullptr ? std::optional<float>(lilv_node_as_float(node)) : std::nullopt;
}

// Loud, changing material the limiter has work with.
std::vector<std::vector<float>> noise(int channels, int numSamples, float amplitude, unsigned seed)
{
    // The generator starts from the given seed, so the same arguments give the same signal. The
    // channels are drawn one after the other from one sequence and so differ from each other.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> sample(-amplitude, amplitude);
    std::vector<std::vector<float>> signal((size_t)channels, std::vector<float>((size_t)numSamples));
    for (auto& channel : signal)
        for (auto& s : channel)
            s = sample(random);
    return signal;
}

class Lv2Bundle : public ::testing::TestWithParam<PluginCase>
{
protected:
    World& world = World::get();
    const LilvPlugin* plugin = world.plugin(GetParam().uri);

    // GoogleTest skips the test body after a fatal failure here, so the tests use plugin without
    // checking it for null.
    void SetUp() override { ASSERT_NE(plugin, nullptr) << "no plug-in " << GetParam().uri; }
};

TEST_P(Lv2Bundle, DescribesALimiterByQosoundWithItsEditor)
{
    LilvNode* name = lilv_plugin_get_name(plugin);
    LilvNode* author = lilv_plugin_get_author_name(plugin);
    EXPECT_EQ(text(name), GetParam().name);
    EXPECT_EQ(text(author), "qosound");
    lilv_node_free(name);
    lilv_node_free(author);
    EXPECT_EQ(text(lilv_plugin_class_get_uri(lilv_plugin_get_class(plugin))), LV2_CORE__LimiterPlugin);

    LilvNodes* required = lilv_plugin_get_required_features(plugin);
    std::set<std::string> requiredUris;
    LILV_FOREACH(nodes, i, required)
    requiredUris.insert(text(lilv_nodes_get(required, i)));
    lilv_nodes_free(required);
    // Only what it cannot do without, so that hosts which check (lv2bench, Carla) load it.
    EXPECT_EQ(requiredUris, (std::set<std::string>{"http://lv2plug.in/ns/ext/urid#map"}));

    // Nine control ports, then one input and one output for each channel: 9 + 2 * 2 = 13 for
    // stereo and 9 + 2 * 1 = 11 for mono.
    EXPECT_EQ(lilv_plugin_get_num_ports(plugin), 9u + 2u * (unsigned)GetParam().channels);
    EXPECT_EQ(lilv_plugin_get_num_ports_of_class(plugin, world.uri(LV2_CORE__AudioPort),
                                                 world.uri(LV2_CORE__InputPort), nullptr),
              (unsigned)GetParam().channels);
    EXPECT_EQ(lilv_plugin_get_num_ports_of_class(plugin, world.uri(LV2_CORE__AudioPort),
                                                 world.uri(LV2_CORE__OutputPort), nullptr),
              (unsigned)GetParam().channels);
    EXPECT_TRUE(lilv_plugin_has_latency(plugin));
    // Counted from zero, this is the place of the latency row in the table of the next test, and
    // the port ReportsTheLookAheadAsLatency reads.
    EXPECT_EQ(lilv_plugin_get_latency_port_index(plugin), 5u);

    LilvUIs* uis = lilv_plugin_get_uis(plugin);
    ASSERT_EQ(lilv_uis_size(uis), 1u);
    const LilvUI* ui = lilv_uis_get(uis, lilv_uis_begin(uis));
    EXPECT_TRUE(lilv_ui_is_a(ui, world.uri(LV2_UI__X11UI)));
    // The editor sizes itself (its scale menu and corner) and asks the host to follow: GTK hosts
    // (jalv) then let the window shrink with it as well as grow.
    EXPECT_TRUE(lilv_world_ask(world.world(), lilv_ui_get_uri(ui), world.uri(LV2_CORE__optionalFeature),
                               world.uri(LV2_UI__noUserResize)));
    lilv_uis_free(uis);
}

// Every port as the parameter table has it; no control port without a range.
TEST_P(Lv2Bundle, ControlPortsFollowTheParameterTable)
{
    // A row's position is its port index, so the order of the rows is part of the check. A null
    // unit demands that the port has none, whereas a null property or designation merely skips
    // that check.
    const struct
    {
        const char* symbol;
        const char* name;
        bool input;
        float minimum, maximum, defaultValue;
        const char* unit;
        const char* property;
        const char* designation;
    } rows[]{
        {"inGain", "Gain", true, 0.0f, 24.0f, 0.0f, LV2_UNITS__db, nullptr, nullptr},
        {"ceiling", "Ceiling", true, -24.0f, -0.1f, -1.0f, LV2_UNITS__db, nullptr, nullptr},
        {"release", "Release", true, 10.0f, 1000.0f, 100.0f, LV2_UNITS__ms, LV2_PORT_PROPS__logarithmic,
         nullptr},
        {"truePeak", "True Peak", true, 0.0f, 1.0f, 1.0f, nullptr, LV2_CORE__toggled, nullptr},
        {"enabled", "Enabled", true, 0.0f, 1.0f, 1.0f, nullptr, LV2_CORE__toggled, LV2_CORE_PREFIX "enabled"},
        {"latency", "Latency", false, 0.0f, 4096.0f, 0.0f, LV2_UNITS__frame, LV2_CORE__reportsLatency,
         LV2_CORE__latency},
        {"gainReduction", "Gain Reduction", false, 0.0f, 60.0f, 0.0f, LV2_UNITS__db, nullptr, nullptr},
        {"inputPeak", "Input Peak", false, -60.0f, 12.0f, -60.0f, LV2_UNITS__db, nullptr, nullptr},
        {"outputPeak", "Output Peak", false, -60.0f, 12.0f, -60.0f, LV2_UNITS__db, nullptr, nullptr},
    };
    for (std::uint32_t index = 0; index < std::size(rows); ++index)
    {
        const auto& row = rows[index];
        SCOPED_TRACE(row.symbol);
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
        ASSERT_NE(port, nullptr);
        EXPECT_EQ(text(lilv_port_get_symbol(plugin, port)), row.symbol);
        LilvNode* name = lilv_port_get_name(plugin, port);
        EXPECT_EQ(text(name), row.name);
        lilv_node_free(name);
        EXPECT_TRUE(lilv_port_is_a(plugin, port, world.uri(LV2_CORE__ControlPort)));
        EXPECT_TRUE(
            lilv_port_is_a(plugin, port, world.uri(row.input ? LV2_CORE__InputPort : LV2_CORE__OutputPort)));

        LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
        lilv_port_get_range(plugin, port, &defaultValue, &minimum, &maximum);
        EXPECT_EQ(number(minimum), row.minimum);
        EXPECT_EQ(number(maximum), row.maximum);
        EXPECT_EQ(number(defaultValue), row.defaultValue);
        lilv_node_free(defaultValue);
        lilv_node_free(minimum);
        lilv_node_free(maximum);

        LilvNodes* units = lilv_port_get_value(plugin, port, world.uri(LV2_UNITS__unit));
        EXPECT_EQ(units != nullptr ? text(lilv_nodes_get_first(units)) : "",
                  row.unit != nullptr ? row.unit : "");
        lilv_nodes_free(units);
        if (row.property != nullptr)
        {
            EXPECT_TRUE(lilv_port_has_property(plugin, port, world.uri(row.property)));
        }
        if (row.designation != nullptr)
        {
            // Asks in the opposite direction: a host that looks for this designation among the
            // ports of this direction has to arrive at this very port, which the pointer
            // comparison shows.
            EXPECT_EQ(lilv_plugin_get_port_by_designation(
                          plugin, world.uri(row.input ? LV2_CORE__InputPort : LV2_CORE__OutputPort),
                          world.uri(row.designation)),
                      port);
        }
    }
}

TEST_P(Lv2Bundle, ReportsTheLookAheadAsLatency)
{
    // Both expectations are 1.5 ms in whole samples: 48000 * 0.0015 is 72, and 44100 * 0.0015 is
    // 66.15, of which 66 remain.
    for (const auto& [rate, expected] : {std::pair{44100.0, 66.0f}, std::pair{48000.0, 72.0f}})
    {
        Instance instance(GetParam().uri, rate);
        ASSERT_TRUE(instance.valid());
        // The latency is an output port, so it holds the plug-in's value only after a block has
        // been run.
        instance.processConstant(0.0f, 64, 64);
        EXPECT_EQ(instance.control(5), expected) << rate << " Hz";
    }
}

TEST_P(Lv2Bundle, FullScaleSettlesAtTheSoftClippedCeilingWithMeters)
{
    Instance instance(GetParam().uri, 48000.0);
    ASSERT_TRUE(instance.valid());
    instance.control(3) = 0.0f; // True Peak off
    const auto output = instance.processConstant(1.0f, 48000, 512);
    for (const auto& channel : output)
        EXPECT_NEAR(channel.back(), 0.8913f * 0.8808f, 0.001f);
    EXPECT_NEAR(instance.control(6), 1.0f, 0.01f);                                  // gain reduction
    EXPECT_EQ(instance.control(7), 0.0f);                                           // input peak
    EXPECT_NEAR(instance.control(8), 20.0f * std::log10(0.8913f * 0.8808f), 0.02f); // output peak
}

// The first 72 samples, the latency at 48 kHz, must be exactly zero, so nothing may leak out
// early. The impulse then shows at index 72, below its input height because full scale lies above
// the default ceiling of -1 dB.
TEST_P(Lv2Bundle, AnImpulseArrivesExactlyOneLatencyLater)
{
    Instance instance(GetParam().uri, 48000.0);
    ASSERT_TRUE(instance.valid());
    std::vector<std::vector<float>> impulse((size_t)instance.channels(), std::vector<float>(512, 0.0f));
    for (auto& channel : impulse)
        channel[0] = 1.0f;
    const auto output = instance.process(impulse, 512);
    for (const auto& channel : output)
    {
        for (int i = 0; i < 72; ++i)
            ASSERT_EQ(channel[(size_t)i], 0.0f) << "sample " << i;
        EXPECT_GT(channel[72], 0.0f);
        EXPECT_LT(channel[72], 1.0f); // already reduced
    }
}

TEST_P(Lv2Bundle, SilenceStaysSilence)
{
    Instance instance(GetParam().uri, 48000.0);
    ASSERT_TRUE(instance.valid());
    for (const auto& channel : instance.processConstant(0.0f, 4096, 256))
        for (const float s : channel)
            ASSERT_EQ(s, 0.0f);
    // Negative zero equals zero, so this line alone would let it pass; the sign is tested
    // separately.
    EXPECT_EQ(instance.control(6), 0.0f);
    EXPECT_FALSE(std::signbit(instance.control(6))) << "a host would show -0.0 dB of gain reduction";
    // Silence has no finite level in decibels; the meter stops at the lower end of its port's
    // range.
    EXPECT_EQ(instance.control(7), -60.0f);
}

// The host's switch fades to the input delayed by the latency, bit for bit, and back.
TEST_P(Lv2Bundle, DisabledPassesTheInputDelayedByTheLatency)
{
    Instance instance(GetParam().uri, 48000.0);
    ASSERT_TRUE(instance.valid());
    // With 12 dB of gain asked for, the processed signal is far from the input, so an output equal
    // to the input shows that the gain is out of the path.
    instance.control(0) = 12.0f;
    instance.control(4) = 0.0f;
    const auto input = noise(instance.channels(), 8192, 1.0f, 7u);
    const auto output = instance.process(input, 500);
    // The first 1440 samples, 30 ms at 48 kHz, leave room for the fade, and 72 more for the delay:
    // the first comparison is output[1512] with input[1440]. Blocks of 500 do not divide 8192, so
    // a last block of 192 is covered too.
    for (int ch = 0; ch < instance.channels(); ++ch)
        for (size_t i = 1440 + 72; i < 8192; ++i)
            ASSERT_EQ(output[(size_t)ch][i], input[(size_t)ch][i - 72])
                << "channel " << ch << " sample " << i;

    // The same instance goes on from its bypassed state, so this pass begins with the fade back.
    // Its first 2000 samples are left out; after them the default ceiling of -1 dB, about 0.8913,
    // is the limit.
    instance.control(4) = 1.0f;
    const auto limited = instance.process(input, 500);
    for (const auto& channel : limited)
        EXPECT_LE(*std::max_element(channel.begin() + 2000, channel.end()), 0.8913f);
}

// A block longer than the host announced is processed in pieces of the announced length (the
// true-peak margin moves per piece, so other pieces would sound different).
TEST_P(Lv2Bundle, BlocksBeyondTheMaximumAreSplit)
{
    Instance whole(GetParam().uri, 48000.0, 64), pieces(GetParam().uri, 48000.0, 64);
    ASSERT_TRUE(whole.valid() && pieces.valid());
    for (auto* instance : {&whole, &pieces})
        instance->control(0) = 9.0f;
    // One instance gets blocks of 1024, sixteen times the announced 64, the other gets blocks of
    // 64. The outputs are compared as exact floats, so even a rounding difference between them
    // would fail.
    const auto input = noise(whole.channels(), 4096, 0.9f, 11u);
    EXPECT_EQ(whole.process(input, 1024), pieces.process(input, 64));
}

// Hosts create, run and destroy instances on several threads at once, the last instance of the
// process often going while the next comes. lilv's world is not for several threads, so they call
// the plug-in's descriptor directly, as a host's engine threads would.
TEST_P(Lv2Bundle, InstancesComeAndGoOnSeveralThreadsAtOnce)
{
    void* library = dlopen(QO_HOST_LV2_BUNDLE "/QoLimiter.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto descriptorAt = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
    ASSERT_NE(descriptorAt, nullptr);
    const LV2_Descriptor* descriptor = nullptr;
    // An LV2 library numbers its plug-ins from zero and answers null past the last one, so this
    // walks through them until then and picks the one whose URI fits the case.
    for (std::uint32_t i = 0; descriptorAt(i) != nullptr; ++i)
        if (std::string(descriptorAt(i)->URI) == GetParam().uri)
            descriptor = descriptorAt(i);
    ASSERT_NE(descriptor, nullptr);

    const HostFeatures features(48000.0, 64);
    const int channels = GetParam().channels;
    constexpr int numThreads = 8, rounds = 25;
    // The threads only count, and the expectation is checked after they have joined. An instance
    // that cannot be created is skipped there, which leaves the count short of 8 * 25 = 200 and so
    // fails the test.
    std::atomic<int> delayedOutputs{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back(
            [&]
            {
                for (int round = 0; round < rounds; ++round)
                {
                    LV2_Handle handle =
                        descriptor->instantiate(descriptor, 48000.0, QO_HOST_LV2_BUNDLE, features.get());
                    if (handle == nullptr)
                        continue;
                    // In port order: the five inputs at their defaults from the port table, then
                    // the four outputs for the plug-in to write latency and meters into.
                    std::vector<float> controls{0.0f, -1.0f, 100.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
                    std::vector<float> audio(2 * 64, 0.5f);
                    for (std::uint32_t p = 0; p < controls.size(); ++p)
                        descriptor->connect_port(handle, p, &controls[p]);
                    // Input and output of a channel share one buffer. For stereo, channel 1
                    // connects ports 10 and 12 to the sample at index 64.
                    for (int ch = 0; ch < channels; ++ch)
                        for (const auto port : {9 + ch, 9 + channels + ch}) // in place
                            descriptor->connect_port(handle, (std::uint32_t)port, &audio[(size_t)ch * 64]);
                    descriptor->activate(handle);
                    descriptor->run(handle, 64);
                    // The buffer held 0.5 before the call, so a zero shows that run has written to
                    // it.
                    if (audio[0] == 0.0f)
                        ++delayedOutputs; // processed: the look-ahead holds the input back
                    descriptor->deactivate(handle);
                    descriptor->cleanup(handle);
                }
            });
    // The threads hold references to locals and run code inside the library, so they have to end
    // before it is closed.
    for (auto& thread : threads)
        thread.join();
    dlclose(library);
    EXPECT_EQ(delayedOutputs.load(), numThreads * rounds);
}

// GoogleTest puts cases and tests together when the program starts, so the TEST_P bodies further
// down run for both plug-ins as well.
INSTANTIATE_TEST_SUITE_P(StereoAndMono, Lv2Bundle, ::testing::ValuesIn(bothPlugins));

// The returned nodes are borrowed from owner, which the caller has to free with lilv_nodes_free
// once done with them, not before.
std::vector<const LilvNode*> presetsOf(const LilvPlugin* plugin, LilvNodes*& owner)
{
    auto& world = World::get();
    owner = lilv_plugin_get_related(plugin, world.uri(LV2_PRESETS__Preset));
    std::vector<const LilvNode*> presets;
    LILV_FOREACH(nodes, i, owner)
    {
        presets.push_back(lilv_nodes_get(owner, i));
        // The related nodes merely name the presets; their labels and port values are looked up in
        // the world, so each preset's own resource is loaded into it first.
        lilv_world_load_resource(world.world(), presets.back());
    }
    return presets;
}

TEST_P(Lv2Bundle, SeventeenFactoryPresetsSetTheirPortValues)
{
    LilvNodes* owner = nullptr;
    const auto presets = presetsOf(plugin, owner);
    EXPECT_EQ(presets.size(), 17u);

    // A set drops duplicates, so 17 labels from 17 presets also shows that no two share a name.
    std::set<std::string> labels;
    Instance instance(GetParam().uri, 48000.0);
    ASSERT_TRUE(instance.valid());
    auto& urids = world.urids();
    for (const auto* preset : presets)
    {
        LilvState* state = lilv_state_new_from_world(world.world(), &urids.mapFeature, preset);
        ASSERT_NE(state, nullptr) << text(preset);
        labels.insert(lilv_state_get_label(state));
        if (std::string(lilv_state_get_label(state)) == "Master - CD Sample Peak")
        {
            // Moved off its default of 1 first, so that a preset setting this port to 1 would be
            // noticed.
            instance.control(4) = 0.0f;
            lilv_state_restore(state, instance.get(), setPortValue, &instance, 0, nullptr);
            EXPECT_EQ(instance.valueBySymbol("inGain"), 3.0f);
            EXPECT_EQ(instance.valueBySymbol("ceiling"), -0.2f);
            EXPECT_EQ(instance.valueBySymbol("release"), 80.0f);
            EXPECT_EQ(instance.valueBySymbol("truePeak"), 0.0f);
            EXPECT_EQ(instance.valueBySymbol("enabled"), 0.0f) << "a preset leaves the host's switch alone";
        }
        lilv_state_free(state);
    }
    lilv_nodes_free(owner);
    EXPECT_EQ(labels.size(), 17u);
    EXPECT_TRUE(labels.count("Default") == 1 && labels.count("Creative - Total Crush") == 1);
}

// A preset a host applies (jalv's and Ardour's preset menus restore it through lilv) names itself to
// the running plug-in, which loads it as its panel would: the state saved afterwards carries the
// name, and a later session restore names it again.
TEST_P(Lv2Bundle, APresetTheHostAppliesBecomesTheCurrentPreset)
{
    LilvNodes* owner = nullptr;
    const auto presets = presetsOf(plugin, owner);
    auto& urids = world.urids();
    Instance instance(GetParam().uri, 48000.0);
    ASSERT_TRUE(instance.valid());
    const auto input = noise(instance.channels(), 2048, 0.5f, 5u);
    instance.process(input, 512);

    // The spelling in the saved Turtle text: the property's URI in angle brackets, a space, then
    // the name in quotes. The lambda below looks for exactly that sequence.
    const std::string nameProperty = "<" QO_HOST_LV2_URI "#presetName>";
    const auto named = [&](const std::string& saved, const std::string& name)
    { return saved.find(nameProperty + " \"" + name + "\"") != std::string::npos; };
    EXPECT_FALSE(named(savedStateText(instance), "Master - Loud"));

    for (const auto* preset : presets)
    {
        LilvState* state = lilv_state_new_from_world(world.world(), &urids.mapFeature, preset);
        if (std::string(lilv_state_get_label(state)) == "Master - Loud")
            lilv_state_restore(state, instance.get(), setPortValue, &instance, 0, nullptr);
        lilv_state_free(state);
    }
    lilv_nodes_free(owner);
    EXPECT_EQ(instance.valueBySymbol("inGain"), 8.0f);
    EXPECT_EQ(instance.valueBySymbol("ceiling"), -0.3f);
    EXPECT_EQ(instance.valueBySymbol("release"), 60.0f);
    // The plug-in reads its control ports while running, so a block goes through between applying
    // the preset and saving.
    instance.process(input, 512);
    const auto saved = savedStateText(instance);
    EXPECT_TRUE(named(saved, "Master - Loud")) << saved;

    // The name reaches a new instance with the session.
    Instance reopened(GetParam().uri, 48000.0);
    ASSERT_TRUE(reopened.valid());
    LilvState* state = lilv_state_new_from_string(world.world(), &urids.mapFeature, saved.c_str());
    lilv_state_restore(state, reopened.get(), setPortValue, &reopened, 0, nullptr);
    lilv_state_free(state);
    EXPECT_EQ(reopened.valueBySymbol("inGain"), 8.0f);
    reopened.process(input, 512);
    EXPECT_TRUE(named(savedStateText(reopened), "Master - Loud"));
}

// The host saves the ports and the plug-in's own block; a new instance restored from the saved
// text sounds like the original and saves the same text again.
TEST_P(Lv2Bundle, StateRoundTripsThroughLilv)
{
    auto& urids = world.urids();

    Instance original(GetParam().uri, 48000.0);
    ASSERT_TRUE(original.valid());
    // Gain, ceiling, release and true peak, each different from its default, so that a port the
    // restore misses shows up.
    const float settings[]{6.0f, -3.0f, 250.0f, 0.0f};
    for (std::uint32_t port = 0; port < 4; ++port)
        original.control(port) = settings[port];
    const auto input = noise(original.channels(), 4096, 0.5f, 3u);
    original.process(input, 512);
    const auto saved = savedStateText(original);
    EXPECT_NE(saved.find(QO_HOST_LV2_URI "#state"), std::string::npos) << saved;

    Instance restored(GetParam().uri, 48000.0);
    ASSERT_TRUE(restored.valid());
    LilvState* state = lilv_state_new_from_string(world.world(), &urids.mapFeature, saved.c_str());
    ASSERT_NE(state, nullptr);
    lilv_state_restore(state, restored.get(), setPortValue, &restored, 0, nullptr);
    lilv_state_free(state);
    for (std::uint32_t port = 0; port < 4; ++port)
        EXPECT_EQ(restored.control(port), settings[port]) << "port " << port;
    // Saved before this instance has run a block: the restored state alone has to be enough to
    // give the same text.
    EXPECT_EQ(savedStateText(restored), saved);

    // Gets the same settings straight through its ports. Neither this instance nor the restored
    // one has processed anything yet, so their outputs can be compared sample for sample with
    // equal histories.
    Instance byHand(GetParam().uri, 48000.0);
    for (std::uint32_t port = 0; port < 4; ++port)
        byHand.control(port) = settings[port];
    EXPECT_EQ(restored.process(input, 512), byHand.process(input, 512));

    // Restored into the running instance, whose ports have not moved: the block holds no
    // parameters, so the ports' values stay in force.
    state = lilv_state_new_from_string(world.world(), &urids.mapFeature, saved.c_str());
    lilv_state_restore(state, byHand.get(), setPortValue, &byHand, 0, nullptr);
    lilv_state_free(state);
    // Both instances have one equal pass behind them and differ only in the restore just made, so
    // a setting moved by it would make the outputs differ.
    EXPECT_EQ(byHand.process(input, 512), restored.process(input, 512));
}

} // namespace

namespace
{
// The host's side of a restore that hands the plug-in one block under its own key.
struct BlockToRestore
{
    LV2_URID key, chunk;
    const juce::MemoryBlock* bytes;

    // Has the signature LV2 prescribes for the retrieve callback, with handle carrying the address
    // of this struct. Null tells the plug-in that nothing is stored under a key. The returned
    // bytes stay owned by the memory block, which has to outlive the restore call.
    static const void* retrieve(LV2_State_Handle handle, std::uint32_t key, std::size_t* size,
                                std::uint32_t* type, std::uint32_t* flags)
    {
        const auto& self = *static_cast<const BlockToRestore*>(handle);
        if (key != self.key)
            return nullptr;
        *size = self.bytes->getSize();
        *type = self.chunk;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return self.bytes->getData();
    }
};
} // namespace

// A damaged block from a host's project is turned away as the state manager turns it away, before
// JUCE's reader could spin, reserve gigabytes or read a NaN id as text; the instance sounds and
// saves as before.
TEST_P(Lv2Bundle, DamagedStateBlocksChangeNothing)
{
    auto& urids = world.urids();
    Instance instance(GetParam().uri, 48000.0), twin(GetParam().uri, 48000.0);
    // The twin gets the same settings and audio but no restore, and so gives the output that the
    // other instance has to keep producing.
    ASSERT_TRUE(instance.valid() && twin.valid());
    for (auto* i : {&instance, &twin})
        i->control(1) = -3.0f;
    const auto input = noise(instance.channels(), 2048, 0.5f, 7u);
    instance.process(input, 512);
    twin.process(input, 512);

    // A tree in JUCE's stream format starts with its type name, then the number of properties,
    // then the number of children. This one claims 2147483647 children and ends there.
    juce::MemoryOutputStream hugeCount;
    hugeCount.writeString("PARAMS");
    hugeCount.writeCompressedInt(0);
    hugeCount.writeCompressedInt(0x7fffffff);
    // This stream is complete and well formed, but its one child has a floating-point NaN as its
    // id instead of text.
    juce::ValueTree nanId("PARAMS");
    juce::ValueTree child("PARAM");
    child.setProperty("id", std::nan(""), nullptr);
    child.setProperty("value", 1.0, nullptr);
    nanId.appendChild(child, nullptr);
    juce::MemoryOutputStream nanIdBytes;
    nanId.writeToStream(nanIdBytes);
    // The last block is seven bytes long and leaves out the string literal's terminating zero, so
    // the text in it has no end.
    const juce::MemoryBlock blocks[]{hugeCount.getMemoryBlock(), nanIdBytes.getMemoryBlock(),
                                     juce::MemoryBlock("\x05PARAMS", 7)};

    const auto* state = static_cast<const LV2_State_Interface*>(
        lilv_instance_get_extension_data(instance.get(), LV2_STATE__interface));
    ASSERT_NE(state, nullptr);
    for (const auto& block : blocks)
    {
        // Mapped with the table that instances are given too, because the plug-in recognises its
        // key by number.
        BlockToRestore host{urids.map(QO_HOST_LV2_URI "#state"), urids.map(LV2_ATOM__Chunk), &block};
        EXPECT_EQ(state->restore(lilv_instance_get_handle(instance.get()), BlockToRestore::retrieve, &host, 0,
                                 nullptr),
                  LV2_STATE_SUCCESS);
        EXPECT_EQ(instance.process(input, 512), twin.process(input, 512));
    }
}
