#pragma once

#include "core/ProcessorBase.h"

namespace qo::test
{

// A processor of the family for the tests below the plug-in: the limiter's name, parameters and
// two of its presets, but no signal path. The lower layers' tests keep the texts and files the
// product shows (the log's name, the settings folder, the header's line) without linking the
// limiter; the plug-in's own tests hold the limiter to its real definition.
class FamilyProcessor : public qo::core::ProcessorBase
{
public:
    FamilyProcessor();

    void prepare(double, int) override {}
    void process(juce::AudioBuffer<float>&) override {}
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    static juce::AudioProcessorValueTreeState::ParameterLayout makeParameterLayout();
};

} // namespace qo::test
