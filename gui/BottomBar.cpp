/*
 * Places the bypass switch at the right end of the footer and prints the company, name and version
 * beside it, until useSkin() hands both pictures over to a face.
 */
#include "gui/BottomBar.h"

#include "gui/qo_Typography.h"
#include "core/ParameterIds.h"

namespace qo::gui
{

namespace
{
constexpr int switchSize = 28;
constexpr int margin = 14;
} // namespace

BottomBar::BottomBar(qo::core::ProcessorBase& p, const Theme& t) : processor(p), theme(t)
{
    bypassToggle = std::make_unique<RoundToggle>(processor.getStateManager(), qo::core::ids::bypass,
                                                 RoundToggle::Icon::bypass, theme,
                                                 "bypass: plugin klanglos durchschleifen");
    addAndMakeVisible(*bypassToggle);
}

BottomBar::~BottomBar() = default;

void BottomBar::useSkin(juce::Rectangle<int> bypassSwitchBounds)
{
    // The flag has to be set before resized(), which branches on it. That call is explicit because
    // the bar's own bounds do not change here.
    skinned = true;
    bypassBounds = bypassSwitchBounds;
    bypassToggle->setInvisible(true);
    resized();
    repaint();
}

void BottomBar::resized()
{
    if (skinned)
    {
        bypassToggle->setBounds(bypassBounds);
        return;
    }
    // A bar 800 wide and 44 high puts the 28 pixel switch at x 758, y 8; a lower bar shrinks it.
    const int size = juce::jmin(switchSize, getHeight());
    bypassToggle->setBounds(getWidth() - margin - size, (getHeight() - size) / 2, size, size);
}

void BottomBar::paint(juce::Graphics& g)
{
    if (skinned)
        return;

    g.setColour(theme.panel);
    g.fillRect(getLocalBounds());
    g.setColour(theme.line);
    g.fillRect(0, 0, getWidth(), 1);

    const auto& info = processor.getInfo();
    g.setColour(theme.textDim);
    g.setFont(displayFont(11.0f));
    // The three margins lie left of the text, before the switch and after it.
    g.drawText(
        info.company.toLowerCase() + juce::String(juce::CharPointer_UTF8("  \xc2\xb7  ")) +
            info.name.toLowerCase() + "  v" + info.version,
        juce::Rectangle<int>(margin, 0, juce::jmax(0, getWidth() - 3 * margin - switchSize), getHeight()),
        juce::Justification::centredLeft, true);
}

} // namespace qo::gui
