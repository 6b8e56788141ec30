/*
 * Ties a rotary slider that paints nothing to one parameter and draws the dial from the slider's
 * position. Drags move the slider and the attachment passes the value to the parameter; parameter
 * changes come back through the same attachment, and both routes end in a repaint of the enclosing
 * component. A paint callback draws the dial if one is set, otherwise a plain dial appears unless
 * plate geometry was given. With an unknown parameter id the control stays disabled and empty, so
 * parameter, attachment and chip can be null.
 */
#include "gui/Knob.h"

#include "gui/qo_Typography.h"

namespace qo::gui
{

Knob::SilentSlider::SilentSlider()
    : juce::Slider(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox)
{
}

// Measures from the pixel's centre, hence the added 0.5, in the slider's own coordinates. With
// centre (20, 20) and radius 10, pixel (29, 19) is about 9.5 away and counts, while (30, 20) is
// about 10.5 away and does not.
bool Knob::SilentSlider::hitTest(int x, int y)
{
    if (hitRadius <= 0.0f)
        return juce::Slider::hitTest(x, y);
    const juce::Point<float> p(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
    return p.getDistanceFrom(hitCentre) <= hitRadius;
}

Knob::Knob(qo::core::StateManager& sm, const juce::String& paramId, const juce::String& knobLabel,
           const Theme& t, bool isBipolar, const juce::String& tooltipKey, Size knobSize)
    : stateManager(sm), theme(t), label(knobLabel), bipolar(isBipolar), size(knobSize)
{
    if (sm.getApvts().getParameter(paramId) == nullptr)
    {
        setEnabled(false);
        return;
    }

    parameter = &sm.getParameter(paramId);
    attachment = std::make_unique<juce::SliderParameterAttachment>(*parameter, slider, &sm.getUndoManager());

    // The sweep is 270 degrees clockwise: 1.25 pi is lower left, 2 pi straight up, 2.75 pi lower
    // right.
    slider.setRotaryParameters(juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f,
                               true);
    const auto& range = parameter->getNormalisableRange();
    // The parameter gives its default as 0 to 1 but the slider works in real units, so it is
    // converted and snapped to a legal step.
    const auto defaultValue =
        range.snapToLegalValue(range.convertFrom0to1(juce::jlimit(0.0f, 1.0f, parameter->getDefaultValue())));
    slider.setDoubleClickReturnValue(true, static_cast<double>(defaultValue),
                                     juce::ModifierKeys::altModifier);
    slider.setVelocityBasedMode(false);
    // Velocity mode is off by default; holding shift swaps to it for the drag.
    slider.setVelocityModeParameters(0.12, 1, 0.0, true, juce::ModifierKeys::shiftModifier);
    slider.setMouseDragSensitivity(170);

    slider.onValueChange = [this] { repaint(); };
    slider.onDragStart = [this]
    {
        stateManager.beginNewTransaction();
        repaint();
    };
    slider.onDragEnd = [this] { repaint(); };
    // The slider covers the dial, so without listening to it the knob would miss the enter and
    // exit events that refresh the hover shade.
    slider.addMouseListener(this, false);

    chip = std::make_unique<ValueChip>(sm, paramId, theme, tooltipKey);

    if (tooltipKey.isNotEmpty())
    {
        getProperties().set("qoTooltip", tooltipKey);
        slider.getProperties().set("qoTooltip", tooltipKey);
    }

    addAndMakeVisible(slider);
    addAndMakeVisible(*chip);
}

Knob::~Knob()
{
    // The attachment refers to both slider and parameter, so it goes before the slider's callbacks
    // are cleared.
    chip.reset();
    attachment.reset();
    slider.removeMouseListener(this);
    slider.onValueChange = nullptr;
    slider.onDragStart = nullptr;
    slider.onDragEnd = nullptr;
}

void Knob::setPaintOverride(std::function<void(juce::Graphics&, float)> callback)
{
    paintOverride = std::move(callback);
    repaint();
}

void Knob::setSkinGeometry(juce::Rectangle<int> newSliderBounds, juce::Rectangle<int> newChipBounds,
                           juce::Point<float> newHitCentre, float hitRadius)
{
    plateMode = true;
    sliderBounds = newSliderBounds;
    chipBounds = newChipBounds;
    hitCentre = newHitCentre;
    slider.hitRadius = juce::jmax(hitRadius, 0.0f);
    // Called directly because the knob's own bounds may be unchanged, and then JUCE would not call
    // it.
    resized();
    repaint();
}

void Knob::resized()
{
    if (plateMode)
    {
        // Placed first, because the hit centre arrives in knob coordinates and is shifted by the
        // slider's position: (40, 50) with the slider at (10, 20) becomes (30, 30).
        slider.setBounds(sliderBounds);
        if (slider.hitRadius > 0.0f)
            slider.hitCentre = hitCentre - slider.getPosition().toFloat();
        if (chip != nullptr)
            chip->setBounds(chipBounds);
        return;
    }

    // Outside the plate: the dial on top, the value chip underneath.
    auto area = getLocalBounds();
    const int chipHeight = size == Size::small ? 16 : 20;
    if (chip != nullptr)
        chip->setBounds(area.removeFromBottom(chipHeight).reduced(4, 0));
    if (label.isNotEmpty())
        area.removeFromTop(14);
    // A labelled medium knob of 80 by 100 loses 20 below and 14 above, leaving 80 by 66 and a dial
    // of 66 by 66.
    const int side = juce::jmin(area.getWidth(), area.getHeight());
    slider.setBounds(area.withSizeKeepingCentre(side, side));
}

void Knob::paint(juce::Graphics& g)
{
    if (parameter == nullptr)
        return;
    const float position = static_cast<float>(slider.valueToProportionOfLength(slider.getValue()));
    if (paintOverride)
    {
        paintOverride(g, position);
        return;
    }
    if (!plateMode)
        paintPlain(g);
}

void Knob::paintPlain(juce::Graphics& g)
{
    const auto bounds = slider.getBounds().toFloat().reduced(4.0f);
    if (bounds.isEmpty())
        return;
    const auto centre = bounds.getCentre();
    const float radius = juce::jmin(bounds.getWidth(), bounds.getHeight()) * 0.5f;
    const auto& rotary = slider.getRotaryParameters();
    const float start = rotary.startAngleRadians;
    const float end = rotary.endAngleRadians;
    const float angle =
        start + static_cast<float>(slider.valueToProportionOfLength(slider.getValue())) * (end - start);
    // A bipolar value arc grows from the top in either direction. At a quarter of the travel the
    // angle is 1.625 pi, so the arc spans 1.625 pi to 2 pi; the smaller angle is passed first.
    const float origin = bipolar ? (start + end) * 0.5f : start;

    juce::Path track;
    track.addCentredArc(centre.x, centre.y, radius - 2.0f, radius - 2.0f, 0.0f, start, end, true);
    g.setColour(theme.outline);
    g.strokePath(track,
                 juce::PathStrokeType(3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    juce::Path value;
    value.addCentredArc(centre.x, centre.y, radius - 2.0f, radius - 2.0f, 0.0f, juce::jmin(origin, angle),
                        juce::jmax(origin, angle), true);
    g.setColour(theme.accent);
    g.strokePath(value,
                 juce::PathStrokeType(3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const float body = radius - 7.0f;
    g.setColour(isMouseOverOrDragging(true) ? theme.surface.darker(0.04f) : theme.surface);
    g.fillEllipse(juce::Rectangle<float>(body * 2.0f, body * 2.0f).withCentre(centre));
    g.setColour(theme.outline);
    g.drawEllipse(juce::Rectangle<float>(body * 2.0f, body * 2.0f).withCentre(centre), 1.0f);

    const auto tip = centre.getPointOnCircumference(body - 3.0f, angle);
    const auto inner = centre.getPointOnCircumference(body * 0.35f, angle);
    g.setColour(theme.text);
    g.drawLine({inner, tip}, 2.0f);

    if (label.isNotEmpty())
    {
        g.setColour(theme.textDim);
        g.setFont(bodyFont(11.0f));
        g.drawText(label.toLowerCase(), getLocalBounds().removeFromTop(14), juce::Justification::centred,
                   true);
    }
}

} // namespace qo::gui
