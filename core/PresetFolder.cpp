#include "core/PresetFolder.h"

#include "core/PresetFile.h"
#include "core/SafeFile.h"
#include "core/SmallFile.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>

namespace qo::core
{

namespace
{

namespace fs = std::filesystem;

#if defined(_WIN32)
constexpr size_t maxFileNameUnits = 255; // UTF-16 units (NTFS)

size_t fileNameUnits(const juce::String& fileName)
{
    return fileName.toUTF16().length();
}
#else
constexpr size_t maxFileNameUnits = 255; // bytes (NAME_MAX)

size_t fileNameUnits(const juce::String& fileName)
{
    return fileName.getNumBytesAsUTF8();
}
#endif

bool hasControlCharacters(const juce::String& text)
{
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return true;
    return false;
}

// The file name's part before the preset extension, or nothing when it has another one.
std::optional<juce::String> baseOf(const juce::String& fileName)
{
    const juce::String extension{presetExtension};
#if defined(_WIN32)
    if (!fileName.endsWithIgnoreCase(extension)) // as the file system compares names
        return std::nullopt;
#else
    if (!fileName.endsWith(extension))
        return std::nullopt;
#endif
    return fileName.dropLastCharacters(extension.length());
}

// A name that is not UTF-8 as text that can be shown: its bytes beyond ASCII as \\xNN.
juce::String escaped(const std::u8string& raw)
{
    juce::String text;
    for (const auto c : raw)
    {
        const auto byte = static_cast<unsigned char>(c);
        text << (byte < 0x80 ? juce::String::charToString(static_cast<juce::juce_wchar>(byte))
                             : "\\x" + juce::String::toHexString(static_cast<int>(byte)));
    }
    return text;
}

struct Candidate
{
    juce::String preferred; // the name kept inside, or the file name without extension
    juce::String fileName;
    juce::File file;
    juce::String problem;
    bool byRight; // the file is where saving `preferred` would write
};

// The name kept inside counts only while the file's name is that name's legal form: a file
// copied or renamed by hand goes by its file name.
juce::String preferredName(const PresetFileContent& content, const juce::String& base)
{
    if (content.xml == nullptr)
        return base;
    const auto stored = content.xml->getStringAttribute(presetNameAttribute);
    if (stored.isNotEmpty() && isUsablePresetName(stored) && presetFileBaseName(stored) == base)
        return stored;
    return base;
}

std::optional<Candidate> examine(const fs::directory_entry& entry, const juce::File& folder,
                                 const juce::String& rootTag, std::vector<SkippedPresetFile>& skipped)
{
    const auto raw = entry.path().filename().u8string();
    const auto* bytes = reinterpret_cast<const char*>(raw.c_str());
    const bool utf8 = juce::CharPointer_UTF8::isValidString(bytes, static_cast<int>(raw.size()));
    const auto fileName = utf8 ? juce::String::fromUTF8(bytes, static_cast<int>(raw.size())) : escaped(raw);
    const auto base = baseOf(fileName);
    if (!base.has_value())
        return std::nullopt;

    auto skip = [&](const juce::String& why)
    {
        skipped.push_back({folder.getFullPathName() + juce::File::getSeparatorString() + fileName, why});
        return std::nullopt;
    };

    std::error_code error;
    const auto status = entry.status(error); // through a link, to what it names
    if (fs::is_directory(status))
        return std::nullopt;
    if (error || !fs::is_regular_file(status))
        return skip("not a regular file");
    if (!utf8)
        return skip("its name is not valid UTF-8");
    if (base->isEmpty())
        return skip("no name before the extension");
    if (hasControlCharacters(*base))
        return skip("its name holds control characters");

    const auto file = folder.getChildFile(fileName);
    const auto content = readPresetFile(file, rootTag);
    Candidate candidate{preferredName(content, *base), fileName, file, content.problem, false};
    candidate.byRight = presetFileBaseName(candidate.preferred) == *base;
    return candidate;
}

} // namespace

PresetFolderListing listPresetFolder(const juce::File& folder, const juce::StringArray& factoryNames,
                                     const juce::String& rootTag)
{
    PresetFolderListing listing;
    std::vector<Candidate> candidates;
    {
        std::error_code error;
        for (fs::directory_iterator it(pathOf(folder), error), end; !error && it != end; it.increment(error))
            if (auto candidate = examine(*it, folder, rootTag, listing.skipped))
                candidates.push_back(std::move(*candidate));
    }

    // Files that hold their name by right claim it first; the rest in the order of their file names.
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b)
              { return a.byRight != b.byRight ? a.byRight : a.fileName < b.fileName; });

    std::set<juce::String> taken(factoryNames.begin(), factoryNames.end());
    for (auto& c : candidates)
    {
        juce::String name;
        if (!taken.count(c.preferred))
            name = c.preferred;
        else if (!taken.count(c.fileName))
            name = c.fileName;
        else
        {
            listing.skipped.push_back({c.file.getFullPathName(), "its name is taken by another preset"});
            continue;
        }
        taken.insert(name);
        listing.presets.push_back({name, c.file, c.problem});
    }

    std::sort(listing.presets.begin(), listing.presets.end(),
              [](const UserPresetEntry& a, const UserPresetEntry& b)
              { return a.name.compareNatural(b.name) < 0; });
    return listing;
}

bool isUsablePresetName(const juce::String& name)
{
    return !name.trim().containsOnly(".") && !hasControlCharacters(name);
}

bool isTooLongForFileName(const juce::String& name)
{
    const auto legal = juce::File::createLegalFileName(name);
    return fileNameUnits(legal + presetExtension) + static_cast<size_t>(temporarySuffixBytes) >
           maxFileNameUnits;
}

juce::String presetFileBaseName(const juce::String& name)
{
    // The legal form has no path separators left; "." and ".." would still name folders.
    const auto legal = juce::File::createLegalFileName(name);
    if (!isUsablePresetName(name) || !isUsablePresetName(legal) || isTooLongForFileName(name))
        return {};
    return legal;
}

} // namespace qo::core
