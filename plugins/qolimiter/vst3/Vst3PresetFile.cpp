#include "plugins/qolimiter/vst3/Vst3PresetFile.h"

#include "core/ParameterIds.h"
#include "core/SafeFile.h"

namespace qo::plugins::qolimiter::vst3
{

namespace
{

const juce::String extension{".vstpreset"};

juce::uint32 fourCharCode(const juce::String& code)
{
    jassert(code.length() == 4);
    juce::uint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | static_cast<juce::uint8>(code[i]);
    return value;
}

} // namespace

juce::String componentClassId(const juce::String& manufacturerCode, const juce::String& pluginCode)
{
    // The wrapper's component (without VST2 replacement): DECLARE_CLASS_IID (JuceVST3Component,
    // 0xABCDEF01, 0x9182FAEB, manufacturer, plug-in). FUID::toString prints the four words in order,
    // whether the platform keeps the GUID in COM's byte order (Windows) or not.
    juce::String text;
    for (const juce::uint32 word :
         {0xABCDEF01u, 0x9182FAEBu, fourCharCode(manufacturerCode), fourCharCode(pluginCode)})
        text << juce::String::toHexString(static_cast<juce::int64>(word)).paddedLeft('0', 8).toUpperCase();
    return text;
}

juce::MemoryBlock wrapperComponentState(const juce::MemoryBlock& processorState)
{
    // JuceVST3Component::getStateInformation: an int64 zero, the private data, its size as an int64,
    // and the magic text at the very end.
    juce::MemoryOutputStream out;
    out.write(processorState.getData(), processorState.getSize());
    out.writeInt64(0);
    out.writeInt64(0);
    out << "JUCEPrivateData";
    return out.getMemoryBlock();
}

juce::MemoryBlock presetFile(const juce::String& classId, const juce::MemoryBlock& componentState)
{
    jassert(classId.length() == 32);
    // Little-endian throughout: header id, format version 1, class ID, offset of the chunk list.
    constexpr juce::int64 headerSize = 4 + 4 + 32 + 8;
    const auto stateSize = static_cast<juce::int64>(componentState.getSize());
    juce::MemoryOutputStream out;
    out.write("VST3", 4);
    out.writeInt(1);
    out.write(classId.toRawUTF8(), 32);
    out.writeInt64(headerSize + stateSize);
    out.write(componentState.getData(), componentState.getSize());
    out.write("List", 4);
    out.writeInt(1);
    out.write("Comp", 4);
    out.writeInt64(headerSize);
    out.writeInt64(stateSize);
    return out.getMemoryBlock();
}

bool writeFactoryPresets(Processor& processor, const juce::String& classId, const juce::File& folder)
{
    if (!folder.createDirectory().wasOk())
        return false;

    auto& presets = processor.getPresetManager();
    const auto names = presets.getFactoryPresetNames();
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*" + extension))
        if (!names.contains(file.getFileNameWithoutExtension()) && !file.deleteFile())
            return false;

    for (const auto& name : names)
    {
        if (!presets.loadPreset(name))
            return false;
        juce::MemoryBlock block;
        processor.getStateInformation(block);
        auto tree = juce::ValueTree::readFromData(block.getData(), block.getSize());
        tree.setProperty(qo::core::StateManager::presetNameProperty, name, nullptr);
        // Presets leave the bypass as it is; a restore keeps the parameters a block leaves out.
        for (int i = tree.getNumChildren(); --i >= 0;)
            if (tree.getChild(i).getProperty("id").toString() == qo::core::ids::bypass)
                tree.removeChild(i, nullptr);
        juce::MemoryBlock named;
        {
            juce::MemoryOutputStream out(named, false);
            tree.writeToStream(out);
        }
        const auto file = folder.getChildFile(juce::File::createLegalFileName(name) + extension);
        if (!qo::core::replaceFileSafely(file, presetFile(classId, wrapperComponentState(named))))
            return false;
    }
    return true;
}

} // namespace qo::plugins::qolimiter::vst3
