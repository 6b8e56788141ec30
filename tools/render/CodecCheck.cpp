/*
 * Encodes the rendered audio to MP3 or Opus, decodes the result at once and measures its true peak
 * and the samples beyond full scale. Blocks enter through add, pass the rate converter if there is
 * one, and go to encode; MP3 data is decoded there, while Opus packets return through a callback
 * to decodeOpusPacket. Both paths end in measure. finish must follow the last add, because the
 * converter and the codecs hold samples back. A setup failure is kept as text in error, after
 * which add does nothing and finish reports it.
 */
#include "tools/render/CodecCheck.h"

#include "tools/render/PendingFile.h"

#include <lame/lame.h>
#include <mpg123.h>
#include <opus/opus.h>
#include <opus/opusenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qo::tools
{

namespace
{
constexpr int mp3Kbps = 320;
constexpr int opusKbps = 160;
constexpr int opusMaxFrame = 5760; // 120 ms at 48 kHz, the longest packet
} // namespace

// Both codecs' encoder and decoder, and the encoded file when one is kept.
struct CodecCheck::Encoder
{
    // Each handle is tested because the constructor may have stopped short of creating it, and a
    // codec leaves the other one's handles null. The kept stream is a member and outlives this
    // body, so a callback made while closing still finds it.
    ~Encoder()
    {
        if (lame != nullptr)
            lame_close(lame);
        if (mpg != nullptr)
        {
            mpg123_close(mpg);
            mpg123_delete(mpg);
        }
        if (opusDecoder != nullptr)
            opus_decoder_destroy(opusDecoder);
        if (oggStream != nullptr)
            ope_encoder_destroy(oggStream);
        if (comments != nullptr)
            ope_comments_destroy(comments);
    }

    lame_global_flags* lame = nullptr;
    mpg123_handle* mpg = nullptr;

    OggOpusEnc* oggStream = nullptr; // the Ogg Opus stream, measured packet by packet as it is made
    OpusDecoder* opusDecoder = nullptr;
    OggOpusComments* comments = nullptr;

    // The kept file, written beside its place and moved there only once it is whole: exactly the
    // stream that was decoded and measured.
    std::optional<PendingFile> keptFile;
    std::unique_ptr<juce::OutputStream> keptStream;
    // Working room, kept from block to block.
    std::vector<unsigned char> chunk;
    // Interleaved floats: decoder output for MP3, encoder input for Opus.
    std::vector<float> pcm;
};

// Does not throw on a codec failure; the caller finds out through getError. The Encoder lives on
// the heap, so the address given to the Opus callbacks stays fixed.
CodecCheck::CodecCheck(Codec c, double sampleRate, int numChannels, const juce::File& encodedFile)
    : codec(c), channels(numChannels), encoder(std::make_unique<Encoder>())
{
    // Opus runs at 48000 Hz here whatever comes in. MP3 keeps a rate up to 48000, so 44100 stays
    // as it is and 96000 becomes 48000.
    codecRate = codec == Codec::opus ? 48000.0 : std::min(sampleRate, 48000.0);
    if (codecRate != sampleRate)
    {
        // An empty converter means that the rates match and add can pass its samples straight to
        // encode.
        converter.emplace(sampleRate, codecRate, channels, false);
        convertedScratch.resize(static_cast<size_t>(channels));
    }
    // Runs at the codec's rate, since it measures decoded audio and not the input.
    meter = std::make_unique<LoudnessMeter>(channels, codecRate, true);
    auto& e = *encoder;
    // A default-constructed File means that no encoded copy is wanted.
    if (encodedFile != juce::File())
    {
        e.keptFile.emplace(encodedFile);
        e.keptStream = e.keptFile->createStream();
    }
    int status = 0;
    if (codec == Codec::mp3)
    {
        e.lame = lame_init();
        if (e.lame != nullptr)
        {
            lame_set_in_samplerate(e.lame, static_cast<int>(codecRate));
            lame_set_num_channels(e.lame, channels);
            lame_set_mode(e.lame, channels == 1 ? MONO : JOINT_STEREO);
            lame_set_brate(e.lame, mp3Kbps);
            lame_set_quality(e.lame, 5); // LAME's own default: good, and fast enough to check while rendering
        }
        e.mpg = mpg123_new(nullptr, nullptr);
        // The null tests come first so that the calls after them get valid handles, and
        // lame_init_params has to follow the settings it puts into effect. Forced float output is
        // what lets encode read straight into a float buffer and keeps peaks above 1.0 from being
        // clipped.
        if (e.lame == nullptr || lame_init_params(e.lame) < 0 || e.mpg == nullptr ||
            mpg123_param(e.mpg, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_QUIET, 0.0) != MPG123_OK ||
            mpg123_open_feed(e.mpg) != MPG123_OK)
            error = "the MP3 encoder or decoder cannot start at " + juce::String(codecRate) + " Hz";
    }
    else
    {
        // libopusenc expects 0 for success. With no kept stream the bytes are dropped and reported
        // as written, so the encoder goes on and the measurement does not depend on a file.
        static const OpusEncCallbacks callbacks{
            [](void* user, const unsigned char* bytes, opus_int32 length)
            {
                auto& kept = static_cast<Encoder*>(user)->keptStream;
                return kept == nullptr || kept->write(bytes, static_cast<size_t>(length)) ? 0 : 1;
            },
            [](void*) { return 0; }};
        e.comments = ope_comments_create();
        e.opusDecoder = opus_decoder_create(48000, channels, &status);
        e.oggStream = e.comments != nullptr ? ope_encoder_create_callbacks(&callbacks, &e, e.comments, 48000,
                                                                           channels, 0, &status)
                                            : nullptr;
        // Captures nothing, so the + below can turn it into the plain function pointer a variadic
        // control call needs. The CodecCheck itself arrives as the user pointer.
        const auto onPacket = [](void* user, const unsigned char* packet, opus_int32 length, opus_uint32)
        { static_cast<CodecCheck*>(user)->decodeOpusPacket(packet, length); };
        // The last control call stores the encoder's look-ahead in opusSkip, the number of frames
        // decodeOpusPacket drops at the start.
        if (e.oggStream == nullptr || e.opusDecoder == nullptr ||
            ope_encoder_ctl(e.oggStream, OPUS_SET_BITRATE(opusKbps * 1000)) != OPE_OK ||
            ope_encoder_ctl(e.oggStream, OPE_SET_PACKET_CALLBACK(+onPacket, this)) != OPE_OK ||
            ope_encoder_ctl(e.oggStream, OPUS_GET_LOOKAHEAD(&opusSkip)) != OPE_OK)
            error = "the Opus encoder or decoder cannot start";
    }
    // Tested last, so its message replaces a codec error if both occur.
    if (!meter->isValid())
        error =
            "cannot measure " + juce::String(channels) + " channels at " + juce::String(codecRate) + " Hz";
}

CodecCheck::~CodecCheck() = default;

juce::String CodecCheck::describe() const
{
    return codec == Codec::mp3 ? "MP3 " + juce::String(mp3Kbps) + " kb/s"
                               : "Opus " + juce::String(opusKbps) + " kb/s";
}

// Splits interleaved frames into channels for the meter. Overs are counted per sample and channel:
// a stereo frame with both sides above full scale adds 2, and a sample of exactly 1.0 adds none.
void CodecCheck::measure(const float* interleaved, int frames)
{
    if (frames <= 0)
        return;
    decoded.setSize(channels, frames, false, false, true);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
        {
            const float v = interleaved[i * channels + ch];
            decoded.setSample(ch, i, v);
            overs += std::abs(v) > 1.0f ? 1 : 0;
        }
    meter->add(decoded, 0, frames);
}

// For MP3 this encodes, keeps, decodes and measures in one go. For Opus it hands over the samples,
// and the measuring happens inside the library's packet callback.
void CodecCheck::encode(const float* const* in, int n)
{
    auto& e = *encoder;
    if (codec == Codec::mp3)
    {
        auto& chunk = e.chunk;
        // LAME's worst case is 1.25 times the samples plus 7200 bytes, which also covers the
        // flush: 512 frames get 7840 bytes.
        chunk.resize(static_cast<size_t>(n + n / 4 + 7200));
        // With no frames the input pointers are not touched, so finish may pass null. Mono gives
        // the one channel for both sides.
        const int made = n > 0 ? lame_encode_buffer_ieee_float(e.lame, in[0], in[channels > 1 ? 1 : 0], n,
                                                               chunk.data(), static_cast<int>(chunk.size()))
                               : lame_encode_flush(e.lame, chunk.data(), static_cast<int>(chunk.size()));
        // LAME collects samples into frames, so a short block may yield no bytes yet.
        if (made <= 0)
            return;
        if (e.keptStream != nullptr)
            e.keptStream->write(chunk.data(), static_cast<size_t>(made));
        mpg123_feed(e.mpg, chunk.data(), static_cast<size_t>(made));
        auto& pcm = e.pcm;
        pcm.resize(static_cast<size_t>(8192 * channels));
        while (true)
        {
            // A read can deliver samples together with the status that ends the loop, so they are
            // measured before the status is looked at. MPG123_NEW_FORMAT announces the stream's
            // format and is not an end; decoded data may follow.
            size_t bytes = 0;
            const int status = mpg123_read(e.mpg, pcm.data(), pcm.size() * sizeof(float), &bytes);
            measure(pcm.data(), static_cast<int>(bytes / sizeof(float)) / channels);
            if (status != MPG123_OK && status != MPG123_NEW_FORMAT)
                break;
        }
        return;
    }

    // libopusenc frames the samples itself; each packet it makes comes back to decodeOpusPacket.
    auto& pcm = e.pcm;
    // libopusenc takes interleaved samples: frame i of channel ch goes to i * channels + ch.
    pcm.resize(static_cast<size_t>(n * channels));
    for (int i = 0; i < n; ++i)
        for (int ch = 0; ch < channels; ++ch)
            pcm[static_cast<size_t>(i * channels + ch)] = in[ch][i];
    // Counted first: the packets this write makes, measured within it, may hold these frames.
    opusFramesIn += n;
    if (n > 0)
        ope_encoder_write_float(e.oggStream, pcm.data(), n);
}

// Called by libopusenc during encode and during the drain in finish, not by this class directly.
// Keeps opusSkip and the two frame counters in step so that the measured length matches the input.
void CodecCheck::decodeOpusPacket(const unsigned char* packet, int length)
{
    // The stream's header packets come this way too.
    if (length >= 8 && (std::memcmp(packet, "OpusHead", 8) == 0 || std::memcmp(packet, "OpusTags", 8) == 0))
        return;
    opusPcm.resize(static_cast<size_t>(opusMaxFrame * channels));
    const int frames =
        opus_decode_float(encoder->opusDecoder, packet, length, opusPcm.data(), opusMaxFrame, 0);
    // The stream's pre-skip (the encoder's look-ahead) and what its last packet holds past the end
    // are dropped by every player: they are not measured.
    const int skipped = std::clamp(opusSkip, 0, std::max(0, frames));
    // The skip may span several packets. With 312 frames to drop and a packet of 960, this one
    // takes all 312 and leaves 648; a later packet then loses none.
    opusSkip -= skipped;
    // Limited by what went in but is not yet measured. After 1000 frames in and 648 measured, the
    // next packet of 960 counts for 352, and the padding behind them is left out.
    const auto heard =
        static_cast<int>(std::clamp<juce::int64>(opusFramesIn - opusFramesOut, 0, frames - skipped));
    opusFramesOut += heard;
    if (heard > 0)
        measure(opusPcm.data() + skipped * channels, heard);
}

// Returns silently after a setup error, which finish reports. The buffer must hold at least as
// many channels as the constructor was told.
void CodecCheck::add(const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (!error.isEmpty() || numSamples <= 0)
        return;
    if (!converter)
    {
        std::vector<const float*> in(static_cast<size_t>(channels));
        for (int ch = 0; ch < channels; ++ch)
            in[(size_t)ch] = buffer.getReadPointer(ch, startSample);
        encode(in.data(), numSamples);
        return;
    }
    // A view of the caller's samples, not a copy; this AudioBuffer constructor asks for writable
    // pointers, hence the cast.
    juce::AudioBuffer<float> part(const_cast<float* const*>(buffer.getArrayOfReadPointers()), channels,
                                  startSample, numSamples);
    // Emptied but with its memory kept, so nothing of the last block is encoded twice.
    for (auto& channel : convertedScratch)
        channel.clear();
    converter->process(part, numSamples, convertedScratch);
    std::vector<const float*> in;
    for (const auto& channel : convertedScratch)
        in.push_back(channel.data());
    // The converter may give nothing yet (its filter's delay): an encode of no frames would end the
    // stream.
    if (const int n = static_cast<int>(convertedScratch[0].size()); n > 0)
        encode(in.data(), n);
}

// The order matters: first the converter's remainder, then the codec's own tail, then the file.
// Ending the codec first would leave the converter's last samples with no stream to go to.
juce::Result CodecCheck::finish()
{
    if (!error.isEmpty())
        return juce::Result::fail(error);
    if (converter)
    {
        for (auto& channel : convertedScratch)
            channel.clear();
        // Passes no samples, so the buffer of one frame is a mere placeholder; whatever the
        // converter gives back is encoded before the stream ends.
        converter->process(juce::AudioBuffer<float>(channels, 1), 0, convertedScratch);
        std::vector<const float*> in;
        for (const auto& channel : convertedScratch)
            in.push_back(channel.data());
        if (const int n = static_cast<int>(convertedScratch[0].size()); n > 0)
            encode(in.data(), n);
    }
    auto& e = *encoder;
    // Stays true for MP3, whose flush goes through encode and returns no status.
    bool finished = true;
    if (codec == Codec::mp3)
        encode(nullptr, 0); // LAME's flush
    else
        finished = ope_encoder_drain(e.oggStream) == OPE_OK; // the last packets, measured too
    if (!e.keptFile)
        return juce::Result::ok();
    // The stream is closed before the commit, so that buffered bytes are in the file by then. The
    // commit is told whether the Opus drain succeeded.
    e.keptStream.reset();
    return e.keptFile->commit(finished);
}

} // namespace qo::tools
