#pragma once

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <juce_core/juce_core.h>

#include <array>
#include <string>
#include <vector>

// A VST3 module driven through its own interfaces only, as a host's audio engine drives it: no
// JUCE hosting code between the test and the module's process().
namespace vst3
{
using namespace Steinberg;

// Interfaces the test implements itself are plain objects on the stack: no reference counting.
template <typename Interface> struct Unmanaged : public Interface
{
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// Fixed capacity, so that filling and reading them never allocates.
struct ParamQueue final : Unmanaged<Vst::IParamValueQueue>
{
    Vst::ParamID id = 0;
    std::array<std::pair<int32, Vst::ParamValue>, 8> points{};
    int32 count = 0;

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return count; }
    tresult PLUGIN_API getPoint(int32 index, int32& offset, Vst::ParamValue& value) override;
    tresult PLUGIN_API addPoint(int32 offset, Vst::ParamValue value, int32& index) override;
};

struct ParamChanges final : Unmanaged<Vst::IParameterChanges>
{
    std::array<ParamQueue, 16> queues{};
    int32 count = 0;

    int32 PLUGIN_API getParameterCount() override { return count; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 index) override;
    Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID& id, int32& index) override;
    void clear() { count = 0; }
};

// A growing stream for getState.
struct MemoryStream final : Unmanaged<IBStream>
{
    juce::MemoryBlock data;
    int64 position = 0;

    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override;
    tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
    tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override;
    tresult PLUGIN_API tell(int64* pos) override;
};

// The host's own object, which a plug-in asks for the host's name.
struct HostApplication final : Unmanaged<Vst::IHostApplication>
{
    explicit HostApplication(const char* hostName) : name(hostName) {}

    tresult PLUGIN_API queryInterface(const TUID wanted, void** obj) override;
    tresult PLUGIN_API getName(Vst::String128 result) override;
    tresult PLUGIN_API createInstance(TUID, TUID, void** obj) override;

    juce::String name;
};

struct Parameter
{
    Vst::ParamID id;
    bool isBypass;
};

// One instance: component, processor and edit controller, connected as a host connects them,
// with one input and one output bus of `channels`, prepared and processing; given the host's
// object when there is one, and the host's component handler, if any, before the prepare.
class Instance
{
public:
    Instance(IPluginFactory& factory, int channels, double sampleRate, int maxBlock,
             FUnknown* hostContext = nullptr, Vst::IComponentHandler* handler = nullptr);
    ~Instance();

    bool ok() const { return processor != nullptr && controller != nullptr && error.empty(); }
    const std::string& whatFailed() const { return error; }

    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IEditController* controller = nullptr;
    std::vector<Parameter> parameters;

private:
    void fail(const std::string& what) { error += what + "; "; }

    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    std::string error;
};

// The module's shared library, entered and left as VST3 hosts on Linux do.
class Module
{
public:
    explicit Module(const char* path);
    ~Module();

    IPluginFactory* factory() const { return pluginFactory; }
    const std::string& whatFailed() const { return error; }

private:
    void* handle = nullptr;
    IPluginFactory* pluginFactory = nullptr;
    std::string error;
};
} // namespace vst3
