#pragma once

#include "gui/porzellan/Layout.h"

#include <juce_graphics/juce_graphics.h>

namespace qo::gui::porzellan
{

// What moves on a photographed knob: a bright value arc with a soft glow and a pointer with a dark
// outline and a drop shadow. The blurred glow and shadow are cached until the angle or the display's
// pixel scale changes.
class KnobPainter
{
public:
    struct MaskCache
    {
        juce::Image image;
        float x = 0, y = 0, width = 0, height = 0;
        float pixelScale = 1.0f;

        void render(const juce::Path& path, float pixelScale, float blurRadius);
        void draw(juce::Graphics&, juce::Colour colour, juce::Point<float> offset) const;
    };

    KnobPainter(const Layout& layout, Layout::KnobSpec spec, juce::Point<float> origin);

    void paint(juce::Graphics&, float normalisedValue);

    // How often the blurred caches were rendered (for tests and benchmarks).
    int getRenderCount() const { return renderCount; }
    const MaskCache& getHaloCache() const { return haloCache; }
    const MaskCache& getShadowCache() const { return shadowCache; }

private:
    Layout::KnobSpec spec;
    juce::Point<float> origin;
    float scale;
    juce::Colour arcColour, pointerColour;
    MaskCache haloCache, shadowCache;
    float lastAngle = -1000.0f;
    float lastPixelScale = 0.0f;
    int renderCount = 0;
};

} // namespace qo::gui::porzellan
