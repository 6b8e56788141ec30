// JUCE's X window system, with the X headers it opens at run time.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "plugins/qolimiter/lv2/Lv2WindowHints.h"

namespace qo::plugins::qolimiter::lv2
{

namespace
{
// The check below compares the flags for equality, so hints that carry the size alone count as
// different and are replaced.
constexpr long hintFlags = USSize | PMinSize | PBaseSize;

// WM_NORMAL_HINTS as the server holds it: 18 longs, in the order of the ICCCM's WM_SIZE_HINTS.
constexpr long sizeHintsLength = 18;
enum SizeHintsField
{
    // Indices count longs, not bytes; the gaps are fields these hints leave unset, such as the
    // position at 1 and 2.
    flagsField = 0,
    widthField = 3,
    heightField = 4,
    minWidthField = 5,
    minHeightField = 6,
    baseWidthField = 15,
    baseHeightField = 16,
};

// Asks the server, not a cached copy, whether the window already carries these hints. Xlib returns
// format 32 data as an array of C longs, even where a long has 64 bits, hence the cast to long
// below.
bool serverHintsName(::Display* display, ::Window window, int width, int height)
{
    auto* x11 = juce::X11Symbols::getInstance();
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (x11->xGetWindowProperty(display, window, XA_WM_NORMAL_HINTS, 0, sizeHintsLength, False,
                                XA_WM_SIZE_HINTS, &type, &format, &count, &remaining, &data) != Success)
        return false;
    if (data == nullptr)
        return false;
    const auto* fields = reinterpret_cast<const long*>(data);
    // Type, format and count come first, so the short circuit keeps a shorter or foreign property
    // from being indexed.
    const bool same = type == XA_WM_SIZE_HINTS && format == 32 && count >= sizeHintsLength &&
                      fields[flagsField] == hintFlags && fields[widthField] == width &&
                      fields[heightField] == height && fields[minWidthField] == width &&
                      fields[minHeightField] == height && fields[baseWidthField] == width &&
                      fields[baseHeightField] == height;
    x11->xFree(data);
    return same;
}
} // namespace

void setSizeHintsToCurrentSize(juce::Component& window)
{
    auto* peer = window.getPeer();
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    if (peer == nullptr || system == nullptr || system->getDisplay() == nullptr)
        return;

    // X counts physical pixels: a component 560 wide at scale 1.5 is hinted as 840.
    const auto scale = peer->getPlatformScaleFactor();
    const int width = juce::roundToInt(window.getWidth() * scale);
    const int height = juce::roundToInt(window.getHeight() * scale);
    auto* display = system->getDisplay();
    const auto handle = (::Window)peer->getNativeHandle();
    auto* x11 = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    // Returning without a flush is enough here, as reading the property is a round trip that has
    // already sent the queued requests.
    if (serverHintsName(display, handle, width, height))
        return;
    if (auto* hints = x11->xAllocSizeHints())
    {
        hints->flags = hintFlags;
        hints->width = hints->min_width = hints->base_width = width;
        hints->height = hints->min_height = hints->base_height = height;
        x11->xSetWMNormalHints(display, handle, hints);
        x11->xFree(hints);
    }
    x11->xFlush(display);
}

} // namespace qo::plugins::qolimiter::lv2
