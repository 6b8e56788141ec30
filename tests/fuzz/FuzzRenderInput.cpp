// The renderer's input stage: whatever bytes sit in a file of any of the formats it reads (the
// first byte chooses the name's extension, by which MP3 and Ogg Vorbis are found), opening it
// either refuses it or gives a reader that reads to its end with finite samples, in bounded time
// and memory.
#include "FuzzSupport.h"

#include "tools/render/AudioFiles.h"
#include "tools/render/InputSource.h"

#include <cmath>

#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qo::fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using qo::fuzz::require;
    if (size < 1)
        return 0;

    static juce::AudioFormatManager formats;
    static const bool registered = (formats.registerBasicFormats(), true);
    juce::ignoreUnused(registered);
    static const char* const extensions[]{".wav", ".aiff", ".flac", ".mp3", ".ogg"};
    const auto file = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("qo-fuzz-input-" + juce::String(static_cast<int>(::getpid())) +
                                        extensions[data[0] % 5]);
    require(file.replaceWithData(data + 1, size - 1), "the input file is written");

    auto input = qo::tools::openInputFile(formats, file);
    if (input.reader != nullptr)
    {
        require(input.error.isEmpty(), "a reader comes without an error");
        auto& reader = *input.reader;
        require(reader.numChannels >= 1 && reader.numChannels <= 2, "mono or stereo");
        require(reader.lengthInSamples > 0, "some audio");
        // Up to a minute of it: damaged lengths are refused or cut to what decodes.
        qo::tools::InputSource source(reader, std::nullopt);
        juce::AudioBuffer<float> block(static_cast<int>(reader.numChannels), 4096);
        const auto frames =
            std::min<juce::int64>(source.getLength(), static_cast<juce::int64>(reader.sampleRate * 60));
        for (juce::int64 done = 0; done < frames; done += block.getNumSamples())
        {
            const int n = static_cast<int>(std::min<juce::int64>(block.getNumSamples(), frames - done));
            if (!source.read(block, n))
                break;
            for (int ch = 0; ch < block.getNumChannels(); ++ch)
                for (int i = 0; i < n; ++i)
                    require(std::isfinite(block.getSample(ch, i)), "finite samples");
        }
    }
    else
        require(input.error.isNotEmpty(), "a refusal says why");
    file.deleteFile();
    return 0;
}
