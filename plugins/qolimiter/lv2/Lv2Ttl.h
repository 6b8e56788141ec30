#pragma once

#include "plugins/qolimiter/Processor.h"

namespace qo::plugins::qolimiter::lv2
{

// The bundle's Turtle description, written from the processor's own parameter and preset tables.
struct BundleIdentity
{
    juce::String uri;     // the stereo plug-in; the mono one and the UI hang off it
    juce::String binary;  // the shared object's file name inside the bundle
    juce::String version; // "major.minor.micro"
    juce::String vendor;
    juce::String website;
};

juce::String monoUri(const BundleIdentity& identity);
juce::String uiUri(const BundleIdentity& identity);
juce::String presetUri(const BundleIdentity& identity, const juce::String& presetName);

juce::String manifestTtl(Processor& processor, const BundleIdentity& identity);
juce::String pluginsTtl(Processor& processor, const BundleIdentity& identity);
juce::String presetsTtl(Processor& processor, const BundleIdentity& identity);

// Writes manifest.ttl, plugins.ttl and presets.ttl into the bundle folder.
bool writeBundleTtl(Processor& processor, const BundleIdentity& identity, const juce::File& bundle);

} // namespace qo::plugins::qolimiter::lv2
