#pragma once

#include "gui/DropShadow.h"
#include "gui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qo::gui
{

// The shadow of a floating card (a rounded rectangle of the theme's panel radius) that cannot
// draw outside its own bounds: a sibling just behind the card, reaching as far as the blur, that
// follows the card's bounds and visibility.
class FloatingShadow : public juce::Component, private juce::ComponentListener
{
public:
    FloatingShadow(const Theme& theme, float cornerRadius);
    ~FloatingShadow() override;

    // Follows `card`, which must share this component's parent; null lets go.
    void follow(juce::Component* card);

    void paint(juce::Graphics&) override;

private:
    void componentMovedOrResized(juce::Component&, bool, bool) override;
    void componentVisibilityChanged(juce::Component&) override;
    void update();

    DropShadow shadow;
    float corner;
    juce::BorderSize<int> room;
    juce::Component::SafePointer<juce::Component> card;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(FloatingShadow)
};

} // namespace qo::gui
