/*
 * Loads a VST3 shared library, creates one plug-in instance from its factory and brings it to the
 * processing state, with small host-side objects for parameter changes, state and the host's name.
 * Module supplies the factory; Instance creates the component from it, then the controller whose
 * class the component names. Failures are kept as text, not thrown, so whatFailed() or ok() has to
 * be asked after construction. An Instance must be destroyed before its Module, because the code
 * it calls is unloaded with the library.
 */
#include "Vst3Module.h"

#include <pluginterfaces/vst/vstspeaker.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

namespace vst3
{

tresult ParamQueue::getPoint(int32 index, int32& offset, Vst::ParamValue& value)
{
    if (index < 0 || index >= count)
        return kInvalidArgument;
    offset = points[(size_t)index].first;
    value = points[(size_t)index].second;
    return kResultTrue;
}

// Points stay in the order they are added, with no sorting or merging of equal offsets. A ninth
// point is refused and leaves index untouched.
tresult ParamQueue::addPoint(int32 offset, Vst::ParamValue value, int32& index)
{
    if (count == (int32)points.size())
        return kResultFalse;
    index = count;
    points[(size_t)count++] = {offset, value};
    return kResultTrue;
}

Vst::IParamValueQueue* ParamChanges::getParameterData(int32 index)
{
    return index >= 0 && index < count ? &queues[(size_t)index] : nullptr;
}

// An id that already has a queue gets that queue back with its points kept, so no id takes two
// slots. With all 16 taken, a new id gets nullptr.
Vst::IParamValueQueue* ParamChanges::addParameterData(const Vst::ParamID& id, int32& index)
{
    for (index = 0; index < count; ++index)
        if (queues[(size_t)index].id == id)
            return &queues[(size_t)index];
    if (count == (int32)queues.size())
        return nullptr;
    auto& queue = queues[(size_t)count];
    queue.id = id;
    // ParamChanges::clear() resets only the outer count, so a reused slot still carries its old
    // point count until here.
    queue.count = 0;
    index = count++;
    return &queue;
}

tresult MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    // seek() may leave the position beyond the end, which counts as nothing available. With 10
    // bytes held and the position at 8, a read of 4 delivers 2 and still succeeds; the caller
    // learns of it from numBytesRead.
    const auto available = std::max<int64>(0, (int64)data.getSize() - position);
    const auto n = (int32)std::min<int64>(numBytes, available);
    if (n > 0)
        std::memcpy(buffer, static_cast<const char*>(data.getData()) + position, (size_t)n);
    position += n;
    if (numBytesRead != nullptr)
        *numBytesRead = n;
    return kResultTrue;
}

tresult MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytes < 0)
        return kInvalidArgument;
    // Growth keeps the bytes already held and zeroes the new ones, so a gap left by seeking past
    // the end reads as zeros.
    if ((size_t)(position + numBytes) > data.getSize())
        data.setSize((size_t)(position + numBytes), true);
    std::memcpy(static_cast<char*>(data.getData()) + position, buffer, (size_t)numBytes);
    position += numBytes;
    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;
    return kResultTrue;
}

tresult MemoryStream::seek(int64 pos, int32 mode, int64* result)
{
    // A mode other than current or end counts from the start. With 100 bytes held, kIBSeekEnd and
    // -4 give 96.
    const int64 base = mode == kIBSeekCur ? position : (mode == kIBSeekEnd ? (int64)data.getSize() : 0);
    if (base + pos < 0)
        return kInvalidArgument;
    position = base + pos;
    if (result != nullptr)
        *result = position;
    return kResultTrue;
}

tresult MemoryStream::tell(int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;
    *pos = position;
    return kResultTrue;
}

tresult PLUGIN_API HostApplication::queryInterface(const TUID wanted, void** obj)
{
    if (FUnknownPrivate::iidEqual(wanted, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(wanted, Vst::IHostApplication::iid))
    {
        *obj = this;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API HostApplication::getName(Vst::String128 result)
{
    const auto text = name.toUTF16();
    int i = 0;
    // String128 holds 128 units: at most 127 of the name, then the terminating zero.
    for (; i < 127 && text[i] != 0; ++i)
        result[i] = static_cast<Vst::TChar>(text[i]);
    result[i] = 0;
    return kResultOk;
}

tresult PLUGIN_API HostApplication::createInstance(TUID, TUID, void** obj)
{
    *obj = nullptr;
    return kNotImplemented;
}

Instance::Instance(IPluginFactory& factory, int channels, double sampleRate, int maxBlock,
                   FUnknown* hostContext, Vst::IComponentHandler* handler)
{
    PClassInfo info{};
    for (int32 i = 0; i < factory.countClasses(); ++i)
        if (factory.getClassInfo(i, &info) == kResultOk &&
            std::strcmp(info.category, kVstAudioEffectClass) == 0)
            break;
    if (factory.createInstance(info.cid, Vst::IComponent::iid, reinterpret_cast<void**>(&component)) !=
            kResultOk ||
        component == nullptr)
    {
        fail("no audio effect class");
        return;
    }
    component->queryInterface(Vst::IAudioProcessor::iid, reinterpret_cast<void**>(&processor));
    TUID controllerId{};
    // The order of this chain matters: the component is initialised before it is asked for its
    // controller's class, and each step runs only if those before it succeeded.
    if (processor == nullptr || component->initialize(hostContext) != kResultOk ||
        component->getControllerClassId(controllerId) != kResultOk ||
        factory.createInstance(controllerId, Vst::IEditController::iid,
                               reinterpret_cast<void**>(&controller)) != kResultOk ||
        controller == nullptr || controller->initialize(hostContext) != kResultOk)
    {
        fail("component or controller");
        return;
    }

    // Connection points are optional. Without both of them the two halves stay unconnected, which
    // is no failure.
    component->queryInterface(Vst::IConnectionPoint::iid, reinterpret_cast<void**>(&componentPoint));
    controller->queryInterface(Vst::IConnectionPoint::iid, reinterpret_cast<void**>(&controllerPoint));
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->connect(controllerPoint);
        controllerPoint->connect(componentPoint);
    }
    if (handler != nullptr)
        controller->setComponentHandler(handler);

    Vst::SpeakerArrangement arrangement = channels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
    // A refused arrangement is recorded and the setup goes on, but ok() stays false because the
    // error text is no longer empty.
    if (processor->setBusArrangements(&arrangement, 1, &arrangement, 1) != kResultTrue)
        fail("bus arrangement");
    component->activateBus(Vst::kAudio, Vst::kInput, 0, true);
    component->activateBus(Vst::kAudio, Vst::kOutput, 0, true);
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, maxBlock, sampleRate};
    // VST3 wants the arrangement, rate and block size settled while the component is inactive, so
    // activation comes last.
    if (processor->setupProcessing(setup) != kResultOk || component->setActive(true) != kResultOk)
    {
        fail("setup or activation");
        return;
    }
    processor->setProcessing(true);

    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo parameter{};
        controller->getParameterInfo(i, parameter);
        parameters.push_back({parameter.id, (parameter.flags & Vst::ParameterInfo::kIsBypass) != 0});
    }
}

Instance::~Instance()
{
    // Undoes the constructor in reverse: processing stops before deactivation, and the points part
    // while both still exist.
    if (processor != nullptr)
    {
        processor->setProcessing(false);
        component->setActive(false);
    }
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->disconnect(controllerPoint);
        controllerPoint->disconnect(componentPoint);
    }
    // Each of these came from queryInterface with a reference of its own, apart from the one held
    // on the component or controller.
    for (FUnknown* object : {static_cast<FUnknown*>(componentPoint), static_cast<FUnknown*>(controllerPoint),
                             static_cast<FUnknown*>(processor)})
        if (object != nullptr)
            object->release();
    if (controller != nullptr)
    {
        controller->terminate();
        controller->release();
    }
    if (component != nullptr)
    {
        component->terminate();
        component->release();
    }
}

Module::Module(const char* path)
{
    // RTLD_NOW makes an unresolved symbol fail here, not at a first call later; RTLD_LOCAL keeps
    // the module's symbols from those loaded after it.
    handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        error = dlerror();
        return;
    }
    using Entry = bool (*)(void*);
    using GetFactory = IPluginFactory* (*)();
    auto* entry = reinterpret_cast<Entry>(dlsym(handle, "ModuleEntry"));
    auto* getFactory = reinterpret_cast<GetFactory>(dlsym(handle, "GetPluginFactory"));
    if (entry == nullptr || getFactory == nullptr || !entry(handle))
        error = "no ModuleEntry or GetPluginFactory";
    else
        pluginFactory = getFactory();
}

Module::~Module()
{
    // The factory's code lives in the library, so it is released before ModuleExit and dlclose.
    if (pluginFactory != nullptr)
        pluginFactory->release();
    if (handle != nullptr)
    {
        if (auto* exit = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit")))
            exit();
        dlclose(handle);
    }
}

} // namespace vst3
