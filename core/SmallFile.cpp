/*
 * File checks and a bounded read for small text files; doubtful cases count as read-only, not
 * regular or unreadable.
 */
#include "core/SmallFile.h"

namespace qo::core
{

std::filesystem::path pathOf(const juce::File& file)
{
    const auto* utf8 = reinterpret_cast<const char8_t*>(file.getFullPathName().toRawUTF8());
    return std::filesystem::path(std::u8string(utf8));
}

bool isReadOnly(const juce::File& file)
{
    if (!file.hasWriteAccess())
        return true;
    std::error_code error;
    const auto perms = std::filesystem::status(pathOf(file), error).permissions();
    if (error)
        return true;
    using std::filesystem::perms;
    // One write bit for anyone is enough: mode 0444 is read-only, 0644 is not.
    return (perms & (perms::owner_write | perms::group_write | perms::others_write)) == perms::none;
}

bool isRegularFile(const juce::File& file)
{
    std::error_code error;
    // The error code overload reports a missing path as false instead of throwing.
    return std::filesystem::is_regular_file(pathOf(file), error);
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
    // The extra byte reveals an overrun: with a limit of 100, a file of 100 bytes passes, while
    // reading 101 means it is too long.
    const auto read = in.readIntoMemoryBlock(data, maxBytes + 1);
    if (static_cast<juce::int64>(read) > maxBytes || in.getStatus().failed())
        return std::nullopt;
    return juce::String::createStringFromData(data.getData(), static_cast<int>(data.getSize()));
}

} // namespace qo::core
