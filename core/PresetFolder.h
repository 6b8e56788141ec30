#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace qo::core
{

inline constexpr const char* presetExtension = ".qopreset";

// A file of the user preset folder under the name the list shows.
struct UserPresetEntry
{
    juce::String name; // unique among the factory names and the other entries
    juce::File file;
    juce::String problem; // why it does not load ("empty", "not XML, or damaged", ...); empty when it does
};

// A file with the preset extension that the list leaves out, and why.
struct SkippedPresetFile
{
    juce::String path; // the path as far as it can be shown
    juce::String why;
};

struct PresetFolderListing
{
    std::vector<UserPresetEntry> presets; // in natural order of their names
    std::vector<SkippedPresetFile> skipped;
};

// The files directly in `folder` whose extension is the preset extension, matched as the file
// system matches names (exactly on Linux, ignoring case on Windows). Each regular file is read:
// one that does not load is listed with its problem, so it can still be deleted. Left out: what
// is no regular file (FIFO, device, dangling link), names JUCE cannot represent (not UTF-8,
// control characters, nothing before the extension), and names already taken. A file is listed
// under the name kept inside it when the file's name is that name's legal form, else under its
// file name without the extension; when that name is taken (a factory name, or a file that
// holds it by right), under its whole file name, extension included.
PresetFolderListing listPresetFolder(const juce::File& folder, const juce::StringArray& factoryNames,
                                     const juce::String& rootTag);

// The file name (without extension) a preset name is saved under: JUCE's legal form. Empty when
// nothing usable is left (blank, only dots, control characters) or when the name, with the
// extension and the temporary file's suffix, would pass the file system's limit.
juce::String presetFileBaseName(const juce::String& name);

// Whether the legal form of `name` is too long for a file name here (counted in bytes on Linux,
// in UTF-16 units on Windows).
bool isTooLongForFileName(const juce::String& name);

// Whether `name` can stand as a preset's name: something other than blanks and dots, and no
// control characters (a one-name-per-line list could not show it).
bool isUsablePresetName(const juce::String& name);

} // namespace qo::core
