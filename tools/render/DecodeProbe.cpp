/*
 * Decodes a FLAC, MP3 or Ogg Vorbis file from start to finish, discards the audio and reports how
 * many frames came out and what stopped it. The format name picks one of three probes, each with
 * its own decoder that it frees before returning. Each probe polls the cancel flag between
 * decoding steps, so a cancelled result holds the count reached so far.
 */
#include "tools/render/DecodeProbe.h"

#include <FLAC/stream_decoder.h>
#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include <vector>

namespace qo::tools
{

namespace
{

// A null pointer means the caller offers no way to cancel.
bool cancelled(const std::atomic<bool>* cancel)
{
    return cancel != nullptr && cancel->load();
}

juce::String flacProblem(FLAC__StreamDecoderErrorStatus status)
{
    switch (status)
    {
    case FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC:
        return "the stream breaks off or is damaged (lost sync)";
    case FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER:
        return "a damaged frame header";
    case FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH:
        return "a damaged frame (its checksum does not match)";
    default:
        return "the stream cannot be parsed";
    }
}

DecodedExtent probeFlac(const juce::File& file, const std::atomic<bool>* cancel)
{
    // The callbacks below convert to plain C function pointers and so cannot capture; they reach
    // this through the user pointer.
    struct State
    {
        DecodedExtent extent;
        bool failed = false;
    } state;
    auto* decoder = FLAC__stream_decoder_new();
    if (decoder == nullptr)
        return {0, "the FLAC decoder cannot start"};
    const auto write =
        [](const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[], void* user)
    {
        // blocksize counts samples per channel, so a stereo block of 4096 adds 4096 frames, not
        // 8192.
        static_cast<State*>(user)->extent.frames += frame->header.blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    const auto error = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* user)
    {
        auto& s = *static_cast<State*>(user);
        // One fault can set off several error callbacks; the first one names the damage and later
        // ones leave it alone.
        if (!s.failed)
            s.extent.damage = flacProblem(status);
        s.failed = true;
    };
    // The assignment inside the loop condition is intended: it stores the cancel state in the
    // result and tests it at once.
    if (FLAC__stream_decoder_init_file(decoder, file.getFullPathName().toRawUTF8(), write, nullptr, error,
                                       &state) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        state.extent.damage = "the file cannot be opened";
    else
        while (!state.failed && !(state.extent.cancelled = cancelled(cancel)))
        {
            // Kept so that the count can be put back if this step reports an error. If 8192 frames
            // stood before a step that adds 4096 and fails, the result stays 8192.
            const auto before = state.extent.frames;
            // libFLAC can return true here even after calling the error callback, which is why the
            // failed flag is checked as well. A metadata block also counts as a step and adds no
            // frames.
            if (!FLAC__stream_decoder_process_single(decoder))
            {
                // Keeps the more exact message when the error callback has already set one.
                if (state.extent.damage.isEmpty())
                    state.extent.damage = "the stream cannot be decoded";
                break;
            }
            const auto now = FLAC__stream_decoder_get_state(decoder);
            if (now == FLAC__STREAM_DECODER_END_OF_STREAM)
                break;
            // The frames written before the damage count; the one that brought it does not.
            if (state.failed)
                state.extent.frames = before;
        }
    FLAC__stream_decoder_delete(decoder);
    return state.extent;
}

DecodedExtent probeMp3(const juce::File& file, const std::atomic<bool>* cancel)
{
    DecodedExtent extent;
    auto* handle = mpg123_new(nullptr, nullptr);
    if (handle == nullptr)
        return {0, "the MP3 decoder cannot start"};
    // Stops at damage instead of skipping it: what follows would come out shifted in time.
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_QUIET | MPG123_NO_RESYNC, 0.0);
    long rate = 0;
    int channels = 0, encoding = 0;
    // The message has to be fetched from the handle before mpg123_delete frees it.
    if (mpg123_open(handle, file.getFullPathName().toRawUTF8()) != MPG123_OK ||
        mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK || channels <= 0)
        extent.damage = mpg123_strerror(handle);
    else
    {
        // Room for 8192 frames per read, whatever the channel count.
        std::vector<float> pcm(static_cast<size_t>(8192 * channels));
        while (!(extent.cancelled = cancelled(cancel)))
        {
            size_t bytes = 0;
            const int status = mpg123_read(handle, pcm.data(), pcm.size() * sizeof(float), &bytes);
            // Counted before the status is looked at, since a read that ends in MPG123_DONE or an
            // error may still have delivered samples.
            extent.frames += static_cast<juce::int64>(bytes / sizeof(float)) / channels;
            if (status == MPG123_DONE)
                break;
            // MPG123_NEW_FORMAT announces a format and is no damage, so reading goes on.
            if (status != MPG123_OK && status != MPG123_NEW_FORMAT)
            {
                extent.damage = mpg123_strerror(handle);
                break;
            }
        }
        mpg123_close(handle);
    }
    mpg123_delete(handle);
    return extent;
}

DecodedExtent probeVorbis(const juce::File& file, const std::atomic<bool>* cancel)
{
    DecodedExtent extent;
    OggVorbis_File vorbis{};
    if (ov_fopen(file.getFullPathName().toRawUTF8(), &vorbis) != 0)
        return {0, "the stream cannot be opened"};
    while (!(extent.cancelled = cancelled(cancel)))
    {
        float** pcm = nullptr;
        int section = 0;
        const long frames = ov_read_float(&vorbis, &pcm, 8192, &section);
        // Zero is the regular end of the stream, while negative values are error codes and must
        // not reach the sum below.
        if (frames == 0)
            break;
        if (frames < 0)
        {
            extent.damage = frames == OV_HOLE       ? "data are missing or damaged"
                            : frames == OV_EBADLINK ? "a damaged link in the stream"
                                                    : "the stream is damaged";
            break;
        }
        extent.frames += frames;
    }
    ov_clear(&vorbis);
    return extent;
}

} // namespace

// These names must match the ones probeDecodedExtent compares, letter for letter.
bool isProbedFormat(const juce::String& formatName)
{
    return formatName == "FLAC" || formatName == "MP3" || formatName == "Ogg Vorbis";
}

DecodedExtent probeDecodedExtent(const juce::File& file, const juce::String& formatName,
                                 const std::atomic<bool>* cancel)
{
    if (formatName == "FLAC")
        return probeFlac(file, cancel);
    if (formatName == "MP3")
        return probeMp3(file, cancel);
    if (formatName == "Ogg Vorbis")
        return probeVorbis(file, cancel);
    // A format without a probe gets a default result, so isProbedFormat is what tells it apart
    // from a file that was decoded.
    return {};
}

} // namespace qo::tools
