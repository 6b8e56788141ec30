#include "core/SmallFile.h"

#include <filesystem>

namespace qo::core
{

bool isRegularFile(const juce::File& file)
{
    // UTF-8 in, so that no name is read in another code page on Windows.
    const auto* utf8 = reinterpret_cast<const char8_t*>(file.getFullPathName().toRawUTF8());
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(std::u8string(utf8)), error);
}

std::optional<juce::String> readSmallFile(const juce::File& file, juce::int64 maxBytes)
{
    if (file == juce::File() || !isRegularFile(file) || file.getSize() > maxBytes)
        return std::nullopt;

    juce::FileInputStream in(file);
    if (in.failedToOpen())
        return std::nullopt;

    // The file may have grown since its size was read.
    juce::MemoryBlock data;
    const auto read = in.readIntoMemoryBlock(data, maxBytes + 1);
    if (static_cast<juce::int64>(read) > maxBytes || in.getStatus().failed())
        return std::nullopt;
    return juce::String::createStringFromData(data.getData(), static_cast<int>(data.getSize()));
}

} // namespace qo::core
