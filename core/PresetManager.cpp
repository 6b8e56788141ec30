/*
 * Lists, loads, saves, deletes and steps through presets: factory ones held in memory, user ones
 * read from a folder. The folder's listing is not cached, so a call that needs it reads the files
 * again. Loading resets parameters to their defaults, applies the preset's values and ends in
 * makeCurrent, which records the name and a snapshot and notifies listeners; saving and adopting a
 * name end there too. The bypass parameter stays out of saved files, user preset loads, resets and
 * snapshots.
 */
#include "core/PresetManager.h"

#include "core/SmallFile.h"

#include "core/ApplicationData.h"
#include "core/NumberText.h"
#include "core/PresetFile.h"
#include "core/SafeFile.h"
#include "core/ParameterIds.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>

namespace qo::core
{

namespace
{

const juce::String bypassId{ids::bypass};

// Turns a "value" attribute into a float, or nothing if it is no usable number. The character
// filter keeps out words such as "nan" and "inf" before the number reader sees them.
std::optional<float> parseValue(const juce::String& attribute)
{
    const auto text = attribute.trim();
    if (text.isEmpty() || !text.containsOnly("0123456789+-.eE"))
        return std::nullopt;
    const double value = numberFromText(text);
    // The range is checked while the value is still a double, because casting one that a float
    // cannot hold is undefined: 1e39 is finite here but above the float maximum of about 3.4e38,
    // so it is refused.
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
    for (const auto& entry : getUserPresets())
        names.add(entry.name);
    return names;
}

std::vector<UserPresetEntry> PresetManager::getUserPresets() const
{
    return listUserPresets().presets;
}

// The factory names go in as already taken, so a user file of the same name is listed under its
// whole file name. The root tag is the state's own type, which is also what savePreset writes.
PresetFolderListing PresetManager::listUserPresets() const
{
    return listPresetFolder(getPresetFolder(), getFactoryPresetNames(), apvts.state.getType().toString());
}

// Tells whether savePreset may write under this name. Factory names are compared ignoring case
// here, while isFactoryPreset wants an exact match.
PresetManager::NameProblem PresetManager::checkNewName(const juce::String& name) const
{
    for (const auto& preset : factoryPresets)
        if (preset.name.equalsIgnoreCase(name))
            return NameProblem::factoryName;
    if (!isUsablePresetName(name) || !isUsablePresetName(juce::File::createLegalFileName(name)))
        return NameProblem::unusable;
    if (isTooLongForFileName(name))
        return NameProblem::tooLong;

    // Neither a file that holds another preset, nor a name another file is listed under.
    const auto file = getUserPresetFile(name);
    // Both equal means overwriting the same preset, both different means an unrelated one; only a
    // mix is a conflict. If Bass.qopreset is listed as "Bass:", saving "Bass" hits the same file
    // under another name and is refused.
    for (const auto& entry : getUserPresets())
        if ((entry.file == file) != (entry.name == name))
            return NameProblem::takenByAnother;
    return NameProblem::none;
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

// Returns an empty File when the name has no usable file name, so callers must test for that
// before touching the disk.
juce::File PresetManager::getUserPresetFile(const juce::String& name) const
{
    const auto base = presetFileBaseName(name);
    if (base.isEmpty())
        return {};

    const auto folder = getPresetFolder();
    const auto file = folder.getChildFile(base + presetExtension);
    // The result must lie directly in the preset folder; a name that resolved elsewhere would let
    // saving or deleting reach other files.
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

        // Parameters the preset does not mention end at their defaults instead of keeping the
        // previous preset's values. IDs the plug-in does not have are passed over.
        resetToDefaults();
        for (const auto& [id, value] : preset.values)
            if (auto* parameter = apvts.getParameter(id))
                applyValue(*parameter, value);
        makeCurrent(name);
        return true;
    }

    // By the list's own names, so that whatever it shows loads that file.
    for (const auto& entry : getUserPresets())
        if (entry.name == name)
            return loadUserPreset(entry);
    return false;
}

bool PresetManager::loadUserPreset(const UserPresetEntry& entry)
{
    if (entry.problem.isNotEmpty())
        return false;
    // Read again: the file may have changed since it was listed.
    const auto content = readPresetFile(entry.file, apvts.state.getType().toString());
    if (content.xml == nullptr)
        return false;

    // Everything is read and checked before the first parameter moves.
    std::vector<std::pair<juce::RangedAudioParameter*, float>> values;
    // Entries with an unknown ID or an unreadable value are dropped without failing the load, and
    // their parameters stay at the defaults. If an ID occurs twice, both are kept and the later
    // one is applied last.
    for (const auto* element : content.xml->getChildIterator())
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
    makeCurrent(entry.name);
    return true;
}

bool PresetManager::savePreset(const juce::String& name)
{
    if (checkNewName(name) != NameProblem::none)
        return false;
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
    // Counting down keeps the remaining indices valid when a child is removed.
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild(i).getProperty("id").toString() == bypassId)
            tree.removeChild(i, nullptr);
    const auto xml = tree.createXml();
    if (xml == nullptr)
        return false;
    // The list, the header and stepping then all know the preset by the name it was given.
    if (presetFileBaseName(name) != name)
        xml->setAttribute(presetNameAttribute, name);

    juce::MemoryOutputStream text;
    xml->writeTo(text);
    if (!replaceFileSafely(file, juce::MemoryBlock(text.getData(), text.getDataSize())))
        return false;

    // Reached only after the file is written, so a failed save leaves the current name and
    // snapshot as they were.
    makeCurrent(name);
    return true;
}

bool PresetManager::deletePreset(const juce::String& name)
{
    if (isFactoryPreset(name))
        return false;

    const auto presets = getUserPresets();
    const auto entry =
        std::find_if(presets.begin(), presets.end(), [&](const auto& e) { return e.name == name; });
    // A name that is neither listed nor present on disk counts as deleted: the call goes on to
    // notify listeners and returns true.
    if (entry == presets.end())
    {
        // Something that is no listed preset (a FIFO, a folder) may sit where the name points.
        if (const auto file = getUserPresetFile(name); file == juce::File{} || file.exists())
            return false;
    }
    // A write-protected preset stays, as it would on Windows.
    else if (!isRegularFile(entry->file) || isReadOnly(entry->file) || !entry->file.deleteFile())
        return false;

    if (currentName == name)
        currentName.clear();
    sendChangeMessage();
    return true;
}

void PresetManager::stepPreset(int delta)
{
    // User entries follow the factory names, so with 3 factory presets index 4 is users[1].
    // Loading that entry directly saves another folder listing per try.
    const auto factory = getFactoryPresetNames();
    const auto users = getUserPresets();
    auto names = factory;
    for (const auto& entry : users)
        names.add(entry.name);
    const int count = names.size();
    if (count == 0)
        return;

    // From no current name "Default" comes first; each preset is tried once, the current one not.
    const int i = names.indexOf(currentName);
    const int first = i < 0 ? 0 : i + delta;
    const int tries = i < 0 ? count : count - 1;
    for (int k = 0; k < tries; ++k)
    {
        // The second modulo wraps negative positions, as % keeps the sign in C++. With 5 presets,
        // index 0 current and delta -1, the positions -1 to -4 become 4, 3, 2, 1. A preset that
        // fails to load is passed over for the next.
        const int index = ((first + k * delta) % count + count) % count;
        if (index < factory.size() ? loadPreset(names[index])
                                   : loadUserPreset(users[static_cast<size_t>(index - factory.size())]))
            return;
    }
}

// Takes the name without moving a parameter: the values as they stand become the snapshot. An
// unknown name changes nothing.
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
        // getDefaultValue() and getValue() are both normalised, so they compare directly; a
        // parameter already there sends the host no gesture.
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
    // Presets hold values in the parameter's own units, but the host is told normalised ones: on a
    // linear range of -24 to 24, 12 becomes 0.75.
    const float target = parameter.convertTo0to1(value);
    if (std::abs(target - parameter.getValue()) > 1.0e-6f)
    {
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost(target);
        parameter.endChangeGesture();
    }
}

// Call this only after the parameters have their final values, since the snapshot records them as
// they are now. Name and snapshot are set before listeners are notified.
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
