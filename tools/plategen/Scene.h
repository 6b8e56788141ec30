#pragma once

#include "gui/porzellan/Layout.h"
#include "gui/qo_Typography.h"
#include "tools/plategen/Canvas.h"
#include "tools/plategen/Lamp.h"
#include "tools/plategen/Surface.h"

namespace qo::tools::plate
{

// The porcelain front panel as one scene, read from the panel's layout: the same description
// gives the unlit and the lit picture, which differ only in the lamps.
class PlateScene
{
public:
    // pixelsPerUnit: image pixels per design pixel of the layout.
    PlateScene(const gui::porzellan::Layout& layout, float pixelsPerUnit);

    int pixelWidth() const { return width; }
    int pixelHeight() const { return height; }

    // The surface in two steps: everything that does not depend on the lamps, then the lamps
    // (every one dark or every one lit) and the print.
    Surface buildBase() const;
    void finish(Surface& base, bool lampsOn) const;

    // The indicators, each with the region of the pictures it may change: the layout's state boxes.
    std::vector<Lamp> lamps() const;

private:
    // The panel's colours: the layout's where it names them.
    struct Palette
    {
        Rgb panel, line, glass, ink, inkLight, gold, slot, meter, meterMid, meterHot;
    };

    void paintPanel(Surface& s) const;
    void paintScrews(Surface& s) const;
    void paintWindows(Surface& s) const;
    void paintKnobs(Surface& s) const;
    void paintHeader(Surface& s) const;
    void paintFooter(Surface& s) const;
    void printInk(Surface& s) const;
    void paintLamps(Surface& s, bool lampsOn) const;

    // Shapes of the relief, each with its own material.
    void recess(Surface& s, juce::Rectangle<float> box, float radius, float floorLevel, float chamfer,
                Rgb floor, float floorGloss, float floorSharpness) const;
    void raisedButton(Surface& s, juce::Point<float> centre, float radius, float rise, Rgb colour) const;
    void raisedPill(Surface& s, juce::Rectangle<float> box, float rise, Rgb colour) const;

    juce::Font font(float size) const { return gui::bodyFont(size); }
    juce::Font namedFont(const juce::String& name) const;

    // The glass glyphs of the lamps, in design pixels.
    std::vector<juce::Path> lampGlyphs() const;
    static constexpr float ledRadius = 4.3f;
    static constexpr float iconButtonRadius = 10.5f;
    // Where a footer switch has its lamp.
    static juce::Point<float> ledCentre(const gui::porzellan::Layout::Item& toggle);
    juce::Path switchLegend(const gui::porzellan::Layout::Item& toggle) const;

    gui::porzellan::Layout layout;
    float ppu;
    int width, height;
    Palette palette;
    // Keeps the embedded typefaces parsed while the scene exists.
    juce::SharedResourcePointer<gui::TypefaceCache> typefaces;
};

} // namespace qo::tools::plate
