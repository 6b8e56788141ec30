/*
 * Reads a user file in steps, each of which can end the work: file type and size, content, XML
 * shape, parse, root tag. The first failure returns its reason with a null element, so a caller
 * needs to test only one of the two fields.
 */
#include "core/PresetFile.h"

#include "core/SmallFile.h"
#include "core/XmlShape.h"

#include <filesystem>

namespace qo::core
{

namespace
{

// Presets are two levels deep; JUCE's parser recurses once per level.
constexpr int maxElementDepth = 16;

PresetFileContent refused(const juce::String& why)
{
    return {nullptr, why};
}

} // namespace

PresetFileContent readPresetFile(const juce::File& file, const juce::String& rootTag)
{
    if (!isRegularFile(file))
        return refused("not a regular file");
    if (file.getSize() > maxPresetFileBytes)
        return refused("larger than " + juce::String(maxPresetFileBytes >> 20) + " MiB");

    juce::FileInputStream in(file);
    if (in.failedToOpen())
        return refused("cannot be read (" + in.getStatus().getErrorMessage() + ")");
    juce::MemoryBlock data;
    // One byte beyond the limit is requested, so a file that grew after getSize() gives itself
    // away with 1048577 bytes read, and memory use stays bounded.
    const auto read = in.readIntoMemoryBlock(data, maxPresetFileBytes + 1);
    if (in.getStatus().failed())
        return refused("cannot be read (" + in.getStatus().getErrorMessage() + ")");
    if (static_cast<juce::int64>(read) > maxPresetFileBytes)
        return refused("larger than " + juce::String(maxPresetFileBytes >> 20) + " MiB");
    if (data.isEmpty())
        return refused("empty");

    const auto text = juce::String::createStringFromData(data.getData(), static_cast<int>(data.getSize()));
    if (!isPlainXmlDocument(text, maxElementDepth))
        return refused("not XML, or damaged");

    auto xml = juce::XmlDocument::parse(text);
    // A text element has no tag name to compare or report, so it is refused before the root check.
    if (xml == nullptr || xml->isTextElement())
        return refused("not XML, or damaged");
    if (!xml->hasTagName(rootTag))
        return refused("its root element is <" + xml->getTagName() + ">, not <" + rootTag + ">");
    return {std::move(xml), {}};
}

} // namespace qo::core
