/*
 * Shows a parameter as a round on/off button and flips it on a click. State flows one way: a click
 * only sets the parameter, and the attachment's callback then updates the shown state and
 * repaints, so host changes and clicks take the same path. If the parameter id is unknown there is
 * no attachment, and the button is disabled and ignores clicks.
 */
#include "gui/RoundToggle.h"

namespace qo::gui
{

RoundToggle::RoundToggle(qo::core::StateManager& sm, const juce::String& paramId, Icon toggleIcon,
                         const Theme& t, const juce::String& tooltipKey)
    : stateManager(sm), icon(toggleIcon), theme(t)
{
    if (sm.getApvts().getParameter(paramId) != nullptr)
    {
        parameter = &sm.getParameter(paramId);
        attachment = std::make_unique<juce::ParameterAttachment>(
            *parameter,
            [this](float value)
            {
                // Exactly 0.5 counts as off.
                on = value > 0.5f;
                repaint();
            },
            nullptr);
        // Runs the callback once now; otherwise the button would not show the parameter's value
        // until it next changed.
        attachment->sendInitialUpdate();
    }
    else
    {
        setEnabled(false);
    }

    if (tooltipKey.isNotEmpty())
        getProperties().set("qoTooltip", tooltipKey);
}

RoundToggle::~RoundToggle()
{
    // The callback captures this object, so the attachment goes first.
    attachment.reset();
}

// Stops the drawing but not the clicks, unlike hiding the component; the clickable area becomes a
// circle.
void RoundToggle::setInvisible(bool shouldBeInvisible)
{
    invisible = shouldBeInvisible;
    repaint();
}

bool RoundToggle::hitTest(int x, int y)
{
    if (!invisible)
        return juce::Component::hitTest(x, y);
    const juce::Point<float> p(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
    const juce::Point<float> centre(static_cast<float>(getWidth()) * 0.5f,
                                    static_cast<float>(getHeight()) * 0.5f);
    // The radius is half the shorter side. At 20 by 20 it is 10, and the corner pixel, about 13.4
    // from the centre, misses.
    return p.getDistanceFrom(centre) <= static_cast<float>(juce::jmin(getWidth(), getHeight())) * 0.5f;
}

void RoundToggle::mouseUp(const juce::MouseEvent& e)
{
    if (attachment == nullptr)
        return;
    const auto p = e.getPosition();
    // Releasing outside the bounds cancels the click.
    if (p.x < 0 || p.y < 0 || p.x >= getWidth() || p.y >= getHeight())
        return;
    // Decided from the last reported state, so a click always inverts what the user sees.
    attachment->setValueAsCompleteGesture(on ? 0.0f : 1.0f);
}

void RoundToggle::paint(juce::Graphics& g)
{
    if (invisible)
        return;

    const float side = static_cast<float>(juce::jmin(getWidth(), getHeight())) - 2.0f;
    if (side <= 0.0f)
        return;
    const auto circle = juce::Rectangle<float>(side, side).withCentre(getLocalBounds().toFloat().getCentre());
    g.setColour(on ? theme.toggleOn : theme.surface);
    g.fillEllipse(circle);
    g.setColour(theme.outline);
    g.drawEllipse(circle, 1.0f);

    const auto ink = (on ? theme.onText : theme.text).withMultipliedAlpha(isEnabled() ? 1.0f : 0.5f);
    // Leaves 44 percent of the circle for the glyph: a side of 22 gives about 9.7.
    const auto glyph = circle.reduced(side * 0.28f);
    juce::Path path;
    if (icon == Icon::bypass)
    {
        // Power symbol: an open ring with a bar through the gap.
        const float gap = juce::MathConstants<float>::pi * 0.22f;
        // Angles start at the top and run clockwise, so skipping 0.22 pi at each end leaves an
        // opening of about 79 degrees there for the bar.
        path.addCentredArc(glyph.getCentreX(), glyph.getCentreY(), glyph.getWidth() * 0.5f,
                           glyph.getHeight() * 0.5f, 0.0f, gap, juce::MathConstants<float>::twoPi - gap,
                           true);
        path.startNewSubPath(glyph.getCentreX(), glyph.getY() - 1.0f);
        path.lineTo(glyph.getCentreX(), glyph.getCentreY());
    }
    else
    {
        path.addTriangle(glyph.getCentreX(), glyph.getY(), glyph.getRight(), glyph.getBottom(), glyph.getX(),
                         glyph.getBottom());
    }
    g.setColour(ink);
    // The width follows the size but never drops below 1.2; a side of 22 gives 1.54.
    g.strokePath(path, juce::PathStrokeType(juce::jmax(1.2f, side * 0.07f), juce::PathStrokeType::curved,
                                            juce::PathStrokeType::rounded));
}

} // namespace qo::gui
