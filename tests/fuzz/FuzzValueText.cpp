// Texts typed into a value readout: the readout's own commit path (open the editor with a click,
// type, press Return) must leave every parameter sound and its text showable, whatever was typed.
#include "FuzzSupport.h"

#include "gui/Theme.h"
#include "gui/ValueChip.h"

#include <array>
#include <memory>

using qo::plugins::qolimiter::Processor;

namespace
{

juce::MouseEvent releaseInside(juce::Component& component)
{
    const juce::Point<float> at{10.0f, 10.0f};
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys{},
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                            &component, now, at, now, 1, false);
}

struct Readouts
{
    Readouts()
    {
        processor.setRateAndBufferSizeDetails(48000.0, 64);
        processor.prepareToPlay(48000.0, 64);
        const std::array<const char*, 3> ids{"inGain", "ceiling", "release"};
        for (size_t i = 0; i < ids.size(); ++i)
        {
            chips[i] = std::make_unique<qo::gui::ValueChip>(processor.getStateManager(), ids[i], theme, "");
            chips[i]->setSize(120, 30);
            qo::gui::ValueChip::SkinStyle style;
            style.anchor = {60.0f, 20.0f};
            style.ink = juce::Colours::white;
            style.maxWidth = 100.0f;
            chips[i]->setSkinStyle(style);
        }
    }

    Processor processor;
    qo::gui::Theme theme = qo::gui::makeLimiterTheme();
    std::array<std::unique_ptr<qo::gui::ValueChip>, 3> chips;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qo::fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using qo::fuzz::require;
    static Readouts readouts;
    if (size == 0)
        return 0;

    auto& chip = *readouts.chips[data[0] % readouts.chips.size()];
    const auto text = qo::fuzz::textFrom(data + 1, size - 1);

    chip.mouseUp(releaseInside(chip));
    // The click opens the editor from a timer, once no double-click can follow; the fuzzer fires it
    // at once rather than wait for it.
    auto& clickTimer = (juce::Timer&)chip;
    require(clickTimer.isTimerRunning(), "a click starts the editor's timer");
    clickTimer.timerCallback();
    require(chip.isEditing(), "the timer opens the editor");
    chip.getEditor()->setText(text, false);
    chip.getEditor()->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    // The editor hands Return over through the message loop.
    for (int turn = 0; turn < 100 && chip.isEditing(); ++turn)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(0);
    require(!chip.isEditing(), "Return closes the editor");

    qo::fuzz::requireSoundParameters(readouts.processor);
    // The new value is drawn as the readout shows it.
    juce::Image image(juce::Image::ARGB, 120, 30, true);
    juce::Graphics g(image);
    chip.paintEntireComponent(g, false);
    require(chip.displayText().isNotEmpty(), "readout text");
    qo::fuzz::requireSoundOutput(readouts.processor);

    // The closed editor is deleted from the message loop, and the next input starts at the defaults.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(0);
    for (auto* parameter : readouts.processor.getParameters())
        parameter->setValueNotifyingHost(parameter->getDefaultValue());
    return 0;
}
