// The LV2 editor in a window of the test's own, as an embedding host (jalv through suil, Ardour)
// shows it: its X window follows every resize, and its size hints name the current size as the
// smallest and the natural one. suil's GTK wrapper takes a missing base size to be the size the
// window had when it was embedded, and then keeps the window at that size: after an opening at
// 200 %, 100 % would never shrink it.
#include "Lv2Host.h"

#include <gtest/gtest.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

// Last: Xlib's macros (None, Status, ...) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace qo::tests::lv2host;

namespace
{
// The host's side of ui:resize: what the editor asked for.
struct ResizeRequests
{
    std::vector<std::pair<int, int>> sizes;
    LV2UI_Resize feature{this, [](LV2UI_Feature_Handle h, int width, int height)
                         {
                             static_cast<ResizeRequests*>(h)->sizes.emplace_back(width, height);
                             return 0;
                         }};
};

class EmbeddedUi
{
public:
    explicit EmbeddedUi(Instance& instance)
    {
        // The editor opens at the scale it last had on this machine, else at the instance's: here
        // always at the instance's.
        std::filesystem::remove(std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) /
                                "Qo Audio/QoLimiter/ui-scale.txt");
        // As GTK hosts trap X errors around a plug-in's calls: JUCE names atoms a display without a
        // window manager has never heard of, and Xlib's own handler would end the process.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        display = XOpenDisplay(nullptr);
        if (display == nullptr)
            return;
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1200, 1000, 0, 0, 0);
        XMapWindow(display, parent);
        XSync(display, False);

        LilvUIs* uis = lilv_plugin_get_uis(instance.plugin());
        const LilvUI* ui = lilv_uis_get(uis, lilv_uis_begin(uis));
        char* path = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
        library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        lilv_free(path);
        lilv_uis_free(uis);
        auto* descriptors = library != nullptr ? reinterpret_cast<const LV2UI_Descriptor* (*)(std::uint32_t)>(
                                                     dlsym(library, "lv2ui_descriptor"))
                                               : nullptr;
        descriptor = descriptors != nullptr ? descriptors(0) : nullptr;
        if (descriptor == nullptr)
            return;

        const LV2_Feature parentFeature{LV2_UI__parent, reinterpret_cast<void*>(parent)};
        const LV2_Feature instanceFeature{LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle(instance.get())};
        const LV2_Feature resizeFeature{LV2_UI__resize, &requests.feature};
        const LV2_Feature* features[]{&parentFeature, &instanceFeature, &resizeFeature, nullptr};
        LV2UI_Widget widgetPointer = nullptr;
        handle = descriptor->instantiate(
            descriptor, lilv_node_as_uri(lilv_plugin_get_uri(instance.plugin())), "",
            [](auto, auto, auto, auto, auto) {}, nullptr, &widgetPointer, features);
        widget = static_cast<Window>(reinterpret_cast<std::uintptr_t>(widgetPointer));
        idle = static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
        resize = static_cast<const LV2UI_Resize*>(descriptor->extension_data(LV2_UI__resize));
        if (widget == 0)
            return;
        XSync(display, False);
        embeddedSize = windowSize();
        layOut();
    }

    ~EmbeddedUi()
    {
        if (handle != nullptr)
            descriptor->cleanup(handle);
        if (library != nullptr)
            dlclose(library);
        if (display != nullptr)
        {
            XDestroyWindow(display, parent);
            XCloseDisplay(display);
        }
    }

    bool ok() const { return handle != nullptr && widget != 0 && idle != nullptr && resize != nullptr; }

    // The host's UI thread: idle calls, a few frames' worth by default.
    void pump(int frames = 20)
    {
        for (int i = 0; i < frames; ++i)
        {
            idle->idle(handle);
            layOut();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        XSync(display, False);
    }

    // As after 200 %, then 100 % in the settings menu: the host resizes its window and the UI.
    void resizeTo(std::pair<int, int> size)
    {
        resize->ui_resize(handle, size.first, size.second);
        layOut();
    }

    void portEvent(std::uint32_t port, float value)
    {
        descriptor->port_event(handle, port, sizeof(float), 0, &value);
        layOut();
    }

    std::pair<int, int> windowSize() const
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, widget, &attributes);
        return {attributes.width, attributes.height};
    }

    // The smallest size the window's hints name, or {-1, -1} when they name none.
    std::pair<int, int> minimumSize() const
    {
        XSizeHints hints{};
        long supplied = 0;
        if (XGetWMNormalHints(display, widget, &hints, &supplied) == 0 || (hints.flags & PMinSize) == 0)
            return {-1, -1};
        return {hints.min_width, hints.min_height};
    }

    ResizeRequests requests;
    // The size of the host's window for the UI, as it last laid it out.
    std::pair<int, int> hostSize{};

private:
    // As suil's GTK wrapper sizes its socket and a window of fixed size takes the socket's size,
    // which may happen whenever a call into the UI has returned: the natural size is the base size
    // the hints name, else the window's size when it was embedded; the least is the minimum they
    // name, else the size the UI last asked for. The UI's window then gets the socket's size.
    void layOut()
    {
        XSizeHints hints{};
        long supplied = 0;
        if (XGetWMNormalHints(display, widget, &hints, &supplied) == 0)
            hints.flags = 0;
        const auto requested = requests.sizes.empty() ? std::make_pair(0, 0) : requests.sizes.back();
        const bool base = (hints.flags & PBaseSize) != 0, least = (hints.flags & PMinSize) != 0;
        hostSize = {
            std::max(base ? hints.base_width : embeddedSize.first, least ? hints.min_width : requested.first),
            std::max(base ? hints.base_height : embeddedSize.second,
                     least ? hints.min_height : requested.second)};
        if (windowSize() != hostSize)
            XResizeWindow(display, widget, static_cast<unsigned>(hostSize.first),
                          static_cast<unsigned>(hostSize.second));
        XSync(display, False);
    }

    const LV2UI_Resize* resize = nullptr;
    LV2UI_Handle handle = nullptr;
    Display* display = nullptr;
    Window parent = 0, widget = 0;
    std::pair<int, int> embeddedSize{};
    void* library = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    const LV2UI_Idle_Interface* idle = nullptr;
};
} // namespace

TEST(Lv2Ui, TheWindowShrinksAsFreelyAsItGrows)
{
    Instance instance(stereoUri, 48000.0);
    ASSERT_TRUE(instance.valid());
    EmbeddedUi ui(instance);
    ASSERT_TRUE(ui.ok());
    ui.pump();
    EXPECT_EQ(ui.windowSize(), std::make_pair(560, 480));
    EXPECT_EQ(ui.minimumSize(), std::make_pair(560, 480));
    ASSERT_FALSE(ui.requests.sizes.empty());
    EXPECT_EQ(ui.requests.sizes.back(), std::make_pair(560, 480));

    for (const auto& size : {std::make_pair(1120, 960), std::make_pair(560, 480), std::make_pair(840, 720)})
    {
        ui.resizeTo(size);
        ui.pump();
        EXPECT_EQ(ui.windowSize(), size);
        EXPECT_EQ(ui.minimumSize(), size);
        EXPECT_EQ(ui.hostSize, size);
    }
}

// Reopened at the 200 % its instance's state remembers, the window is as large at once, and 100 %
// still shrinks it; JUCE's own hints, written again at the first paint after a few seconds
// without one, never stay for the host to find.
TEST(Lv2Ui, ReopenedAtARememberedScaleItShrinks)
{
    auto& world = World::get();
    std::string saved;
    {
        Instance before(stereoUri, 48000.0);
        ASSERT_TRUE(before.valid());
        EmbeddedUi ui(before);
        ASSERT_TRUE(ui.ok());
        ui.resizeTo({1120, 960});
        ui.pump();
        saved = savedStateText(before);
    }
    Instance instance(stereoUri, 48000.0);
    ASSERT_TRUE(instance.valid());
    LilvState* state = lilv_state_new_from_string(world.world(), &world.urids().mapFeature, saved.c_str());
    ASSERT_NE(state, nullptr);
    lilv_state_restore(state, instance.get(), setPortValue, &instance, 0, nullptr);
    lilv_state_free(state);

    EmbeddedUi ui(instance);
    ASSERT_TRUE(ui.ok());
    EXPECT_EQ(ui.windowSize(), std::make_pair(1120, 960));
    EXPECT_EQ(ui.minimumSize(), std::make_pair(1120, 960));
    ui.pump();
    EXPECT_EQ(ui.hostSize, std::make_pair(1120, 960));

    ui.resizeTo({560, 480});
    EXPECT_EQ(ui.hostSize, std::make_pair(560, 480));
    ui.pump();
    EXPECT_EQ(ui.windowSize(), std::make_pair(560, 480));
    EXPECT_EQ(ui.minimumSize(), std::make_pair(560, 480));

    // JUCE lets go of its window's image after three seconds without a paint; a changed control
    // then paints it again.
    ui.pump(400);
    ui.portEvent(0, 3.0f); // the input gain
    ui.pump();
    EXPECT_EQ(ui.windowSize(), std::make_pair(560, 480));
    EXPECT_EQ(ui.minimumSize(), std::make_pair(560, 480));
    EXPECT_EQ(ui.hostSize, std::make_pair(560, 480));
}
