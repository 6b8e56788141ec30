/*
 * Shows one tooltip bubble at a time, placed inside the parent component. pointAt and hide record
 * what is wanted, and a single timer serves the show delay, the hide delay and the wait for a
 * released mouse button; the hiding flag tells timerCallback which of them has run out. show
 * measures the text and sets the bounds, and paint draws from the size and text left there.
 */
#include "gui/TooltipLayer.h"

#include "gui/qo_JuceCompat.h"
#include "gui/qo_Typography.h"

#include <cmath>

namespace qo::gui
{

namespace
{
constexpr int showDelayMs = 350;
constexpr int hideDelayMs = 120;
constexpr int heldButtonRetryMs = 200;
constexpr float textHeight = 11.5f;
constexpr int cardMargin = 6; // between the card's edge and the bubble
} // namespace

// room is computed from shadow, so shadow must be declared before it.
TooltipLayer::TooltipLayer(const Theme& t)
    : theme(t), shadow(t.popupShadow.colour, t.popupShadow.radius, t.popupShadow.offset, 0),
      room(shadow.reachBeyond(cardMargin))
{
    setInterceptsMouseClicks(false, false);
    setAlwaysOnTop(true);
    setVisible(false);
}

// A visible bubble moves to the new target at once, and help mode skips the delay too. Clearing
// hiding cancels a pending hide.
void TooltipLayer::pointAt(juce::Component& newTarget, const juce::String& key)
{
    target = &newTarget;
    text = i18n::translate(language, key);
    hiding = false;
    if (!isVisible() && !helpMode)
        startTimer(showDelayMs);
    else
        show();
}

// The bubble lingers for 120 ms, so moving on to a neighbouring component swaps its text instead
// of making it blink.
void TooltipLayer::hide()
{
    target = nullptr;
    hiding = true;
    startTimer(hideDelayMs);
}

void TooltipLayer::toggleHelpMode()
{
    helpMode = !helpMode;
    if (!helpMode)
    {
        // A show still pending would otherwise bring the bubble back after help mode has ended.
        stopTimer();
        setVisible(false);
    }
}

void TooltipLayer::timerCallback()
{
    stopTimer();
    if (!hiding)
        show();
    else
        setVisible(false);
}

void TooltipLayer::show()
{
    constexpr int buttons = juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::rightButtonModifier |
                            juce::ModifierKeys::middleButtonModifier;
    if (juce::ModifierKeys::getCurrentModifiers().testFlags(buttons))
    {
        // While a button is held the bubble would get in the way of a drag. hiding is still false,
        // so the timer leads back here every 200 ms until the release.
        startTimer(heldButtonRetryMs);
        return;
    }

    stopTimer();
    auto* parent = getParentComponent();
    if (parent == nullptr || target == nullptr || text.isEmpty())
        return;

    // paint uses this copy, so a text still waiting to be shown doesn't alter the bubble on
    // screen.
    shownText = text;
    const int tw = static_cast<int>(std::ceil(compat::stringWidth(bodyFont(textHeight), shownText)));
    // A 500 pixel text gives iw 240 and 508 / 240 + 1 = 3 lines, hence a card of 268 by 62.
    const int iw = juce::jmin(tw + 8, 240);
    lines = juce::jmax(1, (tw + 8) / juce::jmax(iw, 1) + 1);
    const int w = iw + 28;
    const int h = lines * 14 + 20;

    const auto t = parent->getLocalArea(target.getComponent(), target->getLocalBounds());
    int x = t.getX() + (t.getWidth() / 2 - w / 2);
    // In a parent narrower than the card the left limit wins, so the text's start stays visible.
    if (x < 2)
        x = 2;
    else if (x > juce::jmax(parent->getWidth() - w - 2, 2))
        x = juce::jmax(parent->getWidth() - w - 2, 2);

    int y = t.getBottom() + 4;
    // Flips above the target when the card would pass the parent's lower edge, but stays at least
    // 2 pixels from the top.
    if (y + h > parent->getHeight() - 2)
        y = juce::jmax(t.getY() - h - 4, 2);

    setBounds(room.addedTo(juce::Rectangle<int>(x, y, w, h)));
    setVisible(true);
    toFront(false);
    repaint();
}

void TooltipLayer::paint(juce::Graphics& g)
{
    // From here on the card's top left corner is the origin; the shadow spills into room around
    // it.
    g.setOrigin(room.getLeft(), room.getTop());
    const auto card = getCardBounds();
    const float w = static_cast<float>(card.getWidth());
    const float h = static_cast<float>(card.getHeight());
    const auto m = static_cast<float>(cardMargin);

    juce::Path body;
    body.addRoundedRectangle(m, m, juce::jmax(0.0f, w - 2.0f * m), juce::jmax(0.0f, h - 2.0f * m),
                             theme.radiusLarge);
    shadow.render(g, body);
    g.setColour(theme.surface);
    g.fillPath(body);

    g.setColour(theme.outline);
    g.drawRoundedRectangle(m + 0.5f, m + 0.5f, juce::jmax(0.0f, w - 2.0f * m - 1.0f),
                           juce::jmax(0.0f, h - 2.0f * m - 1.0f), theme.radiusLarge, 1.0f);

    g.setColour(theme.textDim);
    g.setFont(bodyFont(textHeight));
    g.drawFittedText(shownText, 14, 10, juce::jmax(0, card.getWidth() - 28),
                     juce::jmax(0, card.getHeight() - 20), juce::Justification::centredLeft,
                     juce::jmax(3, lines));
}

} // namespace qo::gui
