#pragma once

#include "gui/porzellan/WindowView.h"

#include <atomic>
#include <functional>
#include <vector>

namespace qo::gui::porzellan
{

// The limiter's gain reduction of the last seconds as a curve hanging from the top of the plot,
// a bar with the current reduction and a "max" readout that a click resets.
class GainReductionView : public WindowView, public juce::Timer
{
public:
    // source[0]: deepest reduction since last taken (the view exchanges it with 0);
    // source[1]: deepest since the last reset. Both in dB, 0 or negative.
    GainReductionView(const Layout& layout, Layout::Window window, std::atomic<float>* source);
    ~GainReductionView() override;

    void timerCallback() override;
    void paint(juce::Graphics&) override;
    void mouseDown(const juce::MouseEvent&) override;

    // The readout text of a deepest reduction, with a hyphen-minus.
    static juce::String readoutText(float deepestDb);

    // Replaceable high-resolution clock in milliseconds, for tests of the timing rules.
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

    int getHistorySize() const { return (int)history.size(); }
    float getPeriod() const { return period; }
    float getValue() const { return value; }
    int getRepaintRequests() const { return repaintRequests; }

private:
    float fraction(float db) const;

    std::atomic<float>* source;
    std::vector<float> history;
    int writeIndex = 0;
    float value = 0.0f, lastValue = 0.0f, lastDeepest = 0.0f;
    float accumulator = 0.0f;
    float period = 0.02f;
    float releaseDbPerS = 40.0f;
    int idleCount = 1000000;
    double lastTickMs = 0.0;
    float topDb = 0.0f, bottomDb = -24.0f;
    int repaintRequests = 0;
};

} // namespace qo::gui::porzellan
