#pragma once

#include <juce_graphics/juce_graphics.h>

namespace qo::tools
{

// What the limiter's editor should show when it is photographed.
struct SnapshotOptions
{
    float scale = 1.0f;         // editor size relative to its base size
    float pixelScale = 1.0f;    // physical pixels per window pixel (a high-density display)
    juce::String language;      // "en", "de" or "tr"; empty keeps the saved language
    float signalSeconds = 0.0f; // a loud programme fed through the limiter before the picture
    bool bypass = false;
    bool slotB = false;
    bool help = false;
    bool presetPanel = false;
    juce::String tooltip; // a parameter ID whose knob shows its tooltip
};

// Builds a limiter, opens its real editor with the options applied and renders it.
juce::Image snapshotEditor(const SnapshotOptions& options);

// Parses "OUT.png [--scale S] [--pixel-scale P] [--lang L] [--signal SECONDS] [--bypass] [--slot b]
// [--help] [--presets] [--tooltip ID]"; the error is set on failure.
bool parseSnapshotArguments(const juce::StringArray& arguments, SnapshotOptions& options, juce::File& output,
                            juce::String& error);

} // namespace qo::tools
