#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qo::tests::host
{

// What a window shows on the (virtual) X display, child windows included: the pixels a user sees
// of a hosted plug-in's editor, which draws into its own embedded window.
juce::Image grabWindow(juce::Component& onDesktop);

// Presses and releases the left mouse button at a point of a component on the desktop, through the
// X server's test extension, so the event takes the same route as a real click.
void clickOnScreen(juce::Component& onDesktop, juce::Point<int> local);

// Types letters and digits on the keyboard of the X display, into whatever has the focus.
void typeOnScreen(const juce::String& text);

// Mean brightness (0..255) of an area of an image.
double meanLuma(const juce::Image& image, juce::Rectangle<int> area);

} // namespace qo::tests::host
