#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace qo::tests::host;

namespace
{

// A test program is no JUCEApplication, so nothing prepares Xlib for the plug-in's own message
// thread work and its windows: threads must be enabled before the first display opens, and an X
// error (a window the host already closed) must not end the process. Both are set up before main.
struct XlibForHostedEditors
{
    XlibForHostedEditors()
    {
        void* x11 = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);
        if (x11 == nullptr)
            return;
        using InitThreads = int (*)();
        using ErrorHandler = int (*)(void*, void*);
        using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
        if (auto init = reinterpret_cast<InitThreads>(::dlsym(x11, "XInitThreads")))
            init();
        if (auto set = reinterpret_cast<SetErrorHandler>(::dlsym(x11, "XSetErrorHandler")))
            set([](void*, void*) { return 0; });
    }
};

const XlibForHostedEditors xlibForHostedEditors;

void pump(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

juce::File settingsFolder()
{
    return juce::File(juce::SystemStats::getEnvironmentVariable("XDG_CONFIG_HOME", {}))
        .getChildFile("Qo Audio");
}

} // namespace

TEST(HostedVst3Editor, OpensResizesWithinItsLimitsAndWritesItsScaleFile)
{
    HostedPlugin plugin{Format::vst3};
    ASSERT_NE(plugin.getDescription(), nullptr);
    juce::String error;
    auto instance = plugin.createInstance(error);
    ASSERT_NE(instance, nullptr) << error;
    ASSERT_TRUE(instance->hasEditor());

    const auto scaleFile = settingsFolder().getChildFile("QoLimiter").getChildFile("ui-scale.txt");
    scaleFile.deleteFile();
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(instance->createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->getWidth(), 560);
        EXPECT_EQ(editor->getHeight(), 480);

        // On screen, the host's window asks the plug-in's view to constrain each size it tries.
        editor->addToDesktop(0);
        ASSERT_NE(editor->getPeer(), nullptr) << "no display: run the host tests under xvfb-run";
        editor->setVisible(true);
        pump(200);

        struct Case
        {
            int w, h, expectW, expectH;
        };
        const Case cases[] = {{3000, 3000, 1120, 960}, {100, 100, 420, 360}, {840, 720, 840, 720}};
        for (const auto& c : cases)
        {
            editor->setSize(c.w, c.h);
            pump(100);
            EXPECT_EQ(editor->getWidth(), c.expectW) << c.w << " x " << c.h;
            EXPECT_EQ(editor->getHeight(), c.expectH) << c.w << " x " << c.h;
        }
        pump(800); // past the plug-in's scale-saving debounce
        EXPECT_EQ(scaleFile.loadFileAsString(), "1.5000");

        editor->removeFromDesktop();
    }
    pump(100);
    EXPECT_TRUE(scaleFile.existsAsFile());
}
