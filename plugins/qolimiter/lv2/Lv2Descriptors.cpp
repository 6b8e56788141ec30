// The bundle's entry points: the stereo and the mono plug-in, their state, and the editor's UI.
// JUCE's plug-in message thread below talks to its X window system, declared with the X headers.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "plugins/qolimiter/lv2/Lv2Plugin.h"
#include "plugins/qolimiter/lv2/Lv2Ui.h"

#include <juce_gui_basics/juce_gui_basics.h>
// JUCE's own plug-in message thread, which the host's UI thread replaces while an editor is open.
#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/log/log.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

using namespace qo::plugins::qolimiter::lv2;

namespace
{

const void* featureData(const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* f = features; f != nullptr && *f != nullptr; ++f)
        if (std::strcmp((*f)->URI, uri) == 0)
            return (*f)->data;
    return nullptr;
}

// Hosts that give no maximum block length (ffmpeg's filter, lv2apply) still get a working
// instance: blocks longer than the prepared size are cut into chunks of it.
constexpr int defaultMaxBlockLength = 4096;
// Beyond this a host's figure only costs memory: longer blocks are chunked all the same.
constexpr std::int64_t largestMaxBlockLength = 1 << 16;

// The host's maximum block length, as an Int or a Long of 4 or 8 bytes (some hosts send an 8-byte
// value typed Int); 0 when it gives none that makes sense.
int maxBlockLength(const LV2_URID_Map& map, const LV2_Options_Option* options)
{
    const auto key = map.map(map.handle, LV2_BUF_SIZE__maxBlockLength);
    const auto intType = map.map(map.handle, LV2_ATOM__Int);
    const auto longType = map.map(map.handle, LV2_ATOM__Long);
    for (auto* o = options; o != nullptr && o->key != 0; ++o)
    {
        if (o->key != key || o->value == nullptr || (o->type != intType && o->type != longType))
            continue;
        std::int64_t value = 0;
        if (o->size == sizeof(std::int32_t))
            value = *static_cast<const std::int32_t*>(o->value);
        else if (o->size == sizeof(std::int64_t))
            value = *static_cast<const std::int64_t*>(o->value);
        else
            continue;
        return value > 0 ? static_cast<int>(std::min(value, largestMaxBlockLength)) : 0;
    }
    return 0;
}

// Through the host's log when it has one, else on stderr.
void say(const LV2_Feature* const* features, const LV2_URID_Map* map, const char* type, const char* text)
{
    const auto* log = static_cast<const LV2_Log_Log*>(featureData(features, LV2_LOG__log));
    if (log != nullptr && log->printf != nullptr && map != nullptr)
        log->printf(log->handle, map->map(map->handle, type), "QoLimiter: %s\n", text);
    else
        std::fprintf(stderr, "QoLimiter: %s\n", text);
}

void refuse(const LV2_Feature* const* features, const LV2_URID_Map* map, const char* reason)
{
    say(features, map, LV2_LOG__Error, reason);
}

void warn(const LV2_Feature* const* features, const LV2_URID_Map* map, const char* text)
{
    say(features, map, LV2_LOG__Warning, text);
}

// JUCE stays set up, with a message thread of its own, while any instance lives. Hosts create and
// destroy instances on several threads at once, and JUCE's own initialiser counts its users
// without a lock, so the count is kept here, under one.
class JuceForInstance
{
public:
    JuceForInstance()
    {
        const std::scoped_lock lock(mutex);
        // With two instances the count goes 0, 1, 2 and only the first step builds `shared`; on
        // the way back only the step from 1 to 0 destroys it.
        if (users++ == 0)
            shared = std::make_unique<Shared>();
    }

    ~JuceForInstance()
    {
        const std::scoped_lock lock(mutex);
        // Teardown runs under the lock, so an instance being created on another thread waits until
        // JUCE is down and then sets it up afresh.
        if (--users == 0)
            shared.reset();
    }

private:
    // Member order matters: JUCE is initialised before its message thread is acquired, and the
    // thread is let go before JUCE shuts down.
    struct Shared
    {
        juce::ScopedJuceInitialiser_GUI juce;
        juce::SharedResourcePointer<juce::MessageThread> messageThread;
    };

    static inline std::mutex mutex;
    static inline int users = 0;
    static inline std::unique_ptr<Shared> shared;
};

struct Instance
{
    Instance(int numChannels, double sampleRate, int maxBlock, const LV2_URID_Map* map)
        : plugin(createLv2Processor(), numChannels, sampleRate, maxBlock),
          stateKey(mapKey(map, stateBlockKey)), presetNameUrid(mapKey(map, presetNameKey)),
          chunkType(mapUri(map, LV2_ATOM__Chunk)), stringType(mapUri(map, LV2_ATOM__String))
    {
    }

    // Without a map (hosts that ignore required features) the instance plays, but has no state.
    bool hasState() const { return stateKey != 0; }

    static LV2_URID mapUri(const LV2_URID_Map* map, const char* uri)
    {
        return map == nullptr ? 0 : map->map(map->handle, uri);
    }

    static LV2_URID mapKey(const LV2_URID_Map* map, const char* key)
    {
        return mapUri(map, (std::string(QO_LV2_URI) + key).c_str());
    }

    // Declared before `plugin`, so JUCE is up before the processor is created and stays up until
    // it has been destroyed.
    JuceForInstance juce;
    Lv2Plugin plugin;
    const LV2_URID stateKey, presetNameUrid;
    const LV2_URID chunkType, stringType;
};

Instance& instanceOf(LV2_Handle handle)
{
    return *static_cast<Instance*>(handle);
}

template <int numChannels>
LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char*,
                       const LV2_Feature* const* features)
{
    const auto* map = static_cast<const LV2_URID_Map*>(featureData(features, LV2_URID__map));
    if (map == nullptr)
        warn(features, map, "the host offers no urid:map, so this instance's state cannot be saved");
    if (!(sampleRate > 0.0 && std::isfinite(sampleRate)))
    {
        refuse(features, map, "the host gives no usable sample rate");
        return nullptr;
    }
    const auto* options = static_cast<const LV2_Options_Option*>(featureData(features, LV2_OPTIONS__options));
    int maxBlock = map == nullptr ? 0 : maxBlockLength(*map, options);
    if (maxBlock <= 0)
        maxBlock = defaultMaxBlockLength;
    try
    {
        return new Instance(numChannels, sampleRate, maxBlock, map);
    }
    catch (const std::exception& e)
    {
        refuse(features, map, e.what());
        return nullptr;
    }
}

LV2_State_Status saveState(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state,
                           std::uint32_t, const LV2_Feature* const*)
{
    auto& instance = instanceOf(handle);
    if (!instance.hasState())
        return LV2_STATE_ERR_NO_FEATURE;
    const auto block = instance.plugin.saveState();
    if (block.isEmpty())
        return LV2_STATE_ERR_UNKNOWN;
    constexpr auto flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    if (const auto status =
            store(state, instance.stateKey, block.getData(), block.getSize(), instance.chunkType, flags);
        status != LV2_STATE_SUCCESS)
        return status;
    const auto name = instance.plugin.getPresetName().toStdString();
    if (name.empty())
        return LV2_STATE_SUCCESS;
    return store(state, instance.presetNameUrid, name.c_str(), name.size() + 1, instance.stringType, flags);
}

LV2_State_Status restoreState(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                              std::uint32_t, const LV2_Feature* const*)
{
    auto& instance = instanceOf(handle);
    if (!instance.hasState())
        return LV2_STATE_ERR_NO_FEATURE;
    std::size_t size = 0;
    std::uint32_t type = 0, flags = 0;
    // A state without the block (a preset, say) holds port values, and perhaps the preset's name.
    if (const void* data = retrieve(state, instance.stateKey, &size, &type, &flags);
        data != nullptr && type == instance.chunkType)
        instance.plugin.restoreState(data, size);
    if (const auto* name =
            static_cast<const char*>(retrieve(state, instance.presetNameUrid, &size, &type, &flags));
        name != nullptr && type == instance.stringType && size > 0 && name[size - 1] == '\0')
        instance.plugin.restorePresetName(juce::String::fromUTF8(name, static_cast<int>(size - 1)));
    return LV2_STATE_SUCCESS;
}

const void* extensionData(const char* uri)
{
    // Static, because the host keeps using the returned pointer after the call.
    static const LV2_State_Interface state{saveState, restoreState};
    return std::strcmp(uri, LV2_STATE__interface) == 0 ? &state : nullptr;
}

// The entries are positional and must follow the field order of `LV2_Descriptor`. The lambdas
// capture nothing, which lets them convert to plain C function pointers.
template <int numChannels> constexpr LV2_Descriptor makeDescriptor(const char* uri)
{
    return {uri,
            instantiate<numChannels>,
            [](LV2_Handle h, std::uint32_t port, void* data)
            { instanceOf(h).plugin.connectPort(port, data); },
            [](LV2_Handle h) { instanceOf(h).plugin.activate(); },
            [](LV2_Handle h, std::uint32_t n) { instanceOf(h).plugin.run(n); },
            [](LV2_Handle h) { instanceOf(h).plugin.deactivate(); },
            [](LV2_Handle h) { delete static_cast<Instance*>(h); },
            extensionData};
}

const LV2_Descriptor stereoDescriptor = makeDescriptor<2>(QO_LV2_URI);
const LV2_Descriptor monoDescriptor = makeDescriptor<1>(QO_LV2_URI "#mono");

// The editor of an instance in this process; the host's UI thread becomes JUCE's message thread
// while it lives, and pumps JUCE's messages at each idle call.
struct UiInstance
{
    UiInstance(Lv2Plugin& plugin, LV2UI_Write_Function write, LV2UI_Controller controller, void* parent,
               const LV2UI_Resize* resize, const LV2UI_Touch* touch)
        : ui(plugin, write, controller, parent, resize, touch)
    {
    }

    // Declared before `ui`, so the event loop exists before the editor is built and outlives it.
    // Editors open at the same time share one loop object.
    juce::SharedResourcePointer<juce::HostDrivenEventLoop> eventLoop;
    Lv2Ui ui;
};

UiInstance& uiOf(LV2UI_Handle handle)
{
    return *static_cast<UiInstance*>(handle);
}

LV2UI_Handle instantiateUi(const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                           LV2UI_Controller controller, LV2UI_Widget* widget,
                           const LV2_Feature* const* features)
{
    // Instance access hands over the plug-in's own `LV2_Handle`, which is the `Instance` made by
    // `instantiate`; the cast must name that same type.
    auto* instance =
        static_cast<Instance*>(const_cast<void*>(featureData(features, LV2_INSTANCE_ACCESS_URI)));
    auto* parent = const_cast<void*>(featureData(features, LV2_UI__parent));
    if (instance == nullptr || parent == nullptr || write == nullptr)
        return nullptr;
    // Resize and touch are optional: either pointer may be null when passed on.
    const auto* resize = static_cast<const LV2UI_Resize*>(featureData(features, LV2_UI__resize));
    const auto* touch = static_cast<const LV2UI_Touch*>(featureData(features, LV2_UI__touch));
    auto* ui = new UiInstance(instance->plugin, write, controller, parent, resize, touch);
    *widget = ui->ui.getWidget();
    return ui;
}

const void* uiExtensionData(const char* uri)
{
    static const LV2UI_Idle_Interface idle{[](LV2UI_Handle h)
                                           {
                                               uiOf(h).eventLoop->processPendingEvents();
                                               // 0 tells the host that the editor is still open;
                                               // any other value would mean it was closed.
                                               return 0;
                                           }};
    // The same interface works both ways: as a feature the host offers it to the editor, here the
    // editor offers it to the host. Its handle stays null because the host passes the UI handle as
    // the first argument.
    static const LV2UI_Resize resize{nullptr, [](LV2UI_Feature_Handle h, int width, int height)
                                     { return uiOf(h).ui.resizeFromHost(width, height); }};
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0)
        return &idle;
    if (std::strcmp(uri, LV2_UI__resize) == 0)
        return &resize;
    return nullptr;
}

const LV2UI_Descriptor uiDescriptor{
    QO_LV2_URI "#ui", instantiateUi, [](LV2UI_Handle h) { delete static_cast<UiInstance*>(h); },
    [](LV2UI_Handle h, std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
    { uiOf(h).ui.portEvent(port, size, format, buffer); },
    uiExtensionData};

} // namespace

// Hosts count up from 0 until they get null: 0 is stereo, 1 is mono, 2 ends the list.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index)
{
    const LV2_Descriptor* descriptors[]{&stereoDescriptor, &monoDescriptor};
    return index < std::size(descriptors) ? descriptors[index] : nullptr;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(std::uint32_t index)
{
    return index == 0 ? &uiDescriptor : nullptr;
}
