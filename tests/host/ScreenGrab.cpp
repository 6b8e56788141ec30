/*
 * Looks at and operates a plug-in window through the X server, the way a user at the screen would.
 * The window is read back as an image that meanLuma reduces to one brightness figure, while clicks
 * and keys are sent as XTest events. Grabbing, clicking and typing each open their own display
 * connection, and they do nothing or return a null image when there is none.
 */
#include "ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace qo::tests::host
{

namespace
{
// Owns one connection for the scope it is declared in and closes it on every return path.
struct Display
{
    ::Display* display = XOpenDisplay(nullptr);
    ~Display()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
};
} // namespace

juce::Image grabWindow(juce::Component& onDesktop)
{
    auto* peer = onDesktop.getPeer();
    Display connection;
    if (peer == nullptr || connection.display == nullptr)
        return {};
    const auto window = (::Window)(juce::pointer_sized_uint)peer->getNativeHandle();
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(connection.display, window, &attributes) == 0)
        return {};
    XImage* grabbed = XGetImage(connection.display, window, 0, 0, (unsigned)attributes.width,
                                (unsigned)attributes.height, AllPlanes, ZPixmap);
    if (grabbed == nullptr)
        return {};
    juce::Image image(juce::Image::RGB, attributes.width, attributes.height, false,
                      juce::SoftwareImageType());
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
            image.setPixelAt(
                x, y, juce::Colour((juce::uint32)(0xFF000000u | (XGetPixel(grabbed, x, y) & 0xFFFFFFu))));
    XDestroyImage(grabbed);
    return image;
}

void clickOnScreen(juce::Component& onDesktop, juce::Point<int> local)
{
    Display connection;
    if (connection.display == nullptr)
        return;
    const auto screen = onDesktop.localPointToGlobal(local);
    // Each step is given time to arrive, as a hand would: the pointer first enters the window.
    const auto step = [&connection]
    {
        // Xlib buffers requests, so they must be flushed before the message loop runs and handles
        // the resulting events.
        XFlush(connection.display);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(60);
    };
    // Starting one pixel to the left makes the next event a real movement onto the target.
    XTestFakeMotionEvent(connection.display, -1, screen.x - 1, screen.y, CurrentTime);
    step();
    XTestFakeMotionEvent(connection.display, -1, screen.x, screen.y, CurrentTime);
    step();
    XTestFakeButtonEvent(connection.display, 1, True, CurrentTime);
    step();
    XTestFakeButtonEvent(connection.display, 1, False, CurrentTime);
    step();
}

void typeOnScreen(const juce::String& text)
{
    Display connection;
    if (connection.display == nullptr)
        return;
    for (auto character : text)
    {
        // The X names of plain letters and digits are the characters themselves. Shift is not
        // pressed, so the text should be lowercase letters and digits.
        const char name[2] = {(char)character, 0};
        const auto keycode = XKeysymToKeycode(connection.display, XStringToKeysym(name));
        XTestFakeKeyEvent(connection.display, keycode, True, CurrentTime);
        XTestFakeKeyEvent(connection.display, keycode, False, CurrentTime);
        XFlush(connection.display);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    }
}

double meanLuma(const juce::Image& image, juce::Rectangle<int> area)
{
    // Clipping keeps the reads inside the image; a null image leaves an empty area, which gives 0.
    area = area.getIntersection(image.getBounds());
    double sum = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            // The weights add up to 1, so the result runs from 0 for black to 255 for white.
            sum += 0.2126 * c.getRed() + 0.7152 * c.getGreen() + 0.0722 * c.getBlue();
        }
    return area.isEmpty() ? 0.0 : sum / area.getWidth() / area.getHeight();
}

} // namespace qo::tests::host
