// The built LV2 as each kind of host users have loads it (see HostKind), against the renderer: a
// fresh instance plays at the host's settings from its first sample, in blocks of any length.
#include "Lv2Host.h"

#include <lv2/log/log.h>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

using namespace qo::tests::lv2host;
namespace fs = std::filesystem;

namespace
{

using Signal = std::vector<std::vector<float>>;

#if defined(QO_HOST_QOLIMITER) // the renderer, its files and a signal for it
// Copies the value's bytes in the machine's own order, so the fields come out little-endian, as
// WAV wants them, on a little-endian machine. Callers name T outright, which fixes each field's
// width whatever type the argument's arithmetic has.
template <typename T> void put(std::ofstream& out, T value)
{
    out.write(reinterpret_cast<const char*>(&value), sizeof value);
}

// 32-bit floating-point WAV, the renderer's lossless input and output.
void writeFloatWav(const fs::path& path, const Signal& signal, int sampleRate)
{
    // The frame count comes from the first channel, so the signal needs at least one channel and
    // the others must be no shorter.
    const auto channels = static_cast<std::uint16_t>(signal.size());
    const auto frames = static_cast<std::uint32_t>(signal.front().size());
    const std::uint32_t dataBytes = frames * channels * 4;
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36, then the samples.
    put<std::uint32_t>(out, 36 + dataBytes);
    out.write("WAVEfmt ", 8);
    put<std::uint32_t>(out, 16);
    put<std::uint16_t>(out, 3);
    put<std::uint16_t>(out, channels);
    put<std::uint32_t>(out, static_cast<std::uint32_t>(sampleRate));
    // Bytes per second, then bytes per frame: stereo at 44100 Hz gives 352800 and 8.
    put<std::uint32_t>(out, static_cast<std::uint32_t>(sampleRate) * channels * 4);
    put<std::uint16_t>(out, static_cast<std::uint16_t>(channels * 4));
    put<std::uint16_t>(out, 32);
    out.write("data", 4);
    put<std::uint32_t>(out, dataBytes);
    for (std::uint32_t i = 0; i < frames; ++i)
        for (const auto& channel : signal)
            put<float>(out, channel[i]);
}

// The samples of a 32-bit floating-point WAV, whatever chunks come before its data.
Signal readFloatWav(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Chunk fields are copied out rather than read through a cast pointer, as an offset need not
    // be aligned for a 32-bit read.
    const auto u32 = [&bytes](std::size_t at)
    {
        std::uint32_t v = 0;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    int channels = 0;
    // Chunks start after the 12 bytes of RIFF header and are padded to even length: a size of 5
    // moves on by 8 + 6, a size of 16 by 8 + 16. A file that could not be opened gives no bytes,
    // so the loop never runs and the result is empty.
    for (std::size_t at = 12; at + 8 <= bytes.size(); at += 8 + ((u32(at + 4) + 1) & ~1u))
    {
        const auto id = bytes.substr(at, 4);
        if (id == "fmt ")
        {
            std::uint16_t format = 0, count = 0, bits = 0;
            std::memcpy(&format, bytes.data() + at + 8, 2);
            std::memcpy(&count, bytes.data() + at + 10, 2);
            std::memcpy(&bits, bytes.data() + at + 22, 2);
            if (bits != 32 || (format != 3 && format != 0xFFFE))
                return {};
            channels = count;
        }
        else if (id == "data" && channels > 0)
        {
            // The smaller of the size the header claims and the bytes present, so a file cut short
            // is not read past its end. 16 bytes of stereo are 16 / 4 / 2 = 2 frames.
            const std::size_t frames =
                std::min<std::size_t>(u32(at + 4), bytes.size() - at - 8) / 4 / channels;
            Signal signal((size_t)channels, std::vector<float>(frames));
            for (std::size_t i = 0; i < frames; ++i)
                for (int ch = 0; ch < channels; ++ch)
                    std::memcpy(&signal[(size_t)ch][i], bytes.data() + at + 8 + (i * channels + ch) * 4, 4);
            return signal;
        }
    }
    return {};
}

// Music-like material with peaks for the limiter: a few partials under noise, with swells.
Signal material(int channels, int frames, int sampleRate)
{
    // The fixed seed gives the same noise on every call, so a failure can be repeated.
    std::mt19937 random(32);
    std::normal_distribution<float> noise(0.0f, 0.08f);
    Signal signal((size_t)channels, std::vector<float>((size_t)frames));
    for (int i = 0; i < frames; ++i)
    {
        const double t = double(i) / sampleRate;
        // Swings between 0.2 and 1.0, so the partials reach at most 0.55 before the noise; 6 dB of
        // gain takes that to about 1.1, above full scale.
        const double swell = 0.6 + 0.4 * std::sin(2.0 * M_PI * 1.3 * t);
        for (int ch = 0; ch < channels; ++ch)
            signal[(size_t)ch][(size_t)i] =
                static_cast<float>(swell * (0.35 * std::sin(2.0 * M_PI * (110.0 + 3 * ch) * t) +
                                            0.2 * std::sin(2.0 * M_PI * 3520.0 * t)) +
                                   noise(random));
    }
    return signal;
}

// `qolimiter render` of the signal with the look-ahead kept, as a plug-in's output has it.
Signal rendered(const Signal& input, int sampleRate, float gainDb)
{
    // The process ID keeps test programs running at the same time out of each other's files.
    const auto folder = fs::temp_directory_path() / ("qo-lv2-hosts-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    writeFloatWav(folder / "in.wav", input, sampleRate);
    juce::ChildProcess renderer;
    const juce::StringArray arguments{QO_HOST_QOLIMITER,
                                      "render",
                                      (folder / "in.wav").string(),
                                      (folder / "out.wav").string(),
                                      "--gain",
                                      juce::String(gainDb),
                                      "--keep-latency",
                                      "--bits",
                                      "32"};
    Signal output;
    // The exit code counts only once the process has ended, hence the order. A failed start, a
    // minute's timeout or an error code all leave the output empty, which the caller takes as
    // failure.
    if (renderer.start(arguments) && renderer.waitForProcessToFinish(60000) && renderer.getExitCode() == 0)
        output = readFloatWav(folder / "out.wav");
    fs::remove_all(folder);
    return output;
}
#endif

struct HostCase
{
    const char* name;
    HostKind kind;
    std::vector<int> blockLengths;
};

// The test passes 512 as the maximum block length for every host, so the blocks of 1024, 700 and
// 20000 go beyond it. The last list adds up to 44501 frames, fewer than the input's 66150, so it
// comes round again.
const HostCase hosts[]{
    {"Daw", HostKind::daw, {512}},
    {"FfmpegWithoutOptions", HostKind::ffmpeg, {1024}},
    {"AudacityWithWideOptions", HostKind::audacity, {512, 37}},
    {"Lv2applyWithNothing", HostKind::lv2apply, {1, 2, 3, 700}},
    {"UnboundedBlocksOf1To20000", HostKind::unbounded, {1, 20000, 7, 4096, 19999, 64, 1, 333}},
};

struct PluginCase
{
    // The channel count must be that of the plug-in at this URI: it shapes the input and picks the
    // test name's ending.
    const char* uri;
    int channels;
};

class Lv2HostKinds : public ::testing::TestWithParam<std::tuple<HostCase, PluginCase>>
{
};

TEST_P(Lv2HostKinds, PlaysAsTheRendererFromTheFirstSample)
{
#if !defined(QO_HOST_QOLIMITER)
    GTEST_SKIP() << "this tree builds no renderer to compare with";
#else
    const auto& [host, plugin] = GetParam();
    constexpr int rate = 44100;
    const auto input = material(plugin.channels, rate * 3 / 2, rate);
    for (const float gainDb : {6.0f, 0.0f})
    {
        SCOPED_TRACE(testing::Message() << "gain " << gainDb << " dB");
        const auto expected = rendered(input, rate, gainDb);
        // An empty result has no channels and stops here, before the loops below index into it.
        ASSERT_EQ(expected.size(), input.size()) << "the renderer failed";

        // As a host does: instantiated, activated, then its settings on the ports before the first run.
        Instance instance(plugin.uri, rate, 512, host.kind);
        ASSERT_TRUE(instance.valid());
        instance.setBySymbol("inGain", gainDb);
        const auto output = instance.process(input, host.blockLengths);
        // Compared bit for bit without a tolerance; the first differing sample ends the test
        // instead of reporting thousands.
        for (std::size_t ch = 0; ch < input.size(); ++ch)
            for (std::size_t i = 0; i < input[ch].size(); ++i)
                ASSERT_EQ(output[ch][i], expected[ch][i]) << "channel " << ch << ", sample " << i;
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(Hosts, Lv2HostKinds,
                         ::testing::Combine(::testing::ValuesIn(hosts),
                                            ::testing::Values(PluginCase{stereoUri, 2},
                                                              PluginCase{monoUri, 1})),
                         [](const auto& test)
                         {
                             return std::string(std::get<0>(test.param).name) +
                                    (std::get<1>(test.param).channels == 1 ? "Mono" : "Stereo");
                         });

// The host's log, keeping its error lines.
struct ErrorLog
{
    std::string errors;
    // The handle is this object's own address, so the log must stay where it was built for as long
    // as a plug-in may write to it.
    LV2_Log_Log feature{this, &ErrorLog::print, nullptr};

    static int print(LV2_Log_Handle handle, LV2_URID type, const char* format, ...)
    {
        // Type IDs compare equal because the plug-in is given this same table to map with. Other
        // kinds of message are dropped.
        if (type != World::get().urids().map(LV2_LOG__Error))
            return 0;
        va_list args;
        va_start(args, format);
        // Longer messages are cut to 511 characters, while the returned count is that of the full
        // text.
        char text[512];
        const int n = std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        static_cast<ErrorLog*>(handle)->errors += text;
        return n;
    }
};

// A refusal names its reason in the host's log.
TEST(Lv2HostKinds, ARefusedInstanceSaysWhyInTheHostsLog)
{
    ErrorLog log;
    auto& urids = World::get().urids();
    const LV2_Feature map{LV2_URID__map, &urids.mapFeature}, logFeature{LV2_LOG__log, &log.feature};
    const LV2_Feature* features[]{&map, &logFeature, nullptr};
    // A sample rate of zero is what provokes the refusal.
    EXPECT_EQ(lilv_plugin_instantiate(World::get().plugin(stereoUri), 0.0, features), nullptr);
    EXPECT_NE(log.errors.find("sample rate"), std::string::npos) << log.errors;
}

} // namespace
