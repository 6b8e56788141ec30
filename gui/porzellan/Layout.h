#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <map>
#include <vector>

namespace qo::gui::porzellan
{

// Where every element of a plate front panel sits and how it is styled, read from the panel's
// JSON document. Every absent or ill-typed entry takes a default, so a damaged document still
// gives a usable (if misplaced) panel.
struct Layout
{
    struct Item
    {
        juce::String id, kind, text, word, font, color;
        juce::Rectangle<float> box, hit, stateBox;
        juce::Point<float> center, textCenter;
        float r = 0.0f, radius = 0.0f, maxTextW = 0.0f;
        bool hasStateBox = false;
        juce::var json;
    };

    struct Window
    {
        juce::String id;
        juce::Rectangle<float> box, plot;
        float radius = 0.0f;
        juce::var json;
    };

    struct KnobSpec
    {
        juce::String id;
        juce::Point<float> center, labelCenter, valueCenter;
        float capD = 0.0f, dishD = 0.0f;
        float arcR = 11.0f, arcW = 2.8f, trackW = 3.2f, hitR = 0.0f;
        float startAngle = -135.0f, endAngle = 135.0f;
        bool bipolar = false;
        float haloBlur = 1.1f, haloAlpha = 0.22f;
        float pointerR0 = 0.0f, pointerR1 = 0.0f, pointerW = 2.4f;
        float outlineW = 3.6f, outlineAlpha = 0.22f;
        juce::Point<float> shadowOffset{0.6f, 0.8f};
        float shadowBlur = 0.6f, shadowAlpha = 0.3f;
        juce::var json;
    };

    struct FontSpec
    {
        juce::String file, family;
        int weight = 400;
        float px = 12.0f;
    };

    juce::String plugin;
    juce::Point<float> design, base;
    float seamY = 0.0f;
    Item preset, prev, next, a, b, undo, redo, help, settings;
    Item power;
    std::vector<Item> footerItems;
    std::vector<Window> windows;
    std::vector<KnobSpec> knobs;
    std::vector<Item> switches;
    std::map<juce::String, FontSpec> fonts;
    std::map<juce::String, juce::Colour> colours;
    juce::var json;
    // Names looked up and not found, each once; kept for inspection in a debugger.
    mutable juce::StringArray missing;

    // Never throws; the error is written only on failure.
    static Layout parse(const juce::String& text, juce::String* error);

    const Window* findWindow(const juce::String& id) const;
    juce::Colour colour(const juce::String& name) const;
    FontSpec font(const juce::String& name) const;
    void noteMissing(const juce::String& what) const;

    float uniformScale() const;
    juce::Point<float> toBase(juce::Point<float> p) const;
    juce::Rectangle<float> toBase(juce::Rectangle<float> r) const;

    static Item readItem(const juce::var& element, const juce::String& defaultId);
    static Window readWindow(const juce::var& element);
    static KnobSpec readKnob(const juce::var& element);

private:
    juce::Point<float> factors() const;
};

// JSON helpers over juce::var shared by the views and the front panel.
juce::var readPath(const juce::var& object, const juce::String& dottedPath);
juce::Rectangle<float> readRect(const juce::var& value);
juce::Point<float> readPoint(const juce::var& value);
float readNumber(const juce::var& value, float fallback);
bool isNumberArray(const juce::var& value, int count);
// The text when the value is a string, else empty.
juce::String readString(const juce::var& value);

} // namespace qo::gui::porzellan
