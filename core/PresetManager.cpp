#include "core/PresetManager.h"

#include "core/ApplicationData.h"
#include "core/NumberText.h"
#include "core/SafeFile.h"
#include "core/XmlShape.h"
#include "core/ParameterIds.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>

namespace qo::core
{

namespace
{

const juce::String presetExtension{".qopreset"};
const juce::String bypassId{ids::bypass};

// Presets are two levels deep; JUCE's parser recurses once per level.
constexpr int maxElementDepth = 16;

std::filesystem::path toPath(const juce::File& file)
{
    const auto* utf8 = reinterpret_cast<const char8_t*>(file.getFullPathName().toRawUTF8());
    return std::filesystem::path(std::u8string(utf8));
}

// Write permission is judged from the file's own flags as well: the access check alone
// ignores them for privileged users.
bool isReadOnly(const juce::File& file)
{
    if (!file.hasWriteAccess())
        return true;
    std::error_code error;
    const auto perms = std::filesystem::status(toPath(file), error).permissions();
    if (error)
        return true;
    using std::filesystem::perms;
    return (perms & (perms::owner_write | perms::group_write | perms::others_write)) == perms::none;
}

bool isRegularFile(const juce::File& file)
{
    std::error_code error;
    return std::filesystem::is_regular_file(toPath(file), error);
}

// Reads at most maxBytes; anything longer (or unreadable) gives nothing.
std::optional<juce::String> readCapped(const juce::File& file, juce::int64 maxBytes)
{
    // A FIFO or device under a preset name would block or never end.
    if (!isRegularFile(file) || file.getSize() > maxBytes)
        return std::nullopt;

    juce::FileInputStream in(file);
    if (in.failedToOpen())
        return std::nullopt;

    juce::MemoryBlock data;
    const auto read = in.readIntoMemoryBlock(data, maxBytes + 1);
    if (static_cast<juce::int64>(read) > maxBytes || in.getStatus().failed())
        return std::nullopt;
    return juce::String::createStringFromData(data.getData(), static_cast<int>(data.getSize()));
}

std::optional<float> parseValue(const juce::String& attribute)
{
    const auto text = attribute.trim();
    if (text.isEmpty() || !text.containsOnly("0123456789+-.eE"))
        return std::nullopt;
    const double value = numberFromText(text);
    if (!std::isfinite(value) || std::abs(value) > static_cast<double>(std::numeric_limits<float>::max()))
        return std::nullopt;
    return static_cast<float>(value);
}

} // namespace

PresetManager::PresetManager(juce::AudioProcessorValueTreeState& state, juce::String plugin,
                             std::vector<FactoryPreset> factory, juce::String companyName)
    : apvts(state), pluginName(std::move(plugin)), company(std::move(companyName)),
      factoryPresets(std::move(factory))
{
    takeSnapshot();
}

juce::StringArray PresetManager::getFactoryPresetNames() const
{
    juce::StringArray names;
    for (const auto& preset : factoryPresets)
        names.add(preset.name);
    return names;
}

juce::StringArray PresetManager::getUserPresetNames() const
{
    juce::StringArray names;
    const auto folder = getPresetFolder();
    if (!folder.isDirectory())
        return names;

    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*" + presetExtension))
    {
        const auto name = file.getFileNameWithoutExtension();
        if (name.isNotEmpty())
            names.add(name);
    }
    names.sortNatural();
    return names;
}

juce::StringArray PresetManager::getAllPresetNames() const
{
    auto names = getFactoryPresetNames();
    names.addArray(getUserPresetNames());
    return names;
}

bool PresetManager::isFactoryPreset(const juce::String& name) const
{
    for (const auto& preset : factoryPresets)
        if (preset.name == name)
            return true;
    return false;
}

juce::File PresetManager::getPresetFolder() const
{
    return applicationDataFolder().getChildFile(company).getChildFile(pluginName).getChildFile("Presets");
}

juce::File PresetManager::getUserPresetFile(const juce::String& name) const
{
    // The legal name has no path separators left; "." and ".." would still name folders.
    const auto legal = juce::File::createLegalFileName(name);
    if (legal.trim().isEmpty() || legal.trim().containsOnly("."))
        return {};

    const auto folder = getPresetFolder();
    const auto file = folder.getChildFile(legal + presetExtension);
    if (file.getParentDirectory() != folder)
        return {};
    return file;
}

bool PresetManager::loadPreset(const juce::String& name)
{
    for (const auto& preset : factoryPresets)
    {
        if (preset.name != name)
            continue;

        resetToDefaults();
        for (const auto& [id, value] : preset.values)
            if (auto* parameter = apvts.getParameter(id))
                applyValue(*parameter, value);
        makeCurrent(name);
        return true;
    }

    const auto file = getUserPresetFile(name);
    if (file == juce::File{} || !file.existsAsFile())
        return false;

    const auto text = readCapped(file, maxPresetFileBytes);
    if (!text.has_value())
        return false;

    if (!isPlainXmlDocument(*text, maxElementDepth))
        return false;

    const auto xml = juce::XmlDocument::parse(*text);
    if (xml == nullptr || xml->isTextElement() || !xml->hasTagName(apvts.state.getType().toString()))
        return false;

    // Everything is read and checked before the first parameter moves.
    std::vector<std::pair<juce::RangedAudioParameter*, float>> values;
    for (const auto* element : xml->getChildIterator())
    {
        if (element->isTextElement())
            continue;
        const auto id = element->getStringAttribute("id");
        if (id.isEmpty() || id == bypassId || !element->hasAttribute("value"))
            continue;
        auto* parameter = apvts.getParameter(id);
        const auto value = parseValue(element->getStringAttribute("value"));
        if (parameter != nullptr && value.has_value())
            values.emplace_back(parameter, *value);
    }

    resetToDefaults();
    for (const auto& [parameter, value] : values)
        applyValue(*parameter, value);
    makeCurrent(name);
    return true;
}

bool PresetManager::savePreset(const juce::String& name)
{
    const auto file = getUserPresetFile(name);
    if (file == juce::File{})
        return false;

    const auto folder = file.getParentDirectory();
    if (!folder.createDirectory().wasOk() || !folder.isDirectory())
        return false;

    // An existing file is replaced only when the user could overwrite it.
    if (file.exists() && (!isRegularFile(file) || isReadOnly(file)))
        return false;

    auto tree = apvts.copyState();
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild(i).getProperty("id").toString() == bypassId)
            tree.removeChild(i, nullptr);
    const auto xml = tree.createXml();
    if (xml == nullptr)
        return false;

    juce::MemoryOutputStream text;
    xml->writeTo(text);
    if (!replaceFileSafely(file, juce::MemoryBlock(text.getData(), text.getDataSize())))
        return false;

    makeCurrent(name);
    return true;
}

bool PresetManager::deletePreset(const juce::String& name)
{
    if (isFactoryPreset(name))
        return false;

    const auto file = getUserPresetFile(name);
    if (file == juce::File{})
        return false;

    // A write-protected preset stays, as it would on Windows.
    if (file.exists() && (!isRegularFile(file) || isReadOnly(file) || !file.deleteFile()))
        return false;

    if (currentName == name)
        currentName.clear();
    sendChangeMessage();
    return true;
}

void PresetManager::stepPreset(int delta)
{
    const auto names = getAllPresetNames();
    const int count = names.size();
    if (count == 0)
        return;

    const int i = names.indexOf(currentName);
    const int index = i < 0 ? 0 : ((count + i + delta) % count + count) % count;
    loadPreset(names[index]);
}

bool PresetManager::adoptPresetName(const juce::String& name)
{
    if (!getAllPresetNames().contains(name))
        return false;
    makeCurrent(name);
    return true;
}

void PresetManager::resetToDefaults()
{
    for (auto* p : apvts.processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(p);
        if (parameter == nullptr || parameter->getParameterID() == bypassId)
            continue;
        const float target = parameter->getDefaultValue();
        if (std::abs(target - parameter->getValue()) > 1.0e-6f)
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost(target);
            parameter->endChangeGesture();
        }
    }
}

void PresetManager::applyValue(juce::RangedAudioParameter& parameter, float value)
{
    const float target = parameter.convertTo0to1(value);
    if (std::abs(target - parameter.getValue()) > 1.0e-6f)
    {
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost(target);
        parameter.endChangeGesture();
    }
}

void PresetManager::makeCurrent(const juce::String& name)
{
    currentName = name;
    takeSnapshot();
    sendChangeMessage();
}

void PresetManager::takeSnapshot()
{
    // Presets neither save nor load "bypass": switching it is no edit of the preset.
    snapshot.clear();
    for (auto* p : apvts.processor.getParameters())
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(p);
            parameter != nullptr && parameter->getParameterID() != bypassId)
            snapshot[parameter->getParameterID()] = parameter->getValue();
}

} // namespace qo::core
