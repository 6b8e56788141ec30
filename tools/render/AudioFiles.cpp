/*
 * Opens audio files for reading with checks on content and size, and writes audio and text results
 * by way of a PendingFile. On the input side, openInputFile runs its checks from cheap to costly,
 * and a failed one leaves an InputFile with an error and no reader. On the output side, an
 * AudioOutputFile takes one open, then a run of writes, then one commit, which reads the temporary
 * file back before it is moved into place. Failures travel as juce::Result or as the error text in
 * InputFile, worded for the user with the quoted path.
 */
#include "tools/render/AudioFiles.h"

#include "tools/render/ChunkScan.h"
#include "tools/render/CompressedReaders.h"
#include "tools/render/DecodeProbe.h"

#include "core/SmallFile.h"

namespace qo::tools
{

namespace
{

// Full path in double quotes, so that spaces in a name stay readable inside a message.
juce::String quoted(const juce::File& file)
{
    return "\"" + file.getFullPathName() + "\"";
}

// A status may carry no text; the fallback keeps the message from ending in a bare colon.
juce::String streamError(const juce::Result& status)
{
    return status.getErrorMessage().isNotEmpty() ? status.getErrorMessage() : juce::String("unknown error");
}

} // namespace

// "WAV file" becomes "WAV". The match ignores case, and a name without " file" comes back whole.
juce::String shortFormatName(const juce::AudioFormat& format)
{
    return format.getFormatName().upToLastOccurrenceOf(" file", false, true);
}

// The checks run in a fixed order: file kind, chunk sizes, reader, channels, sample size, decoded
// length, then rate and completeness. The full decoding comes late because it may take long, so a
// file that can be refused from its header is refused before it.
InputFile openInputFile(juce::AudioFormatManager& formats, const juce::File& file,
                        const std::atomic<bool>* cancel)
{
    InputFile result;
    // Drops the reader before returning, so a caller can test the reader alone to see whether
    // opening worked. The message is an argument and is built first, which is why the callers
    // below may still quote values from the reader.
    auto fail = [&](const juce::String& message)
    {
        result.reader.reset();
        result.error = message;
        return std::move(result);
    };

    // Tested before existsAsFile, which is false for a folder and would report it as "no such
    // file".
    if (file.isDirectory())
        return fail(quoted(file) + " is a folder, not an audio file");
    if (!file.existsAsFile())
        return fail("cannot open " + quoted(file) + ": no such file");
    // A FIFO or a device would block or never end.
    if (!qo::core::isRegularFile(file))
        return fail(quoted(file) + " is not a regular file");
    // Must come before a reader is created, since the readers act on the sizes the header gives.
    if (auto chunks = scanChunks(file); chunks.failed())
        return fail(chunks.getErrorMessage());

    // This stream is handed over to the format manager below and is gone if no format matches;
    // createCompressedReader is therefore given the file and not the stream.
    auto stream = std::make_unique<juce::FileInputStream>(file);
    if (!stream->openedOk())
        return fail("cannot read " + quoted(file) + ": " + streamError(stream->getStatus()));

    // By content, not extension: a WAV file named .dat is still a WAV file.
    result.reader.reset(formats.createReaderFor(std::move(stream)));
    // Second attempt, for what the registered formats did not recognise.
    if (result.reader == nullptr)
        result.reader = createCompressedReader(file);
    if (result.reader == nullptr)
        return fail(quoted(file) +
                    " is not an audio file that can be read (WAV, AIFF, FLAC, MP3 or Ogg Vorbis expected)");

    // An alias of the object in result.reader, not a copy: when lengthInSamples is shortened
    // further down, the checks after it see the shortened value through this name.
    const auto& reader = *result.reader;
    // These short names steer the branches below, so a renamed format would change which checks
    // apply to it.
    result.formatName = reader.getFormatName().upToLastOccurrenceOf(" file", false, true);
    const bool lossy = result.formatName == "MP3" || result.formatName == "Ogg Vorbis";
    // Zero makes describeAudio leave out the bit depth and AudioOutputFile::open fall back to 24
    // bits.
    result.bits = lossy ? 0 : static_cast<int>(reader.bitsPerSample);
    // Too many channels are refused here, before the long decoding; a count of zero is caught
    // below as "no audio".
    if (reader.numChannels > static_cast<unsigned>(maxChannels))
        return fail(quoted(file) + " has " + juce::String(reader.numChannels) +
                    " channels; only mono and stereo files can be limited");
    // Outside these sizes JUCE's readers loop without end or read nonsense.
    if (const bool pcm = result.formatName == "WAV" || result.formatName == "AIFF";
        pcm && reader.bitsPerSample != 8 && reader.bitsPerSample != 16 && reader.bitsPerSample != 24 &&
        reader.bitsPerSample != 32)
        return fail(quoted(file) + " has " + juce::String(reader.bitsPerSample) + "-bit samples, which no " +
                    result.formatName + " file holds (8, 16, 24 or 32)");
    if (isProbedFormat(result.formatName))
    {
        // Decodes the file to find out how many frames really come out. The caller's cancel flag
        // is passed on, and a cancelled probe ends as an error so that a partial count is not
        // taken for the length.
        const auto extent = probeDecodedExtent(file, result.formatName, cancel);
        if (extent.cancelled)
            return fail("interrupted while reading " + quoted(file));
        // Must be saved before lengthInSamples is overwritten below, or the announced length would
        // be lost.
        result.headerFrames = reader.lengthInSamples;
        result.decodedFrames = extent.frames;
        // A decoding complaint counts as damage only when frames are missing. With 441000 frames
        // decoded at 44100 Hz out of a longer announced length, the text reads "decoding stopped
        // at 10.000 s".
        if (extent.damage.isNotEmpty() && extent.frames < reader.lengthInSamples)
            result.damage = "decoding stopped at " +
                            juce::String(static_cast<double>(extent.frames) / reader.sampleRate, 3) +
                            " s: " + extent.damage;
        // Nothing decoded at all is an error, whereas a file that decodes in part is accepted with
        // its damage noted.
        if (extent.frames <= 0)
            return fail(quoted(file) + " could not be decoded" +
                        (extent.damage.isNotEmpty() ? ": " + extent.damage : juce::String()));
        // The reader stops there: nothing past what decodes is read as silence.
        result.reader->lengthInSamples = extent.frames;
    }
    // For probed formats the length is by now the decoded one; for the others it is still what the
    // header says.
    if (reader.numChannels == 0 || reader.lengthInSamples <= 0)
        return fail(quoted(file) + " contains no audio");
    // Written as a negated range so that a NaN rate, for which both comparisons are false, is
    // refused too. Both limits themselves are accepted.
    if (!(reader.sampleRate >= minSampleRate && reader.sampleRate <= maxSampleRate))
        return fail(quoted(file) + " has a sample rate of " + juce::String(reader.sampleRate) + " Hz; " +
                    juce::String(minSampleRate) + " to " + juce::String(maxSampleRate) + " Hz are supported");
    // JUCE reads silence past the end of a cut-off WAV or AIFF file; an uncompressed file
    // smaller than its announced samples is refused instead of rendered with a silent end.
    const auto announcedBytes = reader.lengthInSamples * static_cast<juce::int64>(reader.numChannels) *
                                static_cast<juce::int64>(reader.bitsPerSample / 8);
    // The division by 8 above is exact for these two formats, as other sample sizes were refused
    // earlier. For example, 20 s of 24-bit stereo at 48000 Hz is 960000 * 2 * 3 = 5760000 bytes,
    // and a smaller file is refused.
    if ((result.formatName == "WAV" || result.formatName == "AIFF") && file.getSize() < announcedBytes)
        return fail(quoted(file) + " is cut off: its header announces " +
                    juce::String(static_cast<double>(reader.lengthInSamples) / reader.sampleRate, 3) +
                    " s of audio, but the file is too short to hold it");
    return result;
}

// The sample rate is a divisor and must not be zero. A bit depth of 0 drops that part of the text,
// as for MP3 input; 22050 frames at 44100 Hz give "0.500 s".
juce::String describeAudio(const juce::String& formatName, double sampleRate, int channels, int bits,
                           juce::int64 frames)
{
    return formatName + ", " + juce::String(juce::roundToInt(sampleRate)) + " Hz, " +
           (channels == 1   ? "mono"
            : channels == 2 ? "stereo"
                            : juce::String(channels) + " channels") +
           (bits > 0 ? ", " + juce::String(bits) + " bit" : juce::String()) + ", " +
           juce::String(static_cast<double>(frames) / sampleRate, 3) + " s";
}

// Text goes out as UTF-8 without a byte order mark and with its line endings as they are. The
// stream is a temporary that is destroyed at the end of its statement, so it is flushed and closed
// before commit runs.
juce::Result writeTextFile(const juce::File& destination, const juce::String& text, bool force)
{
    if (auto check = PendingFile::checkDestination(destination, force); check.failed())
        return check;
    PendingFile pending(destination);
    pending.createStream()->writeText(text, false, false, nullptr);
    return pending.commit();
}

// The format manager is kept by reference and has to outlive this object, since both open and
// commit use it. The destination is not checked until open.
AudioOutputFile::AudioOutputFile(juce::AudioFormatManager& formatManager, const juce::File& destination,
                                 bool forced)
    : formats(formatManager), pending(destination), force(forced)
{
}

// To be called once, before write. A problem with the destination, extension or bit depth is
// reported before the temporary stream is created.
juce::Result AudioOutputFile::open(double sampleRate, int channels, std::optional<int> requestedBits,
                                   int inputBits)
{
    const auto& destination = pending.getDestination();
    if (auto check = PendingFile::checkDestination(destination, force); check.failed())
        return check;

    const auto extension = destination.getFileExtension();
    // The lookup finds only formats registered with the manager, so the caller must have
    // registered them first.
    auto* format = extension.isNotEmpty() ? formats.findFormatForFileExtension(extension) : nullptr;
    if (format == nullptr)
        return juce::Result::fail(quoted(destination) + ": " +
                                  (extension.isEmpty() ? juce::String("no file extension")
                                                       : "unknown output format \"" + extension + "\"") +
                                  "; use .wav, .aiff or .flac");

    const auto depths = format->getPossibleBitDepths();
    // An explicit request that the format cannot hold is an error and is not replaced by a near
    // value.
    if (requestedBits && !depths.contains(*requestedBits))
    {
        // Builds the list for the message, leaving out depths under 16 although a request for one
        // that the format holds passes the test above. For FLAC, 16 and 24 give "16 or 24"; 16, 24
        // and 32 would give "16, 24 or 32".
        juce::StringArray list;
        for (auto d : depths)
            if (d >= 16)
                list.add(juce::String(d));
        const auto last = list[list.size() - 1];
        list.removeString(last);
        const auto choices = list.isEmpty() ? last : list.joinIntoString(", ") + " or " + last;
        return juce::Result::fail(shortFormatName(*format) + " files hold " + choices + " bits, not " +
                                  juce::String(*requestedBits));
    }
    // With no request, a 16-bit input stays at 16, an 8-bit one goes to 24, a 32-bit one going to
    // FLAC gets 24, and a lossy one, whose depth is 0, gets 24.
    bits = requestedBits ? *requestedBits : (inputBits >= 16 && depths.contains(inputBits) ? inputBits : 24);

    auto stream = pending.createStream();
    // The writer takes over the stream only if it is created; on failure the unique_ptr still owns
    // the stream and frees it, hence the release after the null check.
    writer.reset(
        format->createWriterFor(stream.get(), sampleRate, static_cast<unsigned>(channels), bits, {}, 0));
    if (writer == nullptr)
        return juce::Result::fail("cannot write a " + shortFormatName(*format) + " file with " +
                                  juce::String(bits) + " bits at " +
                                  juce::String(juce::roundToInt(sampleRate)) + " Hz");
    stream.release(); // the writer owns it now
    formatName = shortFormatName(*format);
    // Kept for the comparison in commit.
    numChannels = channels;
    return juce::Result::ok();
}

// Needs a successful open. A block of no samples succeeds without touching the writer.
juce::Result AudioOutputFile::write(const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    jassert(writer != nullptr);
    if (numSamples > 0 && !writer->writeFromAudioSampleBuffer(buffer, startSample, numSamples))
        return juce::Result::fail("writing " + quoted(pending.getDestination()) +
                                  " failed (is the disk full?)");
    return juce::Result::ok();
}

juce::Result AudioOutputFile::commit(juce::int64 expectedFrames)
{
    writer.reset(); // completes the header and closes the file

    // A short or unreadable result is never moved into place. (A write the system refused is
    // caught by the pending file itself.)
    std::unique_ptr<juce::AudioFormatReader> check(formats.createReaderFor(pending.getTemporaryFile()));
    // Catches a file that lost frames on the way, by comparing it with the count the caller knows
    // it wrote.
    if (check == nullptr || check->lengthInSamples != expectedFrames ||
        check->numChannels != static_cast<unsigned>(numChannels))
        return juce::Result::fail("writing " + quoted(pending.getDestination()) +
                                  " failed: the finished file does not read back complete");
    // Closes the file that was opened for the check before it is moved.
    check.reset();
    return pending.commit();
}

} // namespace qo::tools
