/*
 * Shows a parameter's value as text and edits it by drag, double-click or typing. All three write
 * through the ParameterAttachment, which takes real values, not normalised ones, and its callback
 * repaints the chip. A plain click starts a timer, and when that runs out showEditor lays a
 * TextEditor over the chip; Return, Escape or loss of focus ends it in commitEditor. A non-null
 * editor is the editing state, and paint draws nothing meanwhile. With an unknown parameter ID
 * both parameter and attachment stay null and the mouse handlers return early.
 */
#include "gui/ValueChip.h"

#include "gui/BaselineText.h"

#include "gui/qo_JuceCompat.h"
#include "gui/qo_Typography.h"

namespace qo::gui
{

namespace
{

// Takes a normalised value and returns a real one on the parameter's grid. Out-of-range input is
// clamped first: in a range of 0 to 10 with step 0.5, 0.52 gives 5.2 and then 5.0, and 1.3 gives
// 10.
float legalValueFor(juce::RangedAudioParameter& parameter, float normalised)
{
    const auto& range = parameter.getNormalisableRange();
    return range.snapToLegalValue(range.convertFrom0to1(juce::jlimit(0.0f, 1.0f, normalised)));
}

} // namespace

juce::Font ValueChip::SkinStyle::defaultStyleFont()
{
    return compat::defaultFont(14.0f);
}

ValueChip::ValueChip(qo::core::StateManager& sm, const juce::String& paramId, const Theme& t,
                     const juce::String& tooltipKey)
    : stateManager(sm), theme(t)
{
    if (sm.getApvts().getParameter(paramId) != nullptr)
    {
        parameter = &sm.getParameter(paramId);
        attachment = std::make_unique<juce::ParameterAttachment>(
            *parameter, [this](float) { repaint(); }, nullptr);
        attachment->sendInitialUpdate();
    }
    else
    {
        setEnabled(false);
    }

    if (tooltipKey.isNotEmpty())
        getProperties().set("qoTooltip", tooltipKey);
    setMouseCursor(juce::MouseCursor::UpDownResizeCursor);
}

ValueChip::~ValueChip()
{
    // Destroying a focused editor could report a loss of focus to a half-destroyed chip.
    if (editor != nullptr)
        editor->removeListener(this);
}

// Switches to plate mode for good; nothing sets plateMode back.
void ValueChip::setSkinStyle(const SkinStyle& s)
{
    style = s;
    plateMode = true;
    repaint();
}

juce::String ValueChip::displayText() const
{
    return parameter != nullptr ? parameter->getCurrentValueAsText() : juce::String();
}

// "−3,5" becomes "-3.5", the form number parsing expects.
juce::String ValueChip::sanitiseTypedText(const juce::String& text)
{
    return text.replace(BaselineText::minusSign, "-").replace(",", ".").trim();
}

void ValueChip::paint(juce::Graphics& g)
{
    if (editor != nullptr || parameter == nullptr)
        return;
    if (plateMode)
        paintPlate(g);
    else
        paintPlain(g);
}

void ValueChip::paintPlate(juce::Graphics& g)
{
    auto text = displayText();
    if (style.typographicMinus)
        text = BaselineText::withMinusSign(text);
    // Shrink rather than clip: a long value must stay readable in full.
    BaselineText::draw(g, text, style.font, style.ink, style.anchor,
                       style.centreOnAnchor ? BaselineText::Align::centre : BaselineText::Align::left,
                       style.maxWidth);
}

void ValueChip::paintPlain(juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced(0.5f);
    g.setColour(theme.surface);
    g.fillRoundedRectangle(area, theme.radiusSmall);
    g.setColour(theme.outline);
    g.drawRoundedRectangle(area, theme.radiusSmall, 1.0f);
    g.setColour(isEnabled() ? theme.text : theme.textMuted);
    g.setFont(bodyFont(juce::jmin(12.0f, static_cast<float>(getHeight()) * 0.7f)));
    g.drawText(BaselineText::withMinusSign(displayText()), getLocalBounds(), juce::Justification::centred,
               true);
}

void ValueChip::resized()
{
    if (editor != nullptr)
        editor->setBounds(2, 2, juce::jmax(0, getWidth() - 4), juce::jmax(0, getHeight() - 4));
}

void ValueChip::mouseDown(const juce::MouseEvent&)
{
    if (parameter == nullptr)
        return;
    // A new press cancels the editor that an earlier click has scheduled.
    stopTimer();
    // Normalised, and kept for the whole drag as the base of every new value.
    dragStartValue = parameter->getValue();
    dragging = false;
}

void ValueChip::mouseDrag(const juce::MouseEvent& e)
{
    if (parameter == nullptr)
        return;

    if (!dragging)
    {
        // Up to 3 pixels of movement still count as a click. The gesture opens only beyond that,
        // so a plain click leaves no empty gesture with the host.
        if (juce::roundToInt(e.mouseDownPosition.getDistanceFrom(e.position)) <= 3)
            return;
        dragging = true;
        stateManager.beginNewTransaction();
        attachment->beginGesture();
        repaint();
    }

    // Measured from the press, not from the last event, so snapping errors don't add up. Up is
    // negative: from 0.5, 22 pixels upwards give 0.5 + 22 / 220 = 0.6, or about 0.524 with Shift.
    const int d = juce::roundToInt(e.position.y - e.mouseDownPosition.y);
    const float pixelsPerRange = e.mods.isShiftDown() ? 900.0f : 220.0f;
    attachment->setValueAsPartOfGesture(
        legalValueFor(*parameter, dragStartValue - static_cast<float>(d) / pixelsPerRange));
}

void ValueChip::mouseUp(const juce::MouseEvent& e)
{
    if (parameter == nullptr)
        return;

    if (dragging)
    {
        dragging = false;
        // Closes the gesture begun in mouseDrag; hosts expect the two in pairs.
        attachment->endGesture();
        repaint();
        return;
    }

    const auto p = e.getPosition();
    if (p.x >= 0 && p.y >= 0 && p.x < getWidth() && p.y < getHeight())
    {
        // The editor would cover the chip and swallow the second click of a double-click,
        // so it opens only once a double-click can no longer follow.
        startTimer(juce::MouseEvent::getDoubleClickTimeout() + 20);
    }
}

void ValueChip::timerCallback()
{
    stopTimer();
    showEditor();
}

void ValueChip::mouseDoubleClick(const juce::MouseEvent&)
{
    if (parameter == nullptr)
        return;
    // The second click's release may have started the timer again, and the editor would then open
    // over the restored default.
    stopTimer();
    attachment->setValueAsCompleteGesture(legalValueFor(*parameter, parameter->getDefaultValue()));
}

void ValueChip::showEditor()
{
    // Without this, replacing an editor that is still open could commit its text through the loss
    // of focus.
    if (editor != nullptr)
        editor->removeListener(this);
    editor = std::make_unique<juce::TextEditor>();
    editor->setJustification(juce::Justification::centred);

    if (plateMode)
    {
        editor->setFont(style.font);
        editor->setColour(juce::TextEditor::textColourId, style.ink);
        editor->setColour(juce::TextEditor::highlightColourId,
                          style.ink.withAlpha(static_cast<juce::uint8>(0x29)));
        editor->setColour(juce::TextEditor::highlightedTextColourId, style.ink);
        editor->setColour(juce::CaretComponent::caretColourId, style.ink);
        // Plate mode shows the typed text on the plate itself, without a box around it.
        editor->setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
        editor->setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        editor->setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    }
    else
    {
        editor->setFont(bodyFont(juce::jmin(12.0f, static_cast<float>(getHeight()) * 0.7f)));
    }

    // false suppresses the change notification, as this text isn't user input.
    editor->setText(displayText(), false);
    editor->setSelectAllWhenFocused(true);
    editor->addListener(this);
    // The editor must be a visible child before it can take the keyboard focus, and select-all
    // must be set before the focus arrives.
    addAndMakeVisible(*editor);
    editor->setBounds(2, 2, juce::jmax(0, getWidth() - 4), juce::jmax(0, getHeight() - 4));
    editor->grabKeyboardFocus();
    repaint();
}

// Safe to reach twice for one edit: release() empties the pointer, so a second call returns at
// once. An empty text or apply == false leaves the parameter as it was.
void ValueChip::commitEditor(bool apply)
{
    if (editor == nullptr)
        return;

    auto text = editor->getText();
    // Removing a focused child makes it lose focus, which would call back in here; the listener
    // therefore goes first.
    editor->removeListener(this);
    removeChildComponent(editor.get());
    // The editor may be inside its own callback; it is deleted once that has returned.
    juce::MessageManager::callAsync([doomed = std::shared_ptr<juce::TextEditor>(editor.release())]() mutable
                                    { doomed.reset(); });

    if (apply && parameter != nullptr && text.isNotEmpty())
    {
        if (plateMode)
            text = sanitiseTypedText(text);
        // getValueForText returns a normalised value, so it is converted back for the attachment.
        const float normalised = parameter->getValueForText(text);
        attachment->setValueAsCompleteGesture(parameter->convertFrom0to1(normalised));
    }
    repaint();
}

} // namespace qo::gui
