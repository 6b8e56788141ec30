#pragma once

#include "gui/porzellan/Layout.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qo::gui::porzellan
{

// Common base of the transparent display windows on the plate: placement from the layout's box,
// and the readout and fill styles of the window's own layout keys.
class WindowView : public juce::Component
{
public:
    WindowView(const Layout& layout, Layout::Window window);

    // origin: the parent's top-left in base pixels; clip: the parent's local bounds.
    void place(juce::Point<float> origin, juce::Rectangle<int> clip);
    bool drawReadout(juce::Graphics&, const juce::String& id, const juce::String& text) const;
    void drawFill(juce::Graphics&, const juce::Path& path, float defaultAlpha) const;

    const Layout::Window& getWindow() const { return window; }
    juce::Point<float> getPosition() const { return position; }

protected:
    // A layout rectangle in this view's coordinates.
    juce::Rectangle<float> mapped(juce::Rectangle<float> designRect) const;
    juce::var key(const juce::String& dottedPath) const { return readPath(window.json, dottedPath); }
    float number(const juce::String& dottedPath, float fallback) const;
    // The layout colour named by a key, or the fallback name, with its alpha scaled by a factor key.
    juce::Colour styledColour(const juce::String& colourKey, const juce::String& fallbackName,
                              const juce::String& alphaKey, float defaultAlpha) const;

    const Layout& layout;
    const Layout::Window window;
    juce::Point<float> position;
};

// Alpha scaled by a factor, as the layout's opacity keys are applied.
juce::Colour withAlphaFactor(juce::Colour colour, float factor);

} // namespace qo::gui::porzellan
