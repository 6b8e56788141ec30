#include "core/StateManager.h"
#include "helpers/BareProcessor.h"
#include "helpers/FamilyProcessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using Processor = qo::test::FamilyProcessor;

namespace
{
float value(Processor& p, const char* id)
{
    return p.getStateManager().getApvts().getRawParameterValue(id)->load();
}

void set(Processor& p, const char* id, float v)
{
    auto& param = p.getStateManager().getParameter(id);
    param.setValueNotifyingHost(param.convertTo0to1(v));
}

// A knob drag as the editor makes it: a new transaction, a move, the tree updated.
void drag(Processor& p, const char* id, float v)
{
    p.getStateManager().beginNewTransaction();
    set(p, id, v);
    p.getStateManager().getApvts().copyState(); // writes the value into the tree, as its timer does
}

juce::MemoryBlock stateOf(Processor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation(block);
    return block;
}

juce::MemoryBlock blockFrom(const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    tree.writeToStream(out);
    return block;
}

using qo::test::BareProcessor;

struct CountingStateManager : qo::core::StateManager
{
    using StateManager::StateManager;
    void migrateState(juce::ValueTree&, int version) override { migratedFrom.push_back(version); }
    std::vector<int> migratedFrom;
};
} // namespace

TEST(StateManager, AbSlotsKeepAndRestoreSettings)
{
    Processor p;
    auto& sm = p.getStateManager();
    EXPECT_EQ(sm.getCurrentSlot(), 0);
    EXPECT_EQ(sm.toggleSlot(), 1); // B starts as a copy of A
    EXPECT_EQ(value(p, "ceiling"), -1.0f);
    set(p, "ceiling", -3.0f);
    drag(p, "inGain", 4.0f);
    EXPECT_EQ(sm.toggleSlot(), 0);
    EXPECT_EQ(value(p, "ceiling"), -1.0f);
    EXPECT_EQ(value(p, "inGain"), 0.0f);
    EXPECT_FALSE(sm.getUndoManager().canUndo()); // a restoring switch clears the history
    EXPECT_EQ(sm.toggleSlot(), 1);
    EXPECT_EQ(value(p, "ceiling"), -3.0f);
    EXPECT_EQ(value(p, "inGain"), 4.0f);
}

TEST(StateManager, EachDragIsOneUndoStep)
{
    Processor p;
    auto& undo = p.getStateManager().getUndoManager();
    drag(p, "inGain", 6.0f);
    drag(p, "inGain", 12.0f);
    undo.undo();
    EXPECT_FLOAT_EQ(value(p, "inGain"), 6.0f);
    undo.undo();
    EXPECT_FLOAT_EQ(value(p, "inGain"), 0.0f);
    undo.redo();
    undo.redo();
    EXPECT_FLOAT_EQ(value(p, "inGain"), 12.0f);
}

TEST(StateManager, UnknownIdsShareOnePlaceholder)
{
    Processor p;
    auto& sm = p.getStateManager();
    EXPECT_EQ(sm.getParameter("inGain").getParameterID(), "inGain");
    auto& a = sm.getParameter("nothing");
    EXPECT_EQ(a.getParameterID(), "__missing__");
    EXPECT_EQ(a.getName(64), "Missing");
    EXPECT_EQ(&sm.getParameter("other"), &a);
    EXPECT_EQ(p.getParameters().size(), 5); // the host never sees it
}

TEST(HostState, RoundTripIntoAFreshInstance)
{
    Processor a;
    set(a, "inGain", 7.5f);
    set(a, "ceiling", -2.5f);
    set(a, "release", 333.0f);
    set(a, "truePeak", 0.0f);
    set(a, "bypass", 1.0f);
    a.getStateManager().setEditorScale(1.25f);
    auto block = stateOf(a);

    auto tree = juce::ValueTree::readFromData(block.getData(), block.getSize());
    EXPECT_EQ(tree.getType().toString(), "PARAMS");
    EXPECT_EQ((int)tree.getProperty("stateVersion"), 2);
    EXPECT_DOUBLE_EQ((double)tree.getProperty("editorScale"), 1.25);
    EXPECT_EQ(tree.getNumChildren(), 5);

    Processor b;
    b.setStateInformation(block.getData(), (int)block.getSize());
    for (const char* id : {"inGain", "ceiling", "release", "truePeak", "bypass"})
        EXPECT_FLOAT_EQ(value(b, id), value(a, id)) << id;
    EXPECT_FLOAT_EQ(b.getStateManager().getEditorScale(), 1.25f);
    EXPECT_FALSE(b.getStateManager().getUndoManager().canUndo());
    EXPECT_FALSE(b.getStateManager().getUndoManager().canRedo());
}

// Whatever a session set, a project reopened in this version has exactly the values it was saved
// with, not merely close ones, and saves exactly the same block again.
TEST(HostState, ValuesReadBackBitExactly)
{
    std::mt19937 random(5);
    for (int round = 0; round < 200; ++round)
    {
        SCOPED_TRACE(round);
        Processor saved;
        for (auto* parameter : saved.getParameters())
            parameter->setValueNotifyingHost(std::uniform_real_distribution<float>(0.0f, 1.0f)(random));
        saved.getStateManager().setEditorScale(std::uniform_real_distribution<float>(0.75f, 2.0f)(random));
        const auto block = stateOf(saved);

        Processor restored;
        restored.setStateInformation(block.getData(), (int)block.getSize());
        for (const char* id : {"inGain", "ceiling", "release", "truePeak", "bypass"})
        {
            const float expected = value(saved, id);
            const float actual = value(restored, id);
            ASSERT_EQ(std::memcmp(&expected, &actual, sizeof(float)), 0)
                << id << ": " << expected << " read back as " << actual;
        }
        ASSERT_EQ(restored.getStateManager().getEditorScale(), saved.getStateManager().getEditorScale());
        ASSERT_EQ(stateOf(restored), block);
    }
}

// A host may leave a switch at any normalised value on its side of 0.5; after a restore it reads
// exactly what the state says, whether that changes the switch or not.
TEST(HostState, SwitchesReadExactlyTheirRestoredValue)
{
    for (const float hostValue : {0.57f, 0.2f})
        for (const float saved : {0.0f, 1.0f})
        {
            SCOPED_TRACE(testing::Message() << "host " << hostValue << ", saved " << saved);
            Processor source;
            set(source, "truePeak", saved);
            set(source, "bypass", saved);
            const auto block = stateOf(source);

            Processor restored;
            for (const char* id : {"truePeak", "bypass"})
                restored.getStateManager().getParameter(id).setValueNotifyingHost(hostValue);
            restored.setStateInformation(block.getData(), (int)block.getSize());
            for (const char* id : {"truePeak", "bypass"})
                EXPECT_EQ(restored.getStateManager().getParameter(id).getValue(), saved) << id;
        }
}

// A damaged block that is still taken leaves the instance writing blocks that restore whole:
// here an entry whose "id" is a number close to zero, which a comparison by value would take for
// every parameter whose id is no number, and one whose "id" is NaN, whose text JUCE cannot write
// (undefined behaviour, which the sanitizer build of this test reports).
TEST(HostState, WhatItWritesAfterAStrangeBlockRestoresWhole)
{
    juce::ValueTree strange("PARAMS");
    for (const auto& [id, v] : {std::pair<juce::var, double>{"bypass", 1.0},
                                {juce::var(1.0e-300), 869.25},
                                {juce::var(std::nan("")), 3.0}})
    {
        juce::ValueTree child("PARAM");
        child.setProperty("id", id, nullptr);
        child.setProperty("value", v, nullptr);
        strange.appendChild(child, nullptr);
    }
    Processor first;
    set(first, "ceiling", -7.0f);
    const auto block = blockFrom(strange);
    first.setStateInformation(block.getData(), (int)block.getSize());
    ASSERT_FLOAT_EQ(value(first, "bypass"), 1.0f);

    Processor second;
    const auto written = stateOf(first);
    second.setStateInformation(written.getData(), (int)written.getSize());
    for (const char* id : {"inGain", "ceiling", "release", "truePeak", "bypass"})
        EXPECT_EQ(value(second, id), value(first, id)) << id;
    EXPECT_FLOAT_EQ(value(second, "ceiling"), -7.0f);
}

TEST(HostState, BrokenOrForeignDataChangesNothing)
{
    Processor p;
    set(p, "ceiling", -6.0f);
    p.getStateManager().setEditorScale(1.5f);
    const auto good = stateOf(p);

    juce::ValueTree foreign("SOMETHING");
    foreign.setProperty("editorScale", 0.75, nullptr);
    const char garbage[] = "\x01\x02not a value tree at all";
    auto noValue = juce::ValueTree::readFromData(good.getData(), good.getSize());
    noValue.getChildWithProperty("id", "ceiling").removeProperty("value", nullptr);
    auto nan = noValue.createCopy();
    nan.getChildWithProperty("id", "ceiling").setProperty("value", std::nan(""), nullptr);
    // A value as text whose exponent overflowed JUCE's reader (read as 10, then clamped).
    auto longExponent = noValue.createCopy();
    longExponent.getChildWithProperty("id", "ceiling").setProperty("value", "1e4294967297", nullptr);
    // Blocks whose counts and lengths promise far more than they hold, or nest without end: JUCE's
    // reader would reserve gigabytes, spin or run out of stack on them.
    juce::MemoryOutputStream hugeCount;
    hugeCount.writeString("PARAMS");
    hugeCount.writeCompressedInt(0);
    hugeCount.writeCompressedInt(0x7fffffff); // children
    juce::MemoryOutputStream deep;
    for (int level = 0; level < 100000; ++level)
    {
        deep.writeString(level == 0 ? "PARAMS" : "P");
        deep.writeCompressedInt(0);
        deep.writeCompressedInt(1);
    }
    juce::MemoryOutputStream bigBinary;
    bigBinary.writeString("PARAMS");
    bigBinary.writeCompressedInt(1);
    bigBinary.writeString("blob");
    bigBinary.writeCompressedInt(0x7ffffff0);
    bigBinary.writeByte(8);
    bigBinary.writeCompressedInt(0);
    // The value tree state reads any child by its "id", whatever its type.
    auto otherType = noValue.createCopy();
    juce::ValueTree other("OTHER");
    other.setProperty("id", "ceiling", nullptr);
    other.setProperty("value", std::nan(""), nullptr);
    otherType.getChildWithProperty("id", "ceiling").setProperty("value", -2.0, nullptr);
    otherType.appendChild(other, nullptr);

    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
        int claimedSize;
    };
    constexpr int whole = -1; // the block's own size
    const Case cases[] = {
        {"no data", {}, 10},
        {"no bytes", good, 0},
        {"garbage", juce::MemoryBlock(garbage, sizeof garbage), whole},
        {"another tree type", blockFrom(foreign), whole},
        {"first half", juce::MemoryBlock(good.getData(), good.getSize() / 2), whole},
        {"one byte short", juce::MemoryBlock(good.getData(), good.getSize() - 1), whole},
        {"a child without its value", blockFrom(noValue), whole},
        {"a value that is no number", blockFrom(nan), whole},
        {"an overflowing exponent", blockFrom(longExponent), whole},
        {"a huge child count", hugeCount.getMemoryBlock(), whole},
        {"a foreign child of the same id", blockFrom(otherType), whole},
        {"endless nesting", deep.getMemoryBlock(), whole},
        {"a huge binary property", bigBinary.getMemoryBlock(), whole},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const void* data = c.block.isEmpty() ? nullptr : c.block.getData();
        p.setStateInformation(data, c.claimedSize != whole ? c.claimedSize : (int)c.block.getSize());
        EXPECT_FLOAT_EQ(value(p, "ceiling"), -6.0f);
        EXPECT_FLOAT_EQ(p.getStateManager().getEditorScale(), 1.5f);
    }
}

TEST(HostState, PartialAndVersionedBlocks)
{
    BareProcessor host;
    CountingStateManager sm(host, 2, Processor::makeParameterLayout());

    // Only a ceiling child, no version, no scale: version 1, migrated, the rest kept.
    sm.getParameter("inGain").setValueNotifyingHost(sm.getParameter("inGain").convertTo0to1(3.0f));
    sm.setEditorScale(2.0f);
    juce::ValueTree old("PARAMS");
    juce::ValueTree child("PARAM");
    child.setProperty("id", "ceiling", nullptr);
    child.setProperty("value", -4.0, nullptr);
    old.addChild(child, -1, nullptr);
    auto block = blockFrom(old);
    sm.setState(block.getData(), (int)block.getSize());
    EXPECT_EQ(sm.migratedFrom, std::vector<int>{1});
    EXPECT_FLOAT_EQ(sm.getApvts().getRawParameterValue("ceiling")->load(), -4.0f);
    EXPECT_FLOAT_EQ(sm.getApvts().getRawParameterValue("inGain")->load(), 3.0f);
    EXPECT_FLOAT_EQ(sm.getEditorScale(), 1.0f);

    // A scale that is no size counts as missing; the values still come in.
    old.setProperty("editorScale", std::nan(""), nullptr);
    old.getChild(0).setProperty("value", -5.0, nullptr);
    sm.setEditorScale(2.0f);
    block = blockFrom(old);
    sm.setState(block.getData(), (int)block.getSize());
    EXPECT_FLOAT_EQ(sm.getEditorScale(), 1.0f);
    EXPECT_FLOAT_EQ(sm.getApvts().getRawParameterValue("ceiling")->load(), -5.0f);
    EXPECT_EQ(sm.migratedFrom.size(), 2u);

    // A newer block is taken as it is.
    old.setProperty("stateVersion", 3, nullptr);
    block = blockFrom(old);
    sm.setState(block.getData(), (int)block.getSize());
    EXPECT_EQ(sm.migratedFrom.size(), 2u);

    // So is one whose version lies past int's range; a value written as text comes in as its number.
    old.setProperty("stateVersion", 1.0e300, nullptr);
    old.getChild(0).setProperty("value", "-5.5", nullptr);
    block = blockFrom(old);
    sm.setState(block.getData(), (int)block.getSize());
    EXPECT_EQ(sm.migratedFrom.size(), 2u);
    EXPECT_FLOAT_EQ(sm.getApvts().getRawParameterValue("ceiling")->load(), -5.5f);
}

// A preset file's block names its preset: that name becomes the current one, as when the preset
// is loaded from the panel, and no block saved afterwards carries it. Project blocks carry no name.
TEST(HostState, APresetFilesNameBecomesCurrentAndIsNotKept)
{
    Processor source;
    ASSERT_TRUE(source.getPresetManager().loadPreset("Master - Loud"));
    const auto plain = stateOf(source);
    const auto named = [&plain](const juce::var& name)
    {
        auto tree = juce::ValueTree::readFromData(plain.getData(), plain.getSize());
        tree.setProperty(qo::core::StateManager::presetNameProperty, name, nullptr);
        return blockFrom(tree);
    };

    const struct
    {
        const char* what;
        juce::MemoryBlock block;
        const char* expectedName;
    } cases[]{{"a factory preset's name", named("Master - Loud"), "Master - Loud"},
              {"a name no preset has", named("No Such Preset"), ""},
              {"a name that is no text", named(42), ""},
              {"no name", plain, ""}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Processor p;
        p.setStateInformation(c.block.getData(), (int)c.block.getSize());
        for (const char* id : {"inGain", "ceiling", "release", "truePeak"})
            EXPECT_EQ(value(p, id), value(source, id)) << id;
        const auto& presets = p.getPresetManager();
        EXPECT_EQ(presets.getCurrentPresetName(), juce::String(c.expectedName));
        EXPECT_FALSE(
            p.getStateManager().getApvts().state.hasProperty(qo::core::StateManager::presetNameProperty));
        // Saved again, the block is the ordinary one, byte for byte.
        EXPECT_EQ(stateOf(p), plain);
    }

    // A named block that is refused changes neither the values nor the name.
    Processor p;
    auto broken = juce::ValueTree::readFromData(plain.getData(), plain.getSize());
    broken.setProperty(qo::core::StateManager::presetNameProperty, "Master - Loud", nullptr);
    broken.getChild(0).setProperty("value", std::nan(""), nullptr);
    const auto block = blockFrom(broken);
    p.setStateInformation(block.getData(), (int)block.getSize());
    EXPECT_FLOAT_EQ(value(p, "inGain"), 0.0f);
    EXPECT_EQ(p.getPresetManager().getCurrentPresetName(), "");
}
