/*
 * Writes a file's new content to a randomly named sibling, verifies it, then swaps it in for the
 * target.
 */
#include "core/SafeFile.h"

namespace qo::core
{

bool replaceFileSafely(const juce::File& target, const juce::MemoryBlock& bytes)
{
    const auto random = juce::String::toHexString(juce::Random::getSystemRandom().nextInt64());
    // Padding keeps the suffix length constant: a random value of 1f becomes fourteen zeros and
    // 1f.
    const auto temp = target.getSiblingFile(target.getFileName() + "." + random.paddedLeft('0', 16) + ".tmp");
    jassert(temp.getFileName().getNumBytesAsUTF8() - target.getFileName().getNumBytesAsUTF8() ==
            static_cast<size_t>(temporarySuffixBytes));

    bool written = false;
    {
        // The inner scope closes the stream before the file is read back and moved.
        juce::FileOutputStream out(temp);
        if (out.openedOk())
        {
            written = out.write(bytes.getData(), bytes.getSize());
            out.flush();
            written = written && out.getStatus().wasOk();
        }
    }
    // A full disk can cut a write short without the stream noticing, so the copy is read back.
    juce::MemoryBlock check;
    written = written && temp.loadFileAsData(check) && check == bytes;

    if (!written || !temp.replaceFileIn(target))
    {
        temp.deleteFile();
        return false;
    }
    return true;
}

bool replaceFileSafely(const juce::File& target, const juce::String& text)
{
    // The byte count leaves out the terminating zero, so the file holds only the text.
    return replaceFileSafely(target, juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

} // namespace qo::core
