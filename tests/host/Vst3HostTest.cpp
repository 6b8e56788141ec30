/*
 * Checks the built VST3 as a host meets it: description, parameters, bus layouts, delayed audio,
 * program list, saved state and factory preset files. The HostedVst3 fixture scans the bundle and
 * makes one instance for each test, and create() supplies further fresh ones to restore or load
 * into. Where a test saves state after moving parameters, it first processes a block, because the
 * host's pending changes travel with it. The preset tests add a fixture that lists the files, and
 * small readers that take the .vstpreset container apart.
 */
#include "HostedPlugin.h"

// The SDK's interface identifiers are defined once, in the host's JUCE library.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string_view>

using namespace qo::tests::host;

namespace
{

// GoogleTest builds a new fixture object for each test, so the bundle is scanned anew and no test
// sees parameter values another one left in its instance.
class HostedVst3 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the bodies may use the
        // description and the instance without checking them again.
        ASSERT_NE(plugin.getDescription(), nullptr) << "no VST3 plug-in in " << vst3Bundle();
        instance = create();
        ASSERT_NE(instance, nullptr);
    }

    // Reports with EXPECT because an ASSERT can only stand in a function returning void. A failure
    // therefore comes back as null, and callers assert on it before use.
    std::unique_ptr<juce::AudioPluginInstance> create() const
    {
        juce::String error;
        auto created = plugin.createInstance(error);
        EXPECT_NE(created, nullptr) << error;
        return created;
    }

    // Declared before the instance, so it is destroyed after it: the format object outlives the
    // plug-in made from it.
    HostedPlugin plugin{Format::vst3};
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

// One input bus and one output bus, the shape the limiter is asked about and set to in the tests
// below.
juce::AudioProcessor::BusesLayout layoutOf(const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(in);
    layout.outputBuses.add(out);
    return layout;
}

TEST_F(HostedVst3, DescribesItselfAsTheLimiter)
{
    const auto& description = *plugin.getDescription();
    EXPECT_EQ(description.pluginFormatName, "VST3");
    EXPECT_EQ(description.name, "QoLimiter");
    EXPECT_EQ(description.manufacturerName, "qosound");
    EXPECT_EQ(description.version, QO_VERSION);
    // The category is one string with bars between its parts, such as "Fx|Dynamics". Splitting it
    // leaves the order and further parts open.
    const auto categories = juce::StringArray::fromTokens(description.category, "|", "");
    EXPECT_TRUE(categories.contains("Fx")) << description.category;
    EXPECT_TRUE(categories.contains("Dynamics")) << description.category;
    EXPECT_FALSE(description.isInstrument);
    EXPECT_EQ(description.numInputChannels, 2);
    EXPECT_EQ(description.numOutputChannels, 2);

    EXPECT_EQ(instance->getName(), "QoLimiter");
    EXPECT_FALSE(instance->acceptsMidi());
    EXPECT_FALSE(instance->producesMidi());
}

TEST_F(HostedVst3, FiveParametersInOrderWithDefaultsAndTexts)
{
    // A normalised position and the text the parameter must show for it.
    struct Probe
    {
        float normalised;
        const char* text;
    };
    struct Row
    {
        const char* name;
        float defaultValue;
        const char* defaultText;
        std::vector<Probe> probes;
    };
    // The release range puts 120 ms at the middle; its default of 100 ms sits where that skew puts it.
    const auto releaseSkew = std::log(0.5) / std::log(110.0 / 990.0);
    // The range is 10 to 1000 ms, 990 wide. The skew solves (110 / 990)^skew = 0.5, which gives
    // about 0.315; the default of 100 ms lies 90 above the start, so its position is (90 /
    // 990)^0.315, about 0.469.
    const auto releaseDefault = static_cast<float>(std::pow(90.0 / 990.0, releaseSkew));
    // The ceiling runs linearly from -24 to -0.1 dB, 23.9 wide, so -1 dB lies 23 above the start,
    // at 23 / 23.9 or about 0.962. The order of the rows is the order the host must list the
    // parameters in.
    const std::vector<Row> rows{
        {"Gain", 0.0f, "0.0 dB", {{0.5f, "12.0 dB"}, {1.0f, "24.0 dB"}}},
        {"Ceiling", 23.0f / 23.9f, "-1.0 dB", {{0.0f, "-24.0 dB"}, {1.0f, "-0.1 dB"}}},
        {"Release", releaseDefault, "100 ms", {{0.0f, "10 ms"}, {0.5f, "120 ms"}, {1.0f, "1000 ms"}}},
        {"True Peak", 1.0f, "On", {{0.0f, "Off"}}},
        {"Bypass", 0.0f, "Off", {{1.0f, "On"}}},
    };

    const auto& parameters = instance->getParameters();
    // Fatal, because the loop indexes the host's parameters by row number.
    ASSERT_EQ(parameters.size(), static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        auto& parameter = *parameters[static_cast<int>(i)];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(parameter.getName(64), row.name);
        EXPECT_NEAR(parameter.getDefaultValue(), row.defaultValue, 1.0e-4f);
        EXPECT_NEAR(parameter.getValue(), row.defaultValue, 1.0e-4f);
        EXPECT_EQ(parameter.getCurrentValueAsText(), row.defaultText);
        // getText formats a position without moving the parameter, so the probes leave the
        // instance at its defaults.
        for (const auto& probe : row.probes)
            EXPECT_EQ(parameter.getText(probe.normalised, 64), probe.text) << "at " << probe.normalised;
    }
}

TEST_F(HostedVst3, BypassParameterIsTheHostBypass)
{
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE(bypass, nullptr);
    // The last of the five parameters; its place matches the row order of the test above.
    EXPECT_EQ(bypass, instance->getParameters()[4]);
    EXPECT_EQ(bypass->getName(64), "Bypass");

    // The host's switch reaches the plug-in's own parameter: its saved state carries it, and a
    // restored state shows on the host's switch of another instance.
    instance->prepareToPlay(48000.0, 512);
    bypass->setValueNotifyingHost(1.0f);
    // The block carries the switch from the host to the processor, and must run before the state
    // is read.
    processSilence(*instance, 2, 512);
    juce::MemoryBlock state;
    instance->getStateInformation(state);

    auto restored = create();
    ASSERT_NE(restored, nullptr);
    ASSERT_NE(restored->getBypassParameter(), nullptr);
    // A fresh instance starts with the bypass off, so the 1.0 after the restore can only have come
    // from the state.
    EXPECT_EQ(restored->getBypassParameter()->getValue(), 0.0f);
    restored->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_EQ(restored->getBypassParameter()->getValue(), 1.0f);
    EXPECT_EQ(restored->getBypassParameter()->getCurrentValueAsText(), "On");
}

TEST_F(HostedVst3, AcceptsMonoAndStereoOnly)
{
    using Set = juce::AudioChannelSet;
    // Refused are layouts whose input and output differ, and those with more than two channels
    // even if both sides match.
    const struct
    {
        const char* name;
        Set in, out;
        bool accepted;
    } cases[]{
        {"mono", Set::mono(), Set::mono(), true},
        {"stereo", Set::stereo(), Set::stereo(), true},
        {"mono to stereo", Set::mono(), Set::stereo(), false},
        {"stereo to mono", Set::stereo(), Set::mono(), false},
        {"5.1", Set::create5point1(), Set::create5point1(), false},
    };
    // This only asks; the instance keeps the layout it has, so the cases do not depend on their
    // order.
    for (const auto& c : cases)
        EXPECT_EQ(instance->checkBusesLayoutSupported(layoutOf(c.in, c.out)), c.accepted) << c.name;
}

TEST_F(HostedVst3, MonoAndStereoPassThroughInPlace)
{
    for (const int channels : {1, 2})
    {
        SCOPED_TRACE(channels);
        // A new instance for each channel count, so no layout or delayed audio carries over from
        // the round before.
        auto hosted = create();
        ASSERT_NE(hosted, nullptr);
        const auto set = juce::AudioChannelSet::canonicalChannelSet(channels);
        // Set before prepareToPlay, since a VST3's buses are arranged while it is inactive.
        ASSERT_TRUE(hosted->setBusesLayout(layoutOf(set, set)));
        hosted->prepareToPlay(48000.0, 512);
        ASSERT_EQ(hosted->getTotalNumInputChannels(), channels);

        // 20 dB under the default ceiling: no limiting, only the reported delay.
        constexpr float amplitude = 0.0891f;
        // The amplitude is about -21 dBFS, and the default ceiling -1 dB. Eight blocks make 4096
        // samples, of which 4024 remain to compare once the delay of 72 is taken off.
        const auto input = sines(channels, 8 * 512, amplitude);
        const auto output = processInBlocks(*hosted, input, 512);

        // The 1.5 ms look-ahead at 48 kHz.
        const int latency = reportedLatency(*hosted, 72);
        // Fatal, because the comparison below is shifted by this number: a wrong latency would
        // fail at nearly every sample and hide the cause.
        ASSERT_EQ(latency, 72);
        // Output sample 72 is held against input sample 0, 73 against 1, and so on; the samples
        // before that are only the delay. The tolerance is 0.2 % of the amplitude, about 0.00018.
        for (int ch = 0; ch < channels; ++ch)
            for (int i = latency; i < output.getNumSamples(); ++i)
                ASSERT_NEAR(output.getSample(ch, i), input.getSample(ch, i - latency), amplitude * 0.002f)
                    << "channel " << ch << " sample " << i;
    }
}

TEST_F(HostedVst3, OneProgramNamedDefault)
{
    // JUCE's host lists programs only behind a program-change parameter, which the wrapper adds for
    // several programs; a VST3 host reads the single program from the component's unit information.
    struct ComponentOf : juce::ExtensionsVisitor
    {
        // A borrowed pointer: the instance owns the component and outlives its use in this test.
        void visitVST3Client(const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    instance->getExtensions(visitor);
    ASSERT_NE(visitor.component, nullptr);

    // Asks the component for its unit interface. The pointer is null when the component has none,
    // and gives its reference back at the end of the scope.
    Steinberg::FUnknownPtr<Steinberg::Vst::IUnitInfo> units{visitor.component};
    ASSERT_TRUE(units);
    ASSERT_EQ(units->getProgramListCount(), 1);
    Steinberg::Vst::ProgramListInfo list{};
    ASSERT_EQ(units->getProgramListInfo(0, list), Steinberg::kResultOk);
    EXPECT_EQ(list.programCount, 1);
    Steinberg::Vst::String128 name{};
    ASSERT_EQ(units->getProgramName(list.id, 0, name), Steinberg::kResultOk);
    // The SDK's name is a zero-terminated array of UTF-16 units. The cast only changes the
    // character type to the one JUCE's pointer class takes.
    EXPECT_EQ(juce::String(
                  juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(name))),
              "Default");
}

TEST_F(HostedVst3, StateRoundTripsThroughTheWrapper)
{
    instance->prepareToPlay(48000.0, 512);
    const auto& parameters = instance->getParameters();
    ASSERT_EQ(parameters.size(), 5);
    // Values typed in as a user would into the host's parameter fields.
    const char* typed[]{"6", "-3", "250", "Off", "On"};
    // getValueForText turns the typed text into a normalised position, and a number without its
    // unit is enough: "250" must come back as "250 ms".
    for (int i = 0; i < 5; ++i)
        parameters[i]->setValueNotifyingHost(parameters[i]->getValueForText(typed[i]));
    // Hands the five changes to the processor, so the state read below holds them.
    processSilence(*instance, 2, 512);

    const juce::StringArray expected{"6.0 dB", "-3.0 dB", "250 ms", "Off", "On"};
    EXPECT_EQ(parameterTexts(*instance), expected);

    juce::MemoryBlock state;
    instance->getStateInformation(state);
    auto restored = create();
    ASSERT_NE(restored, nullptr);
    restored->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    // No block and no message loop turn lies between the restore and this reading, so the host's
    // parameters must follow within setStateInformation itself.
    EXPECT_EQ(parameterTexts(*restored), expected);

    // The restored instance saves the same values again.
    juce::MemoryBlock again;
    // A value that drifts or gets lost when a restored instance saves would pass the first
    // comparison and show only in this second generation.
    restored->getStateInformation(again);
    auto third = create();
    ASSERT_NE(third, nullptr);
    third->setStateInformation(again.getData(), static_cast<int>(again.getSize()));
    EXPECT_EQ(parameterTexts(*third), expected);
}

TEST_F(HostedVst3, DamagedComponentStateChangesNothing)
{
    // Moves the ceiling off its default of -1 dB, so a damaged block that was still partly applied
    // could be told from one that was ignored.
    instance->getParameters()[1]->setValueNotifyingHost(instance->getParameters()[1]->getValueForText("-3"));
    instance->prepareToPlay(48000.0, 512);
    processSilence(*instance, 2, 512);
    juce::MemoryBlock state;
    instance->getStateInformation(state);
    // JUCE's VST3 host saves its state as XML in a binary wrapping, with the plug-in's own block
    // as text in the "IComponent" element.
    const auto host =
        juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
    ASSERT_NE(host, nullptr);
    auto* component = host->getChildByName("IComponent");
    ASSERT_NE(component, nullptr);
    juce::MemoryBlock valid;
    // MemoryBlock has its own base64 form with the size in front, so both the decoding here and
    // the encoding below must go through its methods.
    ASSERT_TRUE(valid.fromBase64Encoding(component->getAllSubText()));

    // The project's copy of the plug-in's own block is damaged; the host wrapping stays intact.
    const juce::MemoryBlock truncated{valid.getData(), valid.getSize() / 2};
    // The length leaves out the terminating zero of the literal.
    const juce::MemoryBlock garbage{"not a state block at all", 24};
    const juce::MemoryBlock empty;
    const struct
    {
        const char* name;
        // Refers to the blocks above without copying them, so they must live as long as the table.
        const juce::MemoryBlock& block;
    } cases[]{{"truncated", truncated}, {"garbage", garbage}, {"empty", empty}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case damages its own copy of the tree, so the damage does not add up.
        auto damaged = std::make_unique<juce::XmlElement>(*host);
        // The old text goes first, because addTextElement appends: the valid block would otherwise
        // stay in front of the damaged one.
        damaged->getChildByName("IComponent")->deleteAllTextElements();
        damaged->getChildByName("IComponent")->addTextElement(c.block.toBase64Encoding());
        juce::MemoryBlock data;
        juce::AudioProcessor::copyXmlToBinary(*damaged, data);

        auto restored = create();
        ASSERT_NE(restored, nullptr);
        const auto before = parameterTexts(*restored);
        restored->setStateInformation(data.getData(), static_cast<int>(data.getSize()));
        EXPECT_EQ(parameterTexts(*restored), before);
        // The default, not the -3 dB of the saved instance: nothing of the damaged block got
        // through.
        EXPECT_EQ(parameterTexts(*restored)[1], "-1.0 dB");
    }
}

} // namespace

namespace
{
// The factory presets' files in the folder hosts list them from.
juce::Array<juce::File> factoryPresetFiles()
{
    auto files = vst3PresetFolder().findChildFiles(juce::File::findFiles, false, "*.vstpreset");
    // The order of a directory listing is not defined; sorting keeps the runs and their messages
    // alike.
    files.sort();
    return files;
}

juce::MemoryBlock contentsOf(const juce::File& file)
{
    juce::MemoryBlock data;
    // A failed read marks the test as failed but still returns, so callers check the size or the
    // result of the load.
    EXPECT_TRUE(file.loadFileAsData(data)) << file.getFullPathName();
    return data;
}

// A chunk of a .vstpreset by its id, found through the file's chunk list; empty if there is none.
juce::MemoryBlock chunkOf(const juce::MemoryBlock& file, const char* id)
{
    const auto* bytes = static_cast<const char*>(file.getData());
    const auto size = static_cast<juce::int64>(file.getSize());
    // The header takes 48 bytes: "VST3" at 0, the version at 4, the 32 characters of the class id
    // at 8 and the position of the chunk list at 40.
    if (size < 48)
        return {};
    const auto list = static_cast<juce::int64>(juce::ByteOrder::littleEndianInt64(bytes + 40));
    // The list may not start inside the header, and needs 8 bytes for its "List" mark and the
    // number of entries. Read as signed, a position with the top bit set is negative and refused
    // here too.
    if (list < 48 || list + 8 > size || std::memcmp(bytes + list, "List", 4) != 0)
        return {};
    const auto count = static_cast<juce::int64>(juce::ByteOrder::littleEndianInt(bytes + list + 4));
    // An entry is 20 bytes: 4 of id, 8 of offset, 8 of length. The bound holds whatever the count
    // claims: with the list at 100 in a file of 148 bytes, entries end at 128 and 148, so two are
    // read even if the count says five.
    for (juce::int64 i = 0; i < count && list + 8 + 20 * (i + 1) <= size; ++i)
    {
        const auto* entry = bytes + list + 8 + 20 * i;
        const auto offset = static_cast<juce::int64>(juce::ByteOrder::littleEndianInt64(entry + 4));
        const auto length = static_cast<juce::int64>(juce::ByteOrder::littleEndianInt64(entry + 12));
        // An entry with the right id but a range outside the file is passed over, and the search
        // goes on.
        if (std::memcmp(entry, id, 4) == 0 && offset >= 48 && length >= 0 && offset + length <= size)
            return {bytes + offset, static_cast<size_t>(length)};
    }
    return {};
}

bool contains(const juce::MemoryBlock& data, const char* text)
{
    // The view carries the block's length, since binary state may hold zero bytes at which a
    // search of a C string would stop.
    const std::string_view haystack{static_cast<const char*>(data.getData()), data.getSize()};
    return haystack.find(text) != std::string_view::npos;
}

class HostedVst3Presets : public HostedVst3
{
protected:
    void SetUp() override
    {
        HostedVst3::SetUp();
        files = factoryPresetFiles();
        // Only a build without any folder skips. A folder that is named but empty goes on, and the
        // tests fail on the missing files.
        if (vst3PresetFolder() == juce::File{})
            GTEST_SKIP() << "this build writes no presets; QO_HOST_VST3_PRESETS names a folder of them";
    }

    juce::Array<juce::File> files;
};
} // namespace

// The header names the plug-in's component as the SDK itself writes it for the hosted module, so
// a host loads each file into this plug-in and no other; the chunk list finds the state.
TEST_F(HostedVst3Presets, SeventeenFilesNamingThisPluginsComponent)
{
    ASSERT_EQ(files.size(), 17) << vst3PresetFolder().getFullPathName();
    EXPECT_TRUE(vst3PresetFolder().getChildFile("Default.vstpreset").existsAsFile());
    EXPECT_TRUE(vst3PresetFolder().getChildFile("Master - Streaming -1 dBTP.vstpreset").existsAsFile());

    // What the SDK's code writes for this very instance is the reference for the header of each
    // file.
    const auto written = hostWrittenPreset(*instance);
    ASSERT_GE(written.getSize(), 48u);
    const juce::String classId(static_cast<const char*>(written.getData()) + 8, 32);
    EXPECT_EQ(classId, "ABCDEF019182FAEB516F7A75516F4C6D");
    for (const auto& file : files)
    {
        SCOPED_TRACE(file.getFileName().toStdString());
        const auto data = contentsOf(file);
        ASSERT_GE(data.getSize(), 48u);
        EXPECT_EQ(std::memcmp(data.getData(), "VST3", 4), 0);
        EXPECT_EQ(juce::ByteOrder::littleEndianInt(static_cast<const char*>(data.getData()) + 4), 1u);
        EXPECT_EQ(std::memcmp(static_cast<const char*>(data.getData()) + 8,
                              static_cast<const char*>(written.getData()) + 8, 32),
                  0);
        // The wrapper's own state has the same private section at its end.
        const auto state = chunkOf(data, "Comp"), own = chunkOf(written, "Comp");
        // The comparison starts 31 bytes before the end of each chunk, so both must be at least
        // that long; a chunk that was not found is empty and stops here.
        ASSERT_GE(state.getSize(), 31u);
        ASSERT_GE(own.getSize(), 31u);
        EXPECT_EQ(std::memcmp(static_cast<const char*>(state.getData()) + state.getSize() - 31,
                              static_cast<const char*>(own.getData()) + own.getSize() - 31, 31),
                  0);
    }
}

// Each file loads through the SDK's preset code into a fresh instance: the preset's values, the
// bypass as it was, and a state saved afterwards that names no preset.
TEST_F(HostedVst3Presets, EachFileSetsItsPresetsParametersAndLeavesTheBypass)
{
    ASSERT_FALSE(files.isEmpty());
    // The last text of each row does not come from the file: the test switches the bypass on
    // before loading, and the preset must leave it so.
    const struct
    {
        const char* name;
        juce::StringArray texts; // Gain, Ceiling, Release, True Peak, Bypass
    } known[]{{"Default", {"0.0 dB", "-1.0 dB", "100 ms", "On", "On"}},
              {"Master - Loud", {"8.0 dB", "-0.3 dB", "60 ms", "On", "On"}},
              {"Master - CD Sample Peak", {"3.0 dB", "-0.2 dB", "80 ms", "Off", "On"}},
              {"Creative - Total Crush", {"24.0 dB", "-0.3 dB", "10 ms", "On", "On"}}};

    // Keyed by file name without its extension, which must equal the LV2's program names for the
    // comparison at the end.
    std::map<juce::String, juce::StringArray> loaded;
    for (const auto& file : files)
    {
        SCOPED_TRACE(file.getFileName().toStdString());
        auto fresh = create();
        ASSERT_NE(fresh, nullptr);
        // Values away from every preset's, so each one the file sets shows.
        const char* away[]{"-5", "-7", "999", "Off", "On"};
        for (int i = 0; i < 5; ++i)
            fresh->getParameters()[i]->setValueNotifyingHost(
                fresh->getParameters()[i]->getValueForText(away[i]));
        // The call returns true only after the plug-in has told the host of its new values, so the
        // texts can be read right after it.
        ASSERT_TRUE(loadVst3PresetFile(*fresh, contentsOf(file)));
        const auto texts = parameterTexts(*fresh);
        EXPECT_EQ(texts[4], "On");
        loaded[file.getFileNameWithoutExtension()] = texts;
        EXPECT_FALSE(contains(chunkOf(hostWrittenPreset(*fresh), "Comp"), "presetName"));
    }
    // A preset whose file is missing gets an empty list from the map's operator[], which fails the
    // comparison under its name.
    for (const auto& k : known)
        EXPECT_EQ(loaded[k.name], k.texts) << k.name;

#if JUCE_PLUGINHOST_LV2
    // The LV2's presets (its programs, to JUCE's host) come from the same table: the same values.
    HostedPlugin lv2{Format::lv2};
    ASSERT_NE(lv2.getDescription(), nullptr);
    juce::String error;
    auto other = lv2.createInstance(error);
    ASSERT_NE(other, nullptr) << error;
    ASSERT_EQ(other->getNumPrograms(), 17);
    // Brings both hosts' texts to one scale: the VST3's "8.0 dB" and the LV2's plain number both
    // read as 8, and the switch texts become 1 and 0.
    const auto number = [](const juce::String& text) {
        return text == "On" ? 1.0f : text == "Off" ? 0.0f : text.getFloatValue();
    };
    for (int program = 0; program < other->getNumPrograms(); ++program)
    {
        const auto name = other->getProgramName(program);
        SCOPED_TRACE(name.toStdString());
        other->setCurrentProgram(program);
        // Checked before the look-up below, which would otherwise add an empty entry for an
        // unknown name.
        ASSERT_EQ(loaded.count(name), 1u);
        for (const char* parameter : {"Gain", "Ceiling", "Release", "True Peak"})
        {
            auto* p = findParameter(*other, parameter);
            ASSERT_NE(p, nullptr) << parameter;
            // The position in this list is also the position in the saved texts. Bypass is left
            // out, as the presets do not set it.
            const int index = juce::StringArray{"Gain", "Ceiling", "Release", "True Peak"}.indexOf(parameter);
            // The VST3's texts are rounded to their last digit.
            EXPECT_NEAR(number(p->getCurrentValueAsText()), number(loaded[name][index]), 0.051f) << parameter;
        }
    }
#endif
}
