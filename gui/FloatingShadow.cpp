/*
 * Keeps a drop shadow in step with another component, the card. follow() registers this object as
 * the card's listener, and a move, resize or visibility change runs update(), which copies the
 * card's bounds and visibility. paint() then draws the card's outline inside the larger bounds, so
 * update() and paint() must use the same `room`.
 */
#include "gui/FloatingShadow.h"

namespace qo::gui
{

FloatingShadow::FloatingShadow(const Theme& theme, float cornerRadius)
    : shadow(theme.popupShadow.colour, theme.popupShadow.radius, theme.popupShadow.offset),
      corner(cornerRadius), room(shadow.reachBeyond(0))
{
    setInterceptsMouseClicks(false, false);
    setVisible(false);
}

FloatingShadow::~FloatingShadow()
{
    // Unregisters, or a card that lives longer would call a destroyed listener.
    follow(nullptr);
}

void FloatingShadow::follow(juce::Component* newCard)
{
    if (card != nullptr)
        card->removeComponentListener(this);
    card = newCard;
    if (card != nullptr)
        card->addComponentListener(this);
    update();
}

void FloatingShadow::componentMovedOrResized(juce::Component&, bool, bool)
{
    update();
}

void FloatingShadow::componentVisibilityChanged(juce::Component&)
{
    update();
}

void FloatingShadow::update()
{
    if (card == nullptr || !card->isVisible())
    {
        setVisible(false);
        return;
    }
    setBounds(room.addedTo(card->getBounds()));
    setVisible(true);
    // toBehind() orders siblings only, so a card under another parent is left alone.
    if (auto* parent = getParentComponent(); parent != nullptr && parent == card->getParentComponent())
        toBehind(card);
}

void FloatingShadow::paint(juce::Graphics& g)
{
    if (card == nullptr)
        return;
    juce::Path body;
    body.addRoundedRectangle(card->getLocalBounds().toFloat().translated(static_cast<float>(room.getLeft()),
                                                                         static_cast<float>(room.getTop())),
                             corner);
    shadow.render(g, body);
}

} // namespace qo::gui
