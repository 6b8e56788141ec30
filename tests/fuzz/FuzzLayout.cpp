// The layout document: whatever text the parser is handed, it returns a layout (its defaults where
// the text fails) without crashing, hanging or leaking, and the lookups the front panel and its
// views make on the result answer.
#include "FuzzSupport.h"

#include "gui/porzellan/Layout.h"

#include <cmath>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qo::fuzz::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using qo::gui::porzellan::Layout;

    juce::String error;
    const auto layout = Layout::parse(qo::fuzz::textFrom(data, size), &error);
    if (error.isEmpty())
        qo::fuzz::require(layout.design.x > 0 && layout.design.y > 0 && layout.base.x > 0 &&
                              layout.base.y > 0,
                          "a layout read without error has its sizes");

    for (const auto* id : {"gr", "meters"})
        if (const auto* window = layout.findWindow(id))
            (void)layout.toBase(window->box);
    for (const auto* name : {"ink", "value", "label", "preset"})
    {
        (void)layout.colour(name);
        (void)layout.font(name);
    }
    for (const auto& knob : layout.knobs)
        (void)layout.toBase(knob.center);
    (void)layout.toBase(layout.preset.box);
    const float scale = layout.uniformScale();
    qo::fuzz::require(!std::isnan(scale), "a scale that is a number");
    return 0;
}
