/*
 * Fills a Theme with one palette and its radii, returned by value so that each widget can keep its
 * own copy. Colours are 0xAARRGGBB.
 */
#include "gui/Theme.h"

namespace qo::gui
{

Theme makeLimiterTheme()
{
    Theme t;
    t.panel = juce::Colour(0xFFC9EADEu);
    t.line = juce::Colour(0xFF9BCCBAu);
    t.surface = juce::Colour(0xFFF4FBF8u);
    t.outline = juce::Colour(0xFFE0EFEAu);
    t.text = juce::Colour(0xFF2F3542u);
    t.textDim = juce::Colour(0xFF44506Bu);
    t.textMuted = juce::Colour(0xFF6F7D9Cu);
    t.toggleOn = juce::Colour(0xFF3C3C46u);
    t.accent = juce::Colour(0xFFE8C495u);
    // Derived from accent, which must be set first: alpha 0x4C is 76 of 255, about 30 %.
    t.accentSoft = t.accent.withAlpha(static_cast<juce::uint8>(0x4C));
    t.onText = juce::Colour(0xFFFFFFFFu);
    t.shadowTint = juce::Colour(0xFF2B5244u);
    t.radiusSmall = 6.0f;
    t.radiusLarge = 10.0f;
    t.radiusPanel = 14.0f;
    // Needs shadowTint set above. The shadow has about 25 % opacity, radius 24, and falls 10
    // pixels down.
    t.popupShadow = {t.shadowTint.withAlpha(static_cast<juce::uint8>(0x40)), 24, {0, 10}};
    return t;
}

} // namespace qo::gui
