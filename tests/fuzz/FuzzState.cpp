// The host's state block: whatever bytes a project hands to setStateInformation, the plug-in must
// keep sound parameters, write a block that restores to itself, and go on processing.
#include "FuzzSupport.h"

#include <cmath>
#include <cstdio>
#include <memory>

using qo::plugins::qolimiter::Processor;

namespace
{

std::unique_ptr<Processor> preparedProcessor()
{
    auto processor = std::make_unique<Processor>();
    processor->setRateAndBufferSizeDetails(48000.0, 64);
    processor->prepareToPlay(48000.0, 64);
    return processor;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qo::fuzz::initialise();
    // One instance lives throughout, as in a host session, so the process-wide diagnostics are not
    // started and stopped for every input.
    static const auto anchor = std::make_unique<Processor>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using qo::fuzz::require;

    auto processor = preparedProcessor();
    processor->setStateInformation(data, static_cast<int>(size));
    qo::fuzz::requireSoundParameters(*processor);
    const float scale = processor->getStateManager().getEditorScale();
    require(std::isfinite(scale) && scale > 0.0f, "finite, positive editor scale");

    juce::MemoryBlock written;
    processor->getStateInformation(written);

    // What it writes restores to the same values in a fresh instance, which writes it back unchanged.
    auto restored = preparedProcessor();
    restored->setStateInformation(written.getData(), static_cast<int>(written.getSize()));
    for (int i = 0; i < processor->getParameters().size(); ++i)
    {
        const float saved = processor->getParameters()[i]->getValue();
        const float back = restored->getParameters()[i]->getValue();
        if (saved != back)
            std::fprintf(stderr, "%s: saved %.9g, restored %.9g\n",
                         processor->getParameters()[i]->getName(64).toRawUTF8(), saved, back);
        require(saved == back, "restored parameter equals the saved one");
    }
    juce::MemoryBlock again;
    restored->getStateInformation(again);
    require(again == written, "a restored state writes the same block");

    qo::fuzz::requireSoundOutput(*processor);
    return 0;
}
