/*
 * Drives JUCE components from tests and captures what they draw. The free mouseAt() and click()
 * call a component's handlers directly, while DesktopHost sends events into a real window, each
 * through send(), which moves a private clock on so that click timing does not depend on the
 * machine's speed. render() needs no window, and its image can go to countVisiblePixels() or
 * savePng(). The X11 set-up at the top runs by itself before main().
 */
#include "helpers/GuiFixtures.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>

namespace qo::test
{

namespace
{

// A bare X server without a window manager lacks the window-manager atoms JUCE only looks up,
// and JUCE then sets properties with atom 0 and is killed by the BadAtom error. The atoms are
// created here, before JUCE opens its display; the connection stays open because a server
// whose last client leaves resets and forgets them.
struct WindowManagerAtoms
{
    WindowManagerAtoms()
    {
        // Each missing piece (display, library, symbol, connection) ends the set-up quietly.
        // Loading the library at run time spares the tests an X11 header and link dependency.
        if (std::getenv("DISPLAY") == nullptr)
            return;
        void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (x11 == nullptr)
            return;
        using OpenDisplay = void* (*)(const char*);
        using InternAtom = unsigned long (*)(void*, const char*, int);
        auto openDisplay = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<InternAtom>(dlsym(x11, "XInternAtom"));
        if (openDisplay == nullptr || internAtom == nullptr)
            return;
        void* display = openDisplay(nullptr);
        if (display == nullptr)
            return;
        // The last argument is XInternAtom's only_if_exists: 0 makes the server create a missing
        // name, and a name that exists just returns its atom.
        for (const char* name : {"WM_PROTOCOLS",
                                 "WM_TAKE_FOCUS",
                                 "WM_DELETE_WINDOW",
                                 "_NET_WM_PING",
                                 "WM_CHANGE_STATE",
                                 "WM_STATE",
                                 "_NET_WM_USER_TIME",
                                 "_NET_ACTIVE_WINDOW",
                                 "_NET_WM_PID",
                                 "_NET_WM_WINDOW_TYPE",
                                 "_NET_WM_STATE",
                                 "_NET_WM_STATE_HIDDEN",
                                 "_NET_WM_WINDOW_TYPE_NORMAL",
                                 "_NET_WM_WINDOW_TYPE_COMBO",
                                 "_MOTIF_WM_HINTS",
                                 "_NET_WM_ALLOWED_ACTIONS",
                                 "_NET_FRAME_EXTENTS",
                                 "_NET_WORKAREA",
                                 "_NET_WM_STATE_FULLSCREEN",
                                 "_WIN_HINTS",
                                 "KWM_WIN_DECORATION",
                                 "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE",
                                 "_NET_WM_ACTION_RESIZE",
                                 "_NET_WM_ACTION_FULLSCREEN",
                                 "_NET_WM_ACTION_MINIMIZE",
                                 "_NET_WM_ACTION_CLOSE"})
            internAtom(display, name, 0);
    }
};

// Nothing reads this object; its constructor is the point. At namespace scope it runs during
// static initialisation, ahead of the JUCE initialiser in main().
const WindowManagerAtoms windowManagerAtoms;

juce::AudioProcessorValueTreeState::ParameterLayout probeLayout(ParserProbeProcessor& owner)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    auto attributes =
        juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction([](float v, int) { return juce::String(v, 1) + " dB"; })
            .withValueFromStringFunction(
                [&owner](const juce::String& text)
                {
                    // The reference stays valid because the owner holds the state manager, and
                    // lastParsedText, declared before it, is destroyed after it. getFloatValue()
                    // reads the leading number, so "-12.5 dB" gives -12.5 and text without a
                    // number gives 0.
                    owner.lastParsedText = text;
                    return text.getFloatValue();
                });
    layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID{"level", 1}, "Level",
                                                           juce::NormalisableRange<float>(-24.0f, 0.0f, 0.1f),
                                                           -6.0f, attributes));
    return layout;
}

} // namespace

ParserProbeProcessor::ParserProbeProcessor()
{
    stateManager = std::make_unique<qo::core::StateManager>(*this, 1, probeLayout(*this));
}

juce::MouseEvent mouseAt(juce::Component& component, juce::Point<float> position, juce::Point<float> downAt,
                         juce::ModifierKeys mods, int clicks)
{
    const auto now = juce::Time::getCurrentTime();
    // Press and event share one time stamp. The last argument marks a drag: pressed at (10, 10)
    // and now at (10, 30) counts as dragged, equal points do not.
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                            &component, now, downAt, now, clicks, position != downAt);
}

void click(juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods)
{
    // Calling the handlers directly skips hit testing and mouse listeners; use DesktopHost where
    // those matter. The release keeps the keyboard modifiers and drops the buttons.
    component.mouseDown(mouseAt(component, position, mods));
    component.mouseUp(mouseAt(component, position, mods.withoutMouseButtons()));
}

// The component is only referenced, so it must outlive this host, whose destructor still uses it.
DesktopHost::DesktopHost(juce::Component& c) : content(c)
{
    // The display's real pointer, wherever an earlier program left it, would send the window its
    // own moves between the test's: it is parked in the display's far corner, away from the window.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        juce::Desktop::setMousePosition(display->totalArea.getBottomRight() - juce::Point<int>(1, 1));
    content.setVisible(true);
    // The peer exists only once the component is on the desktop. Style flags of 0 ask for no title
    // bar or border.
    content.addToDesktop(0);
    peer = content.getPeer();
    // ADD_FAILURE() does not stop the test, so the null peer stays and send() ignores every later
    // event.
    if (peer == nullptr)
        ADD_FAILURE() << "no desktop window: run the GUI tests with a display (xvfb-run)";
    time = juce::Time::currentTimeMillis();
}

DesktopHost::~DesktopHost()
{
    // Ends a press the test left open and clears the global modifiers, which would otherwise carry
    // over into the next test. It must come before the window goes, since the event travels
    // through the peer.
    release({-50.0f, -50.0f});
    content.removeFromDesktop();
}

void DesktopHost::send(juce::Point<float> p, juce::ModifierKeys mods)
{
    if (peer == nullptr)
        return;
    // Invented time, 5 ms an event: two click() calls in a row put their presses 15 ms apart,
    // close enough for a double-click even on a slow machine.
    time += 5;
    // Mouse events take their keyboard modifiers from the global state, as a real keyboard would set it.
    juce::ModifierKeys::currentModifiers = mods;
    peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, p, mods,
                           juce::MouseInputSource::defaultPressure, 0.0f, time);
}

void DesktopHost::move(juce::Point<float> p, juce::ModifierKeys mods)
{
    send(p, mods.withoutMouseButtons());
}

void DesktopHost::press(juce::Point<float> p, juce::ModifierKeys mods)
{
    // The pointer arrives without a button first, so the component under it is entered before the
    // press. This also lets go of a button still held, which would turn the press into a drag.
    send(p, mods.withoutMouseButtons());
    send(p, mods.withFlags(juce::ModifierKeys::leftButtonModifier));
}

void DesktopHost::drag(juce::Point<float> p, juce::ModifierKeys mods)
{
    // Counts as a drag only while the button is already down; without an earlier press() JUCE
    // would see this event as the press.
    send(p, mods.withFlags(juce::ModifierKeys::leftButtonModifier));
}

void DesktopHost::release(juce::Point<float> p, juce::ModifierKeys mods)
{
    send(p, mods.withoutMouseButtons());
}

void DesktopHost::click(juce::Point<float> p, juce::ModifierKeys mods)
{
    press(p, mods);
    release(p, mods);
}

void DesktopHost::settle()
{
    move({-50.0f, -50.0f});
    // Only the private clock jumps; no real time passes and no timer fires. Use pumpMessages() for
    // that.
    time += 2000;
}

void pumpMessages(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

juce::Image render(juce::Component& component, float scale)
{
    const int w = juce::roundToInt(static_cast<float>(component.getWidth()) * scale);
    const int h = juce::roundToInt(static_cast<float>(component.getHeight()) * scale);
    // An empty component still gets a valid 1 x 1 image. The image starts cleared, which
    // countVisiblePixels() relies on, and the software type keeps the drawing off the platform's
    // native renderer.
    juce::Image image(juce::Image::ARGB, juce::jmax(1, w), juce::jmax(1, h), true, juce::SoftwareImageType());
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    // True ignores the component's own alpha, so a faded component is drawn at full opacity.
    component.paintEntireComponent(g, true);
    return image;
}

int countVisiblePixels(const juce::Image& image)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() != 0)
                ++count;
    return count;
}

bool savePng(const juce::Image& image, const juce::File& file)
{
    // FileOutputStream appends to an existing file, which would leave the old picture in front of
    // the new one.
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream(image, out);
}

} // namespace qo::test
