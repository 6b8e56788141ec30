#pragma once

#include "tools/render/Trace.h"

#include <juce_graphics/juce_graphics.h>

namespace qo::tools
{

struct PlotLabels
{
    juce::String title;
    juce::String subtitle;
    float ceilingDb = 0.0f;
    float inputGainDb = 0.0f; // the input is drawn raised by it, as the limiter sees it
};

// Input and output peak envelopes over time in dBFS, the ceiling, and below them the
// gain reduction, on a dark background.
juce::Image drawPlot(const Trace& trace, const PlotLabels& labels, int width = 1200, int height = 640);

// PNG, written beside the destination and moved into place when complete.
juce::Result writePng(const juce::Image& image, const juce::File& destination, bool force = false);

} // namespace qo::tools
