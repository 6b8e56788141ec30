/*
 * Draws a Trace as two panels and saves a finished picture as PNG. drawPlot splits the canvas into
 * levels above and gain reduction below, and gives each panel its own function from dB to a
 * vertical position. The axis helper and curve both receive that function, so grid lines and
 * filled shapes in a panel share one scale. Painting order matters because later fills cover
 * earlier ones: panel, grid, then envelopes. Drawing touches no file; writePng alone writes,
 * through PendingFile.
 */
#include "tools/render/Plot.h"

#include "gui/qo_JuceCompat.h"

#include "tools/render/AudioFiles.h"

#include <cmath>

namespace qo::tools
{

namespace
{

const juce::Colour background{0xff14181c};
const juce::Colour panel{0xff1c2228};
const juce::Colour grid{0xff2e3740};
const juce::Colour text{0xffc8d0d8};
const juce::Colour inputColour{0xff8a949e};
const juce::Colour outputColour{0xff3fb8e8};
const juce::Colour ceilingColour{0xffe8503f};
const juce::Colour reductionColour{0xfff0a030};

constexpr float levelTopDb = 6.0f;
constexpr float levelBottomDb = -48.0f;

// Finds the smallest of 1, 2, 5 or 10 times a power of ten that is not below span / targetTicks.
// For 180 s and 10 ticks, raw is 18 and magnitude 10, so 1 * 10 is too small and 2 * 10 gives a
// step of 20.
double niceStep(double span, int targetTicks)
{
    const double raw = span / std::max(1, targetTicks);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * magnitude)
            return m * magnitude;
    return 10.0 * magnitude;
}

juce::String dbLabel(float value)
{
    // Zero gets no sign, so the scale reads +6, 0, -6. Rounding to whole dB means that a step
    // below 1 dB would repeat labels.
    return value > 0.0f ? "+" + juce::String(juce::roundToInt(value)) : juce::String(juce::roundToInt(value));
}

// A filled curve from the baseline to value(bin) for every bin.
juce::Path curve(const std::vector<float>& values, juce::Rectangle<float> area, float baselineY,
                 const std::function<float(float)>& toY)
{
    juce::Path path;
    const auto bins = static_cast<float>(values.size());
    path.startNewSubPath(area.getX(), baselineY);
    // Each bin adds two points at the same height, its left and right edge, so the outline is a
    // staircase: with 4 bins over 400 pixels, bin 1 is flat from 100 to 200. With no bins the loop
    // is skipped, and with it the division by zero, and the path has no area.
    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto y = juce::jlimit(area.getY(), area.getBottom(), toY(values[i]));
        path.lineTo(area.getX() + area.getWidth() * static_cast<float>(i) / bins, y);
        path.lineTo(area.getX() + area.getWidth() * static_cast<float>(i + 1) / bins, y);
    }
    path.lineTo(area.getRight(), baselineY);
    path.closeSubPath();
    return path;
}

void drawTimeAxis(juce::Graphics& g, juce::Rectangle<float> area, double seconds, bool withLabels)
{
    const double step = niceStep(seconds, 10);
    g.setFont(qo::gui::compat::defaultFont(12.0f));
    // t gathers rounding error as it grows, so the small margin keeps a last tick that should fall
    // exactly on the end.
    for (double t = 0.0; t <= seconds + 1e-9; t += step)
    {
        const auto x = area.getX() + area.getWidth() * static_cast<float>(t / seconds);
        g.setColour(grid);
        g.drawVerticalLine(juce::roundToInt(x), area.getY(), area.getBottom());
        if (withLabels)
        {
            g.setColour(text);
            const auto label = juce::String(t, step < 1.0 ? (step < 0.1 ? 2 : 1) : 0) + " s";
            g.drawText(label, juce::Rectangle<float>(x - 40.0f, area.getBottom() + 4.0f, 80.0f, 16.0f),
                       juce::Justification::centred);
        }
    }
}

void drawDbAxis(juce::Graphics& g, juce::Rectangle<float> area, float top, float bottom, float step,
                const std::function<float(float)>& toY)
{
    g.setFont(qo::gui::compat::defaultFont(12.0f));
    for (float v = top; v >= bottom - 1e-3f; v -= step)
    {
        const auto y = toY(v);
        g.setColour(grid);
        g.drawHorizontalLine(juce::roundToInt(y), area.getX(), area.getRight());
        g.setColour(text);
        g.drawText(dbLabel(v), juce::Rectangle<float>(area.getX() - 48.0f, y - 8.0f, 42.0f, 16.0f),
                   juce::Justification::centredRight);
    }
}

} // namespace

juce::Image drawPlot(const Trace& trace, const PlotLabels& labels, int width, int height)
{
    juce::Image image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.fillAll(background);

    const auto bounds = image.getBounds().toFloat();
    const auto plotArea =
        bounds.withTrimmedLeft(64.0f).withTrimmedRight(20.0f).withTrimmedTop(56.0f).withTrimmedBottom(36.0f);
    // At the default height of 640 the plot area is 548 high: 350.7 go to the levels, 28 to a gap
    // and 169.3 to the gain reduction, whose caption sits inside that gap.
    const auto levelArea = plotArea.withHeight(plotArea.getHeight() * 0.64f);
    const auto reductionArea = plotArea.withTrimmedTop(levelArea.getHeight() + 28.0f);
    const double seconds = static_cast<double>(trace.getTotalFrames()) / trace.getSampleRate();

    g.setColour(text);
    g.setFont(qo::gui::compat::defaultBoldFont(16.0f));
    g.drawText(labels.title, bounds.withHeight(24.0f).withTrimmedLeft(16.0f).translated(0.0f, 6.0f),
               juce::Justification::centredLeft);
    g.setFont(qo::gui::compat::defaultFont(12.0f));
    g.drawText(labels.subtitle, bounds.withHeight(18.0f).withTrimmedLeft(16.0f).translated(0.0f, 30.0f),
               juce::Justification::centredLeft);

    // Levels.
    g.setColour(panel);
    g.fillRect(levelArea);
    // The target range runs from top to bottom because y grows downwards: +6 dB lands on the upper
    // edge, -48 dB on the lower and 0 dB one ninth of the way down.
    const std::function<float(float)> levelY = [&](float db)
    {
        const auto clamped = juce::jlimit(levelBottomDb, levelTopDb, db);
        return juce::jmap(clamped, levelTopDb, levelBottomDb, levelArea.getY(), levelArea.getBottom());
    };
    // Peaks are linear, 0.5 being about -6 dB. Silence has no logarithm, so it is put on the
    // bottom edge.
    const std::function<float(float)> peakY = [&](float peak)
    { return levelY(peak > 0.0f ? 20.0f * std::log10(peak) : levelBottomDb); };
    drawDbAxis(g, levelArea, levelTopDb, levelBottomDb, 6.0f, levelY);
    drawTimeAxis(g, levelArea, seconds, false);

    const auto inputGain = juce::Decibels::decibelsToGain(labels.inputGainDb);
    auto raisedInput = trace.getInputPeaks();
    for (auto& peak : raisedInput)
        peak *= inputGain;
    // The input goes first and the translucent output over it, so what the limiter took off stays
    // visible above the output.
    g.setColour(inputColour.withAlpha(0.55f));
    g.fillPath(curve(raisedInput, levelArea, levelArea.getBottom(), peakY));
    g.setColour(outputColour.withAlpha(0.75f));
    g.fillPath(curve(trace.getOutputPeaks(), levelArea, levelArea.getBottom(), peakY));

    const auto ceilingY = levelY(labels.ceilingDb);
    const float dashes[] = {6.0f, 4.0f};
    g.setColour(ceilingColour);
    g.drawDashedLine(juce::Line<float>(levelArea.getX(), ceilingY, levelArea.getRight(), ceilingY), dashes, 2,
                     1.5f);

    // Legend.
    auto legend =
        juce::Rectangle<float>(levelArea.getRight() - 390.0f, levelArea.getY() + 6.0f, 380.0f, 16.0f);
    auto drawKey = [&](juce::Colour colour, const juce::String& name, float w)
    {
        auto cell = legend.removeFromLeft(w);
        g.setColour(colour);
        g.fillRect(cell.removeFromLeft(12.0f).reduced(0.0f, 2.0f));
        g.setColour(text);
        g.drawText(name, cell.withTrimmedLeft(4.0f), juce::Justification::centredLeft);
    };
    g.setFont(qo::gui::compat::defaultFont(12.0f));
    // The three keys fill the 380 pixels either way: 155 + 100 + 125 with a gain, or 60 skipped +
    // 95 + 100 + 125 without, which keeps the right end in place.
    if (labels.inputGainDb == 0.0f)
        legend.removeFromLeft(60.0f);
    drawKey(inputColour,
            labels.inputGainDb != 0.0f
                ? juce::String("input peak ") + (labels.inputGainDb > 0.0f ? "+ " : "- ") +
                      juce::String(std::abs(labels.inputGainDb), 1) + " dB gain"
                : juce::String("input peak"),
            labels.inputGainDb != 0.0f ? 155.0f : 95.0f);
    drawKey(outputColour, "output peak", 100.0f);
    drawKey(ceilingColour, "ceiling " + juce::String(labels.ceilingDb, 1) + " dB", 125.0f);
    g.setColour(text);
    g.drawText("level (dBFS)",
               juce::Rectangle<float>(levelArea.getX() + 8.0f, levelArea.getY() + 6.0f, 200.0f, 16.0f),
               juce::Justification::centredLeft);

    // Gain reduction.
    g.setColour(panel);
    g.fillRect(reductionArea);
    const auto& reduction = trace.getGainReductionDb();
    const float deepest = trace.getDeepestGainReductionDb();
    // Rounds the deepest reduction up to a multiple of 3 dB, at least 3: -7.2 dB gives a span of
    // 9, and niceStep(9, 4) then a line every 5 dB.
    const float span = std::max(3.0f, std::ceil(-deepest / 3.0f) * 3.0f);
    const float step = niceStep(span, 4) < 1.0 ? 1.0f : static_cast<float>(niceStep(span, 4));
    const std::function<float(float)> reductionY = [&](float db)
    {
        return juce::jmap(juce::jlimit(-span, 0.0f, db), 0.0f, -span, reductionArea.getY(),
                          reductionArea.getBottom());
    };
    drawDbAxis(g, reductionArea, 0.0f, -span, step, reductionY);
    drawTimeAxis(g, reductionArea, seconds, true);
    g.setColour(reductionColour.withAlpha(0.85f));
    // The baseline is the upper edge, where 0 dB lies, so the reduction hangs down from it.
    g.fillPath(curve(reduction, reductionArea, reductionArea.getY(), reductionY));
    g.setColour(text);
    g.drawText(
        "gain reduction (dB), deepest " + juce::String(deepest, 2) + " dB",
        juce::Rectangle<float>(reductionArea.getX() + 8.0f, reductionArea.getY() - 20.0f, 400.0f, 16.0f),
        juce::Justification::centredLeft);
    return image;
}

juce::Result writePng(const juce::Image& image, const juce::File& destination, bool force)
{
    if (auto check = PendingFile::checkDestination(destination, force); check.failed())
        return check;
    PendingFile pending(destination);
    bool encoded = false;
    {
        // The block ends the stream's life before commit, which needs the stream gone; encoded
        // carries the PNG writer's verdict out to it.
        const auto stream = pending.createStream();
        juce::PNGImageFormat png;
        encoded = png.writeImageToStream(image, *stream);
    }
    return pending.commit(encoded);
}

} // namespace qo::tools
