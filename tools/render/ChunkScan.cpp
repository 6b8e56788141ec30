/*
 * Checks the chunk sizes of WAV and AIFF files against the real file length without reading their
 * contents. It recognises the kind from the first 12 bytes, then hops from header to header until
 * it finds a bad size, an audio chunk that runs past the end, or the end of the file. A success
 * means no objection, not that the file is audio.
 */
#include "tools/render/ChunkScan.h"

#include <cstring>

namespace qo::tools
{

namespace
{
// Both limits bound the work on a malformed file: one the size of a non-audio chunk, the other the
// number of headers visited.
constexpr juce::int64 maxMetadataChunkBytes = 16 * 1024 * 1024;
constexpr int maxChunks = 100000;

// The cast to unsigned keeps sizes of 2 GiB and more positive; as a signed int, 0xFFFFFFFF would
// be -1 and pass the size checks.
juce::uint32 read32(juce::InputStream& in, bool bigEndian)
{
    return static_cast<juce::uint32>(bigEndian ? in.readIntBigEndian() : in.readInt());
}
} // namespace

juce::Result scanChunks(const juce::File& file)
{
    juce::FileInputStream in(file);
    if (in.failedToOpen() || in.getTotalLength() < 12)
        return juce::Result::ok(); // not of these kinds; the readers decide
    char kind[4], form[4];
    in.read(kind, 4);
    // Skips the announced total; the bounds below use the file's real length instead.
    in.readInt();
    in.read(form, 4);
    const auto is = [](const char* id, const char* text) { return std::memcmp(id, text, 4) == 0; };
    const bool riff = (is(kind, "RIFF") || is(kind, "RF64") || is(kind, "BW64")) && is(form, "WAVE");
    const bool aiff = is(kind, "FORM") && (is(form, "AIFF") || is(form, "AIFC"));
    if (!riff && !aiff)
        return juce::Result::ok();

    const auto size = in.getTotalLength();
    const auto name = "\"" + file.getFullPathName() + "\"";
    // A chunk header takes 8 bytes, so a shorter remainder ends the walk.
    for (int chunk = 0; chunk < maxChunks && in.getPosition() + 8 <= size; ++chunk)
    {
        // The fifth byte stays zero and terminates the name for the messages.
        char id[5]{};
        in.read(id, 4);
        // Held in 64 bits so that start + length cannot overflow.
        const juce::int64 length = read32(in, aiff);
        const auto start = in.getPosition();
        // An audio chunk past the end stops the walk with success, because no later chunk could be
        // located from it.
        const bool audio = riff ? is(id, "data") : is(id, "SSND");
        // RF64 gives the real sizes in its ds64 chunk and 0xFFFFFFFF here.
        if (audio && (length == 0xFFFFFFFF || start + length > size))
            return juce::Result::ok();
        if (start + length > size)
            return juce::Result::fail(name + " is damaged: its \"" + juce::String(id).trim() +
                                      "\" chunk announces " + juce::String(length) +
                                      " bytes, more than the file holds");
        // Reached by chunks that do fit the file. Odd lengths are padded below: 5 bytes starting
        // at 20 put the next header at 26.
        if (!audio && length > maxMetadataChunkBytes)
            return juce::Result::fail(name + " is damaged: its \"" + juce::String(id).trim() +
                                      "\" chunk announces " + juce::String(length) +
                                      " bytes, more than any metadata chunk holds");
        // Chunks start at even offsets.
        in.setPosition(start + length + (length & 1));
    }
    return juce::Result::ok();
}

} // namespace qo::tools
