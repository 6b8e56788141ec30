/*
 * Scans a built VST3 or LV2 bundle through JUCE's hosting classes, makes instances of it and
 * drives them as a host would, with audio blocks, parameter look-up, latency polling and preset
 * exchange. The HostedPlugin constructor only fills the list of descriptions; createInstance works
 * from the first one, so a failed scan surfaces there as an error text. The functions that wait
 * for the plug-in run the JUCE message loop themselves in short turns, and so belong on the
 * message thread. On Linux a static object prepares Xlib before main.
 */
#include "HostedPlugin.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#if JUCE_LINUX
#include <dlfcn.h>
#endif

namespace qo::tests::host
{

namespace
{

#if JUCE_LINUX
// A test program is no JUCEApplication, so nothing prepares Xlib for the plug-in's own message
// thread work and its windows: threads must be enabled before the first display opens, and an X
// error (a window the host already closed) must not end the process. Both are set up before main.
struct XlibForHostedEditors
{
    XlibForHostedEditors()
    {
        // The handle is kept open on purpose: the settings made below live in the loaded library.
        // Where it cannot be loaded, nothing is set up and the program goes on.
        void* x11 = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);
        if (x11 == nullptr)
            return;
        using InitThreads = int (*)();
        using ErrorHandler = int (*)(void*, void*);
        using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
        if (auto init = reinterpret_cast<InitThreads>(::dlsym(x11, "XInitThreads")))
            init();
        // Xlib ignores what the handler returns. What counts is that it returns at all, as the
        // default handler ends the process.
        if (auto set = reinterpret_cast<SetErrorHandler>(::dlsym(x11, "XSetErrorHandler")))
            set([](void*, void*) { return 0; });
    }
};

// Nothing reads this object; its constructor does the work during static initialisation.
const XlibForHostedEditors xlibForHostedEditors;
#endif

#if defined(__SANITIZE_ADDRESS__)
// GCC defines a macro for the sanitizer, Clang answers through __has_feature. That test is nested
// because a preprocessor without __has_feature could not parse the call. With neither, the name
// stays undefined and counts as 0 in the #if below.
#define QO_LEAKS_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QO_LEAKS_CHECKED 1
#endif
#endif

// Under AddressSanitizer a bundle's modules stay mapped until the process ends. LeakSanitizer
// looks at the very end, and in a module already unloaded it can neither read the statics that
// still hold memory nor name the frames that allocated it: it would report that memory as leaked.
void keepModulesLoaded([[maybe_unused]] const juce::File& bundle)
{
#if QO_LEAKS_CHECKED && JUCE_LINUX
    // The search is recursive because a VST3 bundle keeps its module in a subfolder. RTLD_NODELETE
    // keeps the module mapped even after the host has closed its own handle.
    for (const auto& module : bundle.findChildFiles(juce::File::findFiles, true, "*.so"))
        ::dlopen(module.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
#endif
}

} // namespace

juce::String formatName(Format format)
{
    return format == Format::vst3 ? "VST3" : "LV2";
}

juce::String vst3Bundle()
{
    // An unset variable and an empty one count the same: both fall back to the path compiled in.
    const auto chosen = juce::SystemStats::getEnvironmentVariable("QO_HOST_VST3_BUNDLE", {});
    return chosen.isNotEmpty() ? chosen : juce::String{QO_HOST_VST3_BUNDLE};
}

juce::File vst3PresetFolder()
{
    const auto chosen = juce::SystemStats::getEnvironmentVariable("QO_HOST_VST3_PRESETS", {});
    if (chosen.isNotEmpty())
        return juce::File{chosen};
#ifdef QO_HOST_VST3_PRESETS
    return juce::File{QO_HOST_VST3_PRESETS};
#else
    // The default File is the mark for "no folder"; HostedVst3Presets compares against it to skip
    // its tests.
    return {};
#endif
}

HostedPlugin::HostedPlugin(Format format, [[maybe_unused]] const juce::String& lv2Uri)
{
    if (format == Format::vst3)
    {
        keepModulesLoaded(juce::File{vst3Bundle()});
        pluginFormat = std::make_unique<juce::VST3PluginFormat>();
        // A bundle that yields nothing leaves the list empty, and getDescription() then returns
        // null.
        pluginFormat->findAllTypesForFile(descriptions, vst3Bundle());
        return;
    }

#if JUCE_PLUGINHOST_LV2
    // LV2 plug-ins are known by URI once the folder holding their bundle has been scanned.
    pluginFormat = std::make_unique<juce::LV2PluginFormat>();
    const juce::File bundle{QO_HOST_LV2_BUNDLE};
    keepModulesLoaded(bundle);
    // The two flags turn off the recursive search and plug-ins that need asynchronous
    // instantiation.
    pluginFormat->searchPathsForPlugins(juce::FileSearchPath{bundle.getParentDirectory().getFullPathName()},
                                        false, false);
    pluginFormat->findAllTypesForFile(descriptions,
                                      lv2Uri.isEmpty() ? juce::String(QO_HOST_LV2_URI) : lv2Uri);
#endif
}

std::vector<Format> hostedFormats()
{
#if JUCE_PLUGINHOST_LV2
    // The panel tests are instantiated from this list, so a build without LV2 hosting has no LV2
    // cases instead of failing ones.
    return {Format::vst3, Format::lv2};
#else
    return {Format::vst3};
#endif
}

std::unique_ptr<juce::AudioPluginInstance> HostedPlugin::createInstance(juce::String& error) const
{
    if (getDescription() == nullptr)
    {
        error = "plug-in not found";
        return {};
    }
    return pluginFormat->createInstanceFromDescription(*getDescription(), 48000.0, 512, error);
}

int reportedLatency(juce::AudioPluginInstance& instance, int expected)
{
    // At most 400 turns of 5 ms, which makes the two seconds; none if the value is already there.
    // After a timeout the caller gets the last value, so its assertion prints the real number.
    for (int turn = 0; turn < 400 && instance.getLatencySamples() != expected; ++turn)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    return instance.getLatencySamples();
}

juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& instance, const juce::String& name)
{
    const auto& parameters = instance.getParameters();
    const auto isOwn = [&](const auto* parameter) { return parameter->getName(64) == name; };
    // The count settles which parameter is meant. A name found once is returned even if it is the
    // host's bypass, as with the VST3's "Bypass"; where two share the name, the host's bypass is
    // passed over.
    const auto count = std::count_if(parameters.begin(), parameters.end(), isOwn);
    for (auto* parameter : parameters)
        if (isOwn(parameter) && (count == 1 || parameter != instance.getBypassParameter()))
            return parameter;
    return nullptr;
}

void processInPlace(juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    instance.processBlock(buffer, midi);
}

void processSilence(juce::AudioPluginInstance& instance, int numChannels, int numSamples)
{
    juce::AudioBuffer<float> silence{numChannels, numSamples};
    // A new AudioBuffer holds undefined samples until it is cleared.
    silence.clear();
    processInPlace(instance, silence);
}

juce::AudioBuffer<float> processInBlocks(juce::AudioPluginInstance& instance,
                                         const juce::AudioBuffer<float>& input, int blockSize)
{
    const int channels = input.getNumChannels();
    juce::AudioBuffer<float> output{channels, input.getNumSamples()};
    juce::AudioBuffer<float> block{channels, blockSize};
    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        // The last block may be short: 1000 samples in blocks of 512 go through as 512 and 488. No
        // silence is fed afterwards, so with a latency of 72 the last 72 input samples do not
        // appear in the output.
        const int length = std::min(blockSize, input.getNumSamples() - start);
        // The final true keeps the memory already allocated when the last block shrinks.
        block.setSize(channels, length, false, false, true);
        for (int ch = 0; ch < channels; ++ch)
            block.copyFrom(ch, 0, input, ch, start, length);
        processInPlace(instance, block);
        for (int ch = 0; ch < channels; ++ch)
            output.copyFrom(ch, start, block, ch, 0, length);
    }
    return output;
}

juce::AudioBuffer<float> sines(int numChannels, int numSamples, float amplitude)
{
    juce::AudioBuffer<float> buffer{numChannels, numSamples};
    // Each channel has its own frequency, 0.05 radians per sample on the first and 0.10 on the
    // second, so swapped or merged channels do not compare equal.
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample(ch, i, amplitude * std::sin(0.05f * static_cast<float>((ch + 1) * i)));
    return buffer;
}

juce::StringArray parameterTexts(juce::AudioPluginInstance& instance)
{
    juce::StringArray texts;
    for (auto* parameter : instance.getParameters())
        texts.add(parameter->getCurrentValueAsText());
    return texts;
}

namespace
{
// One visitor for both directions: with a file it loads, with null it writes. An instance that is
// no VST3 never calls visitVST3Client, which leaves loaded false and written empty.
struct Vst3Preset : juce::ExtensionsVisitor
{
    explicit Vst3Preset(const juce::MemoryBlock* toLoad) : file(toLoad) {}

    void visitVST3Client(const VST3Client& client) override
    {
        if (file != nullptr)
            loaded = client.setPreset(*file);
        else
            written = client.getPreset();
    }

    // Not owned; the block must outlive the getExtensions call.
    const juce::MemoryBlock* file;
    bool loaded = false;
    juce::MemoryBlock written;
};
} // namespace

bool loadVst3PresetFile(juce::AudioPluginInstance& instance, const juce::MemoryBlock& file)
{
    // The host's parameters follow when the plug-in tells it of its new values (within the call, or
    // through the message loop after it).
    struct Told : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override { told = true; }
        // Atomic, as a listener may be called on another thread than the one waiting.
        std::atomic<bool> told{false};
    } listener;
    // Added before the load, since the notice may come from within setPreset and would otherwise
    // be missed.
    instance.addListener(&listener);
    Vst3Preset visitor{&file};
    instance.getExtensions(visitor);
    // A refused file skips the wait. An accepted one gets up to 200 turns of 10 ms, two seconds in
    // all.
    for (int waited = 0; visitor.loaded && !listener.told && waited < 2000; waited += 10)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    // The listener is a local object and must be gone from the instance before this function
    // returns.
    instance.removeListener(&listener);
    return visitor.loaded && listener.told;
}

juce::MemoryBlock hostWrittenPreset(juce::AudioPluginInstance& instance)
{
    Vst3Preset visitor{nullptr};
    instance.getExtensions(visitor);
    return visitor.written;
}

} // namespace qo::tests::host
