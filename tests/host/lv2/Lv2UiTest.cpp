// The LV2 editor in a window of the test's own, as an embedding host (jalv through suil, Ardour)
// shows it: its X window follows every resize, and its size hints name the current size as the
// smallest. suil's GTK wrapper takes a missing minimum to be the size the window had before, and
// then keeps the window at that size: after 200 %, 100 % would never shrink it.
#include "Lv2Host.h"

#include <gtest/gtest.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

// Last: Xlib's macros (None, Status, ...) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dlfcn.h>

#include <chrono>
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

    // The host's UI thread: idle calls, a few frames' worth.
    void pump()
    {
        for (int i = 0; i < 20; ++i)
        {
            idle->idle(handle);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        XSync(display, False);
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
    const LV2UI_Resize* resize = nullptr;
    LV2UI_Handle handle = nullptr;

private:
    Display* display = nullptr;
    Window parent = 0, widget = 0;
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

    // As after 200 %, then 100 % in the settings menu: the host resizes its window and the UI.
    for (const auto& size : {std::make_pair(1120, 960), std::make_pair(560, 480), std::make_pair(840, 720)})
    {
        ui.resize->ui_resize(ui.handle, size.first, size.second);
        ui.pump();
        EXPECT_EQ(ui.windowSize(), size);
        EXPECT_EQ(ui.minimumSize(), size);
    }
}
