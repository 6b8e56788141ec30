#include "tools/render/CodecCheck.h"

#include "tools/render/PendingFile.h"

#include <lame/lame.h>
#include <mpg123.h>
#include <opus/opus.h>
#include <opus/opusenc.h>

#include <algorithm>
#include <cmath>

namespace qo::tools
{

namespace
{
constexpr int mp3Kbps = 320;
constexpr int opusKbps = 160;
constexpr int opusFrame = 960; // 20 ms at 48 kHz
} // namespace

// Both codecs' encoder and decoder, and the encoded file when one is kept.
struct CodecCheck::Encoder
{
    ~Encoder()
    {
        if (lame != nullptr)
            lame_close(lame);
        if (mpg != nullptr)
            mpg123_delete(mpg);
        if (opus != nullptr)
            opus_encoder_destroy(opus);
        if (opusDecoder != nullptr)
            opus_decoder_destroy(opusDecoder);
        if (oggFile != nullptr)
            ope_encoder_destroy(oggFile);
        if (comments != nullptr)
            ope_comments_destroy(comments);
    }

    lame_global_flags* lame = nullptr;
    mpg123_handle* mpg = nullptr;
    std::vector<unsigned char> bytes; // the MP3 stream so far, kept for the file
    // The kept file, written beside its place and moved there only once it is whole.
    std::optional<PendingFile> keptFile;
    std::unique_ptr<juce::OutputStream> mp3File;

    OpusEncoder* opus = nullptr;
    OpusDecoder* opusDecoder = nullptr;
    OggOpusEnc* oggFile = nullptr;
    OggOpusComments* comments = nullptr;
    std::vector<float> pending; // interleaved frames short of a whole Opus frame
    // Working room, kept from block to block.
    std::vector<unsigned char> chunk;
    std::vector<float> pcm;
};

CodecCheck::CodecCheck(Codec c, double sampleRate, int numChannels, const juce::File& encodedFile)
    : codec(c), channels(numChannels), encoder(std::make_unique<Encoder>())
{
    codecRate = codec == Codec::opus ? 48000.0 : std::min(sampleRate, 48000.0);
    if (codecRate != sampleRate)
    {
        converter.emplace(sampleRate, codecRate, channels, false);
        convertedScratch.resize(static_cast<size_t>(channels));
    }
    meter = std::make_unique<LoudnessMeter>(channels, codecRate, true);
    auto& e = *encoder;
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
        if (e.lame == nullptr || lame_init_params(e.lame) < 0 || e.mpg == nullptr ||
            mpg123_param(e.mpg, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT | MPG123_QUIET, 0.0) != MPG123_OK ||
            mpg123_open_feed(e.mpg) != MPG123_OK)
            error = "the MP3 encoder or decoder cannot start at " + juce::String(codecRate) + " Hz";
        if (encodedFile != juce::File())
        {
            e.keptFile.emplace(encodedFile);
            e.mp3File = e.keptFile->createStream();
        }
    }
    else
    {
        e.opus = opus_encoder_create(48000, channels, OPUS_APPLICATION_AUDIO, &status);
        e.opusDecoder = opus_decoder_create(48000, channels, &status);
        if (e.opus == nullptr || e.opusDecoder == nullptr ||
            opus_encoder_ctl(e.opus, OPUS_SET_BITRATE(opusKbps * 1000)) != OPUS_OK)
            error = "the Opus encoder or decoder cannot start";
        if (encodedFile != juce::File())
        {
            e.keptFile.emplace(encodedFile);
            e.comments = ope_comments_create();
            e.oggFile = ope_encoder_create_file(e.keptFile->getTemporaryFile().getFullPathName().toRawUTF8(),
                                                e.comments, 48000, channels, 0, &status);
            if (e.oggFile == nullptr ||
                ope_encoder_ctl(e.oggFile, OPUS_SET_BITRATE(opusKbps * 1000)) != OPE_OK)
                error = "cannot write \"" + encodedFile.getFullPathName() + "\"";
        }
    }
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

void CodecCheck::encode(const float* const* in, int n)
{
    auto& e = *encoder;
    if (codec == Codec::mp3)
    {
        auto& chunk = e.chunk;
        chunk.resize(static_cast<size_t>(n + n / 4 + 7200));
        const int made = n > 0 ? lame_encode_buffer_ieee_float(e.lame, in[0], in[channels > 1 ? 1 : 0], n,
                                                               chunk.data(), static_cast<int>(chunk.size()))
                               : lame_encode_flush(e.lame, chunk.data(), static_cast<int>(chunk.size()));
        if (made <= 0)
            return;
        if (e.mp3File != nullptr)
            e.mp3File->write(chunk.data(), static_cast<size_t>(made));
        mpg123_feed(e.mpg, chunk.data(), static_cast<size_t>(made));
        auto& pcm = e.pcm;
        pcm.resize(static_cast<size_t>(8192 * channels));
        while (true)
        {
            size_t bytes = 0;
            const int status = mpg123_read(e.mpg, pcm.data(), pcm.size() * sizeof(float), &bytes);
            measure(pcm.data(), static_cast<int>(bytes / sizeof(float)) / channels);
            if (status != MPG123_OK && status != MPG123_NEW_FORMAT)
                break;
        }
        return;
    }

    for (int i = 0; i < n; ++i)
        for (int ch = 0; ch < channels; ++ch)
            e.pending.push_back(in[ch][i]);
    if (n == 0) // the end: the last frame filled up with silence
        e.pending.resize(static_cast<size_t>((e.pending.size() / channels + opusFrame - 1) / opusFrame *
                                             opusFrame * channels),
                         0.0f);
    const size_t frameValues = static_cast<size_t>(opusFrame * channels);
    auto& packet = e.chunk;
    packet.resize(4000);
    auto& pcm = e.pcm;
    pcm.resize(frameValues);
    size_t used = 0;
    for (; e.pending.size() - used >= frameValues; used += frameValues)
    {
        if (e.oggFile != nullptr)
            ope_encoder_write_float(e.oggFile, e.pending.data() + used, opusFrame);
        const int bytes = opus_encode_float(e.opus, e.pending.data() + used, opusFrame, packet.data(),
                                            static_cast<opus_int32>(packet.size()));
        if (bytes > 0)
            measure(pcm.data(),
                    opus_decode_float(e.opusDecoder, packet.data(), bytes, pcm.data(), opusFrame, 0));
    }
    e.pending.erase(e.pending.begin(), e.pending.begin() + static_cast<std::ptrdiff_t>(used));
}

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
    juce::AudioBuffer<float> part(const_cast<float* const*>(buffer.getArrayOfReadPointers()), channels,
                                  startSample, numSamples);
    for (auto& channel : convertedScratch)
        channel.clear();
    converter->process(part, numSamples, convertedScratch);
    std::vector<const float*> in;
    for (const auto& channel : convertedScratch)
        in.push_back(channel.data());
    encode(in.data(), static_cast<int>(convertedScratch[0].size()));
}

juce::Result CodecCheck::finish()
{
    if (!error.isEmpty())
        return juce::Result::fail(error);
    if (converter)
    {
        for (auto& channel : convertedScratch)
            channel.clear();
        converter->process(juce::AudioBuffer<float>(channels, 1), 0, convertedScratch);
        std::vector<const float*> in;
        for (const auto& channel : convertedScratch)
            in.push_back(channel.data());
        if (const int n = static_cast<int>(convertedScratch[0].size()); n > 0)
            encode(in.data(), n);
    }
    encode(nullptr, 0);
    auto& e = *encoder;
    if (!e.keptFile)
        return juce::Result::ok();
    bool finished = true;
    if (e.oggFile != nullptr)
    {
        finished = ope_encoder_drain(e.oggFile) == OPE_OK;
        ope_encoder_destroy(e.oggFile); // closes the file
        e.oggFile = nullptr;
    }
    e.mp3File.reset();
    return e.keptFile->commit(finished);
}

} // namespace qo::tools
