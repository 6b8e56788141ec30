#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <ostream>
#include <vector>

namespace qo::tests::host
{

enum class Format
{
    vst3,
    lv2
};

juce::String formatName(Format format);
// The VST3 bundle (on Windows its module) under test: the build's, or the copy the environment
// variable QO_HOST_VST3_BUNDLE names (an installed or packaged one).
juce::String vst3Bundle();
// The folder of the VST3's factory presets (.vstpreset files): the build's, or the one the
// environment variable QO_HOST_VST3_PRESETS names; empty when there is neither (a cross build).
juce::File vst3PresetFolder();
// The formats this build has: the Windows build makes only the VST3.
std::vector<Format> hostedFormats();

// The built bundle of one format, found and instantiated through JUCE's plug-in hosting the way a
// DAW does it: a description from the format's scan, then instances created from that description.
class HostedPlugin
{
public:
    // An LV2 bundle holds a stereo and a mono plug-in; the stereo one unless a URI is given.
    explicit HostedPlugin(Format format, const juce::String& lv2Uri = {});

    // Null when the format does not find the bundle.
    const juce::PluginDescription* getDescription() const { return descriptions.getFirst(); }
    std::unique_ptr<juce::AudioPluginInstance> createInstance(juce::String& error) const;

private:
    std::unique_ptr<juce::AudioPluginFormat> pluginFormat;
    juce::OwnedArray<juce::PluginDescription> descriptions;
};

// The latency as the host knows it once the expected value has arrived, or after two seconds of
// message loop without it. The VST3 plug-in reports a change asynchronously, through its own
// message queue, so a DAW sees it some turns of its message loop later; LV2 reports it through an
// output port at each block.
int reportedLatency(juce::AudioPluginInstance& instance, int expected);

// The plug-in's own parameter of that name. LV2 hosts add the wrapper's "enabled" port as their
// bypass next to the plug-in's "Bypass"; that one is not the plug-in's own. (Our LV2 has no
// "Bypass" of its own: its "enabled" port is the host's bypass and drives the plug-in's.)
juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& instance, const juce::String& name);

// One host block, processed in place; the host's pending parameter changes go in with it.
void processInPlace(juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer);
void processSilence(juce::AudioPluginInstance& instance, int numChannels, int numSamples);
// Streams a long signal through in host blocks and returns what came out.
juce::AudioBuffer<float> processInBlocks(juce::AudioPluginInstance& instance,
                                         const juce::AudioBuffer<float>& input, int blockSize);
juce::AudioBuffer<float> sines(int numChannels, int numSamples, float amplitude);

// A .vstpreset file's contents as a VST3 host loads and writes them, through the SDK's preset code;
// the load is done once the plug-in has told the host of the new values.
bool loadVst3PresetFile(juce::AudioPluginInstance& instance, const juce::MemoryBlock& file);
juce::MemoryBlock hostWrittenPreset(juce::AudioPluginInstance& instance);

juce::StringArray parameterTexts(juce::AudioPluginInstance& instance);

} // namespace qo::tests::host

namespace juce
{
// Readable failure messages for lists of texts.
inline void PrintTo(const StringArray& texts, std::ostream* os)
{
    *os << "[" << texts.joinIntoString(" | ") << "]";
}
} // namespace juce
