#pragma once

#include "gui/DropShadow.h"
#include "gui/I18n.h"
#include "gui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qo::gui
{

// The overlay that shows the translated "qoTooltip" text of the component under the mouse in a
// rounded bubble below (or above) it. The editor shell tracks the mouse and drives it. The
// component reaches past the bubble's card as far as its shadow's blur, so the shadow fades out
// to nothing instead of ending at the card's edge.
class TooltipLayer : public juce::Component, private juce::Timer
{
public:
    explicit TooltipLayer(const Theme& theme);

    void setLanguage(i18n::Lang newLanguage) { language = newLanguage; }
    void pointAt(juce::Component& target, const juce::String& key);
    void hide();
    void toggleHelpMode();

    bool isHelpMode() const { return helpMode; }
    int getLineCount() const { return lines; }
    const juce::String& getShownText() const { return shownText; }
    juce::Component* getTarget() const { return target.getComponent(); }
    // The card: the bubble with its 6-pixel margin, in the parent's coordinates.
    juce::Rectangle<int> getCardBounds() const
    {
        return getBounds()
            .withTrimmedLeft(room.getLeft())
            .withTrimmedTop(room.getTop())
            .withTrimmedRight(room.getRight())
            .withTrimmedBottom(room.getBottom());
    }

    void paint(juce::Graphics&) override;

private:
    void timerCallback() override;
    void show();

    const Theme theme;
    DropShadow shadow;
    juce::BorderSize<int> room; // around the card, for the shadow
    juce::Component::SafePointer<juce::Component> target;
    juce::String text;
    juce::String shownText;
    int lines = 1;
    bool hiding = false;
    bool helpMode = false;
    i18n::Lang language = i18n::Lang::english;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TooltipLayer)
};

} // namespace qo::gui
