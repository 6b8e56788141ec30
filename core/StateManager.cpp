#include "core/StateManager.h"

namespace qo::core
{

StateManager::StateManager(juce::AudioProcessor& processor, int version,
                           juce::AudioProcessorValueTreeState::ParameterLayout layout)
    : stateVersion(version), apvts(processor, &undoManager, "PARAMS", std::move(layout))
{
}

void StateManager::migrateState(juce::ValueTree&, int) {}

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

void StateManager::setState(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    auto tree = juce::ValueTree::readFromData(data, static_cast<size_t>(sizeInBytes));
    if (!tree.isValid() || tree.getType() != apvts.state.getType())
        return;

    const int version = tree.getProperty("stateVersion", 1);
    if (version < stateVersion)
        migrateState(tree, version);

    editorScale.exchange(static_cast<float>(static_cast<double>(tree.getProperty("editorScale", 1.0))));
    apvts.replaceState(tree);
}

} // namespace qo::core
