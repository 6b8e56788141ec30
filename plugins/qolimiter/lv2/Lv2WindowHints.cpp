// JUCE's X window system, with the X headers it opens at run time.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "plugins/qolimiter/lv2/Lv2WindowHints.h"

namespace qo::plugins::qolimiter::lv2
{

void setSizeHintsToCurrentSize(juce::Component& window)
{
    auto* peer = window.getPeer();
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    if (peer == nullptr || system == nullptr || system->getDisplay() == nullptr)
        return;

    const auto scale = peer->getPlatformScaleFactor();
    const int width = juce::roundToInt(window.getWidth() * scale);
    const int height = juce::roundToInt(window.getHeight() * scale);
    auto* x11 = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    if (auto* hints = x11->xAllocSizeHints())
    {
        // JUCE's own hints for an embedded window name the size alone (USSize), set before it
        // resizes; these replace them once the new size stands.
        hints->flags = USSize | PMinSize | PBaseSize;
        hints->width = hints->min_width = hints->base_width = width;
        hints->height = hints->min_height = hints->base_height = height;
        x11->xSetWMNormalHints(system->getDisplay(), (::Window)peer->getNativeHandle(), hints);
        x11->xFree(hints);
    }
}

} // namespace qo::plugins::qolimiter::lv2
