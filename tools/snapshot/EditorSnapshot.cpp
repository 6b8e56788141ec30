/*
 * Builds a limiter and its editor in memory, brings them into the requested state and draws the
 * editor into an image; it also parses the command line that describes that state. Processor state
 * is set before the editor is created, then size and language, then the optional signal, and last
 * the help, preset panel and tooltip. The signal is produced here and run through the processor
 * tick by tick, with the meter views' timer callbacks called by hand. The message loop then runs
 * briefly before the picture is taken.
 */
#include "tools/snapshot/EditorSnapshot.h"

#include "gui/porzellan/GainReductionView.h"
#include "gui/porzellan/LevelMetersView.h"
#include "plugins/qolimiter/Editor.h"
#include "plugins/qolimiter/Processor.h"

#include <cmath>

namespace qo::tools
{

namespace
{
constexpr double sampleRate = 48000.0;
// 1584 / 48000 is 0.033 s, which has to agree with the 33.0 ms that feedSignal adds to its clock
// for each block.
constexpr int tickSamples = 1584; // 33 ms, one editor tick

// Searches the whole tree below root, but does not test root itself. View cannot be deduced from a
// lambda passed as a std::function, so callers have to name it.
template <typename View> void forEachView(juce::Component& root, const std::function<void(View&)>& visit)
{
    for (auto* child : root.getChildren())
    {
        if (auto* view = dynamic_cast<View*>(child))
            visit(*view);
        forEachView<View>(*child, visit);
    }
}

// A drum-like programme: decaying noise bursts on a bass tone, hot enough to be limited.
void fillProgramme(juce::AudioBuffer<float>& buffer, juce::int64 start, juce::Random& random)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        // Counting from the start of the programme, not of the block, keeps the tone's phase and
        // the beat continuous across blocks.
        const auto n = start + i;
        const double t = (double)n / sampleRate;
        // The burst restarts every half second and decays quickly: after 0.1 s its envelope is
        // exp(-1.2), about 0.30.
        const double beat = std::fmod(t, 0.5);
        const double env = std::exp(-beat * 12.0);
        const double tone = 0.45 * std::sin(2.0 * juce::MathConstants<double>::pi * 55.0 * t);
        // The tone is the same in all channels, but the noise is drawn anew for each. Together
        // they can reach 0.45 + 1.6 = 2.05, about 6 dB over full scale.
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.setSample(c, i, (float)(tone + env * 1.6 * (random.nextFloat() * 2.0f - 1.0f)));
    }
}

void feedSignal(qo::plugins::qolimiter::Processor& processor, juce::Component& editor, float seconds)
{
    double now = juce::Time::getMillisecondCounterHiRes();
    const auto clock = [&now] { return now; };
    forEachView<qo::gui::porzellan::GainReductionView>(editor, [&](auto& v) { v.clock = clock; });
    forEachView<qo::gui::porzellan::LevelMetersView>(editor, [&](auto& v) { v.clock = clock; });

    juce::AudioBuffer<float> buffer(2, tickSamples);
    juce::MidiBuffer midi;
    // The fixed seed gives the same noise on every run, so pictures can be compared.
    juce::Random random(1234);
    // Rounded up to whole ticks: 1 s needs 30.3 blocks, so 31 are run.
    const int ticks = (int)std::ceil(seconds * sampleRate / tickSamples);
    for (int tick = 0; tick < ticks; ++tick)
    {
        // processBlock works in place and leaves its output in the buffer, so the programme is
        // written afresh for each tick.
        fillProgramme(buffer, (juce::int64)tick * tickSamples, random);
        processor.processBlock(buffer, midi);
        // Time moves on before the callbacks, so the views see one tick passed for the block just
        // processed.
        now += 33.0;
        forEachView<qo::gui::porzellan::GainReductionView>(editor, [](auto& v) { v.timerCallback(); });
        forEachView<qo::gui::porzellan::LevelMetersView>(editor, [](auto& v) { v.timerCallback(); });
    }
}
} // namespace

juce::Image snapshotEditor(const SnapshotOptions& options)
{
    qo::plugins::qolimiter::Processor processor;
    processor.setPlayConfigDetails(2, 2, sampleRate, tickSamples);
    // Uses the same rate and block size as feedSignal, and has to come before its first
    // processBlock.
    processor.prepareToPlay(sampleRate, tickSamples);

    auto& state = processor.getStateManager();
    // This switches slots and does not select one, so it counts on a new processor starting in
    // slot A.
    if (options.slotB)
        state.toggleSlot();
    if (options.bypass)
        if (auto* bypass = processor.getBypassParameter())
            bypass->setValueNotifyingHost(1.0f);

    std::unique_ptr<juce::AudioProcessorEditor> created(processor.createEditor());
    // The cast to a reference throws if the processor returns another kind of editor, so no null
    // check follows.
    auto& editor = dynamic_cast<qo::plugins::qolimiter::Editor&>(*created);
    using qo::plugins::qolimiter::Processor;
    editor.setSize(juce::roundToInt((float)Processor::editorWidth * options.scale),
                   juce::roundToInt((float)Processor::editorHeight * options.scale));

    // Any other value, the empty one included, leaves the editor's language as it is.
    if (options.language == "de")
        editor.setLanguage(qo::gui::i18n::Lang::deutsch);
    else if (options.language == "tr")
        editor.setLanguage(qo::gui::i18n::Lang::tuerkce);
    else if (options.language == "en")
        editor.setLanguage(qo::gui::i18n::Lang::english);

    if (options.signalSeconds > 0.0f)
        feedSignal(processor, editor, options.signalSeconds);
    if (options.help)
        editor.getTooltipLayer().toggleHelpMode();
    if (options.presetPanel && editor.getHeader().onPresetNameClicked)
        editor.getHeader().onPresetNameClicked();
    // Only direct children of the body are searched. An ID that matches no knob gives a picture
    // without a tooltip and no error.
    if (options.tooltip.isNotEmpty())
        for (auto* child : editor.getBody().getChildren())
            if (auto* knob = dynamic_cast<qo::gui::Knob*>(child);
                knob != nullptr && knob->getComponentID() == options.tooltip)
                editor.getTooltipLayer().pointAt(*knob, knob->getProperties()["qoTooltip"].toString());

    // Let the lamps, the header and the tooltip catch up as they would on screen.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(options.tooltip.isNotEmpty() ? 1200 : 120);
    // Called by hand once more, so the front is refreshed right before the picture, wherever its
    // own timer stands.
    editor.getFront().timerCallback();

    // The pixel scale multiplies the image size, not the layout: an editor 800 wide at scale 2
    // gives an image 1600 wide.
    auto image = editor.createComponentSnapshot(editor.getLocalBounds(), true, options.pixelScale);
    // The editor works on the processor, so it is destroyed before the processor's resources are
    // released.
    created.reset();
    processor.releaseResources();
    return image;
}

bool parseSnapshotArguments(const juce::StringArray& arguments, SnapshotOptions& options, juce::File& output,
                            juce::String& error)
{
    // Reads the argument after the option and moves i onto it, so the main loop does not see it
    // again. A minus sign or an exponent is refused, and target is written only once the value has
    // passed the range check.
    const auto number = [&](int& i, float low, float high, float& target)
    {
        if (i + 1 >= arguments.size())
            return false;
        const auto text = arguments[++i];
        const float v = text.getFloatValue();
        if (!text.containsOnly("0123456789.") || v < low || v > high)
            return false;
        target = v;
        return true;
    };

    for (int i = 0; i < arguments.size(); ++i)
    {
        // The reference stays on the option even when i moves on to its value, so the error below
        // names the option.
        const auto& a = arguments[i];
        bool ok = true;
        if (a == "--scale")
            ok = number(i, 0.25f, 4.0f, options.scale);
        else if (a == "--pixel-scale")
            ok = number(i, 0.25f, 4.0f, options.pixelScale);
        else if (a == "--signal")
            ok = number(i, 0.0f, 60.0f, options.signalSeconds);
        else if (a == "--lang")
        {
            ok = i + 1 < arguments.size() && juce::StringArray{"en", "de", "tr"}.contains(arguments[i + 1]);
            if (ok)
                options.language = arguments[++i];
        }
        else if (a == "--slot")
        {
            ok = i + 1 < arguments.size() && (arguments[i + 1] == "a" || arguments[i + 1] == "b");
            if (ok)
                options.slotB = arguments[++i] == "b";
        }
        else if (a == "--tooltip")
        {
            ok = i + 1 < arguments.size();
            if (ok)
                options.tooltip = arguments[++i];
        }
        else if (a == "--bypass")
            options.bypass = true;
        else if (a == "--help")
            options.help = true;
        else if (a == "--presets")
            options.presetPanel = true;
        else if (!a.startsWith("-") && output == juce::File())
            output = juce::File::getCurrentWorkingDirectory().getChildFile(a);
        else
            ok = false;
        // Unknown options and a second file name end up here as well. Parsing stops at the first
        // bad argument, and options read before it keep their new values.
        if (!ok)
        {
            error = "bad argument: " + a;
            return false;
        }
    }
    if (output == juce::File() || !output.hasFileExtension("png"))
    {
        error = "give the output file, ending in .png";
        return false;
    }
    return true;
}

} // namespace qo::tools
