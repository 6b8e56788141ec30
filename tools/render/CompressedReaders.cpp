/*
 * Turns an MP3 or Ogg Vorbis file into a JUCE reader by letting the codec library open the path
 * itself. The base class owns the read loop, the current position and the stop flag, while the
 * subclasses supply decoding and seeking through its virtual calls. A constructor that fails
 * leaves its reader invalid, and the factory then hands back null in its place. Reads that follow
 * on from each other need no seek.
 */
#include "tools/render/CompressedReaders.h"

#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <vector>

namespace qo::tools
{

namespace
{

// Decoders hand out interleaved frames from where they stand; a read elsewhere seeks first.
class DecodingReader : public juce::AudioFormatReader
{
public:
    using juce::AudioFormatReader::AudioFormatReader;

    // The int pointers carry float data, as JUCE expects when usesFloatingPointData is set. In a
    // file of 1000 frames, a request for 400 at frame 800 decodes 200, zeroes the other 200 and
    // leaves position at 1000.
    bool readSamples(int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                     juce::int64 startSampleInFile, int numSamples) override
    {
        // Once decoding has stopped (the end, or damage) nothing is sought again: a seek into a
        // damaged stream can crash the decoder.
        if (startSampleInFile != position && (stopped || !seek(startSampleInFile)))
            return false;
        int done = 0;
        // A decoder may return fewer frames than asked for, so this goes on until the request is
        // full or a call yields none.
        while (done < numSamples && !stopped)
        {
            const int got =
                decode(destSamples, numDestChannels, startOffsetInDestBuffer + done, numSamples - done);
            // Zero and negative counts both stop decoding for the rest of the reader's life, as
            // nothing clears the flag.
            stopped = got <= 0;
            done += std::max(0, got);
        }
        position = startSampleInFile + done;
        // Past the decodable end: silence, as JUCE's own readers give.
        for (int ch = 0; ch < numDestChannels; ++ch)
            if (destSamples[ch] != nullptr)
                std::fill_n(reinterpret_cast<float*>(destSamples[ch]) + startOffsetInDestBuffer + done,
                            numSamples - done, 0.0f);
        return true;
    }

protected:
    // Up to `wanted` frames into the float channels at `offset`; how many, 0 at the end.
    virtual int decode(int* const* destSamples, int numDestChannels, int offset, int wanted) = 0;
    virtual bool seek(juce::int64 frame) = 0;

    // Called by a subclass constructor once the format is known; the decode methods rely on
    // numChannels being set here.
    void setFloatFormat(double rate, int channels, juce::int64 frames)
    {
        sampleRate = rate;
        numChannels = static_cast<unsigned>(channels);
        lengthInSamples = frames;
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }

private:
    juce::int64 position = 0;
    bool stopped = false;
};

class Mp3Reader final : public DecodingReader
{
public:
    // The base gets a null stream because mpg123 opens and reads the file itself. Every early
    // return leaves valid false.
    explicit Mp3Reader(const juce::File& file) : DecodingReader(nullptr, "MP3 file")
    {
        handle = mpg123_new(nullptr, nullptr);
        if (handle == nullptr)
            return;
        // Set before opening, so that the output is float and passes the encoding check below.
        mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_QUIET, 0.0);
        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg123_open(handle, file.getFullPathName().toRawUTF8()) != MPG123_OK ||
            mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK ||
            encoding != MPG123_ENC_FLOAT_32 || mpg123_scan(handle) != MPG123_OK)
            return;
        // The scan above has walked the whole file, so this length is counted rather than
        // estimated from the bit rate.
        const auto frames = mpg123_length(handle);
        if (frames > 0 && channels > 0 && rate > 0)
        {
            setFloatFormat(static_cast<double>(rate), channels, frames);
            valid = true;
        }
    }

    ~Mp3Reader() override
    {
        if (handle != nullptr)
        {
            mpg123_close(handle);
            mpg123_delete(handle);
        }
    }

    bool isValid() const { return valid; }

private:
    int decode(int* const* destSamples, int numDestChannels, int offset, int wanted) override
    {
        const auto channels = static_cast<int>(numChannels);
        interleaved.resize(static_cast<size_t>(wanted * channels));
        size_t bytes = 0;
        const int status =
            mpg123_read(handle, interleaved.data(), interleaved.size() * sizeof(float), &bytes);
        // 4096 bytes of stereo are 1024 floats, hence 512 frames.
        const int frames = static_cast<int>(bytes / sizeof(float)) / channels;
        for (int ch = 0; ch < numDestChannels; ++ch)
            if (destSamples[ch] != nullptr && ch < channels)
                for (int i = 0; i < frames; ++i)
                    reinterpret_cast<float*>(destSamples[ch])[offset + i] =
                        interleaved[(size_t)(i * channels + ch)];
        // On any other status the frames just copied are not counted, so readSamples stops and
        // overwrites them with silence.
        return status == MPG123_OK || status == MPG123_DONE ? frames : 0;
    }

    bool seek(juce::int64 frame) override
    {
        return mpg123_seek(handle, static_cast<off_t>(frame), SEEK_SET) >= 0;
    }

    mpg123_handle* handle = nullptr;
    bool valid = false;
    std::vector<float> interleaved;
};

class VorbisReader final : public DecodingReader
{
public:
    explicit VorbisReader(const juce::File& file) : DecodingReader(nullptr, "Ogg Vorbis file")
    {
        if (ov_fopen(file.getFullPathName().toRawUTF8(), &vorbis) != 0)
            return;
        // Records that vorbis now holds resources, which the destructor must release even if the
        // format turns out unusable.
        opened = true;
        const auto* info = ov_info(&vorbis, -1);
        // A cut-off stream has no total; how far it decodes is found out by reading it.
        const auto frames = ov_pcm_total(&vorbis, -1);
        if (info != nullptr && info->channels > 0 && info->rate > 0)
        {
            // ov_pcm_total reports failure as a negative number, which becomes a length of 0 here;
            // the reader still counts as valid.
            setFloatFormat(static_cast<double>(info->rate), info->channels, std::max<juce::int64>(0, frames));
            valid = true;
        }
    }

    ~VorbisReader() override
    {
        if (opened)
            ov_clear(&vorbis);
    }

    bool isValid() const { return opened && valid; }

private:
    int decode(int* const* destSamples, int numDestChannels, int offset, int wanted) override
    {
        float** pcm = nullptr;
        int section = 0;
        const long frames = ov_read_float(&vorbis, &pcm, wanted, &section);
        if (frames <= 0)
            return 0;
        // libvorbisfile owns the pcm arrays and reuses them, so the samples are copied out before
        // the next call.
        for (int ch = 0; ch < numDestChannels; ++ch)
            if (destSamples[ch] != nullptr && ch < static_cast<int>(numChannels))
                std::copy_n(pcm[ch], frames, reinterpret_cast<float*>(destSamples[ch]) + offset);
        return static_cast<int>(frames);
    }

    bool seek(juce::int64 frame) override { return ov_pcm_seek(&vorbis, frame) == 0; }

    OggVorbis_File vorbis{};
    bool opened = false, valid = false;
};

} // namespace

// Chooses the decoder by file extension alone, not by content.
std::unique_ptr<juce::AudioFormatReader> createCompressedReader(const juce::File& file)
{
    if (file.hasFileExtension("mp3"))
    {
        auto reader = std::make_unique<Mp3Reader>(file);
        return reader->isValid() ? std::move(reader) : nullptr;
    }
    if (file.hasFileExtension("ogg;oga"))
    {
        auto reader = std::make_unique<VorbisReader>(file);
        return reader->isValid() ? std::move(reader) : nullptr;
    }
    return nullptr;
}

} // namespace qo::tools
