#include "core/StateManager.h"

#include "core/NumberText.h"
#include "core/TreeBlockCheck.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qo::core
{

StateManager::StateManager(juce::AudioProcessor& processor, int version,
                           juce::AudioProcessorValueTreeState::ParameterLayout layout)
    : stateVersion(version), apvts(processor, &undoManager, "PARAMS", std::move(layout))
{
}

void StateManager::migrateState(juce::ValueTree&, int)
{
}

// A parameter entry without a finite value would silently reset or corrupt that parameter. The
// value tree state takes any child whose "id" text names a parameter, whatever its type.
bool StateManager::hasUsableValues(const juce::ValueTree& tree) const
{
    for (const auto& child : tree)
    {
        if (apvts.getParameter(child.getProperty("id").toString()) == nullptr)
            continue;
        const auto& v = child.getProperty("value");
        if (v.isVoid() || !std::isfinite(numberFromVar(v)))
            return false;
    }
    return true;
}

// Values written as text are read once, here, so that the checks, a migration and the value tree
// state (which would read them with JUCE's unguarded reader) all get numbers.
void StateManager::valuesAsNumbers(juce::ValueTree& tree)
{
    for (auto child : tree)
        if (const auto& v = child.getProperty("value");
            v.isString() && apvts.getParameter(child.getProperty("id").toString()) != nullptr)
            child.setProperty("value", numberFromVar(v), nullptr);
}

// Parameters the block does not mention keep their current value. A child names a parameter the
// way the value tree state reads it, by the text of its "id": a value comparison would take a
// numeric id near zero for every id that is no number, and leave those parameters without a
// value in every block written afterwards.
void StateManager::keepMissingParameters(juce::ValueTree& tree)
{
    const auto mentions = [&tree](const juce::String& id)
    {
        for (const auto& child : tree)
            if (child.getProperty("id").toString() == id)
                return true;
        return false;
    };
    for (auto* p : apvts.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
        if (ranged == nullptr || apvts.getParameter(ranged->getParameterID()) != ranged ||
            mentions(ranged->getParameterID()))
            continue;
        juce::ValueTree child("PARAM");
        child.setProperty("id", ranged->getParameterID(), nullptr);
        child.setProperty("value", ranged->convertFrom0to1(ranged->getValue()), nullptr);
        tree.appendChild(child, nullptr);
    }
}

juce::RangedAudioParameter& StateManager::getParameter(const juce::String& id)
{
    if (auto* p = apvts.getParameter(id))
        return *p;

    if (placeholder == nullptr)
        placeholder = std::make_unique<juce::AudioParameterFloat>(
            juce::ParameterID{"__missing__", 1}, "Missing", juce::NormalisableRange<float>(0.0f, 1.0f), 0.0f);
    return *placeholder;
}

void StateManager::beginNewTransaction()
{
    undoManager.beginNewTransaction();
}

int StateManager::toggleSlot()
{
    const int a = currentSlot;
    const int b = 1 - a;
    slots[(size_t)a] = apvts.copyState();
    if (slots[(size_t)b].isValid())
        apvts.replaceState(slots[(size_t)b].createCopy()); // also clears the undo history
    currentSlot = b;
    return b;
}

void StateManager::getState(juce::MemoryBlock& destination)
{
    auto copy = apvts.copyState();
    copy.setProperty("stateVersion", stateVersion, nullptr);
    copy.setProperty("editorScale", static_cast<double>(editorScale.load()), nullptr);
    juce::MemoryOutputStream out(destination, false);
    copy.writeToStream(out);
}

juce::String StateManager::setState(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return {};

    auto tree = readTreeBlock(data, static_cast<size_t>(sizeInBytes));
    if (!tree.isValid() || tree.getType() != apvts.state.getType())
        return {};
    valuesAsNumbers(tree);
    if (!hasUsableValues(tree))
        return {};

    // A version beyond int's range is no version this code wrote or will write: the nearest end.
    const double versionNumber = numberFromVar(tree.getProperty("stateVersion", 1));
    const int version =
        std::isnan(versionNumber)
            ? 1
            : static_cast<int>(std::clamp(versionNumber, double(std::numeric_limits<int>::min()),
                                          double(std::numeric_limits<int>::max())));
    if (version < stateVersion)
        migrateState(tree, version);

    // A scale that is no size at all counts as missing.
    const auto scale = static_cast<float>(numberFromVar(tree.getProperty("editorScale", 1.0)));
    editorScale.exchange(std::isfinite(scale) && scale > 0.0f ? scale : 1.0f);
    keepMissingParameters(tree);
    const auto& name = tree.getProperty(presetNameProperty);
    const auto presetName = name.isString() ? name.toString() : juce::String{};
    tree.removeProperty(presetNameProperty, nullptr);
    apvts.replaceState(tree);
    snapDiscreteParameters();
    return presetName;
}

// The value tree state leaves a parameter alone when its value in its own units does not change,
// so a switch a host had set to 0.57 (on) would still read 0.57 after restoring a block that says
// 1; hosts and validators compare what they read with what was saved.
void StateManager::snapDiscreteParameters()
{
    for (auto* p : apvts.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
        if (ranged == nullptr || !ranged->isDiscrete() ||
            apvts.getParameter(ranged->getParameterID()) != ranged)
            continue;
        const float exact = ranged->convertTo0to1(ranged->convertFrom0to1(ranged->getValue()));
        if (ranged->getValue() != exact)
            ranged->setValueNotifyingHost(exact);
    }
}

} // namespace qo::core
