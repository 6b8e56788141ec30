/*
 * Gathers the front panel's pictures and layout from the plug-in's embedded resources into one
 * struct. A missing layout or small plate is reported as text in the struct's error field, and the
 * time spent loading is recorded beside it.
 */
#include "plugins/qolimiter/PanelAssets.h"

#include "QoLimiterAssets.h"

namespace qo::plugins::qolimiter
{

namespace
{
// An unknown resource name gives an invalid image; loadPanelAssets() tests the two small plates
// for that.
juce::Image cachedImage(const char* resource)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource(resource, size);
    return data != nullptr ? juce::ImageCache::getFromMemory(data, size) : juce::Image();
}
} // namespace

qo::gui::porzellan::Front::Data loadPanelAssets()
{
    qo::gui::porzellan::Front::Data data;
    const double start = juce::Time::getMillisecondCounterHiRes();
    data.plate0 = cachedImage("plate0_jpg");
    data.plate1 = cachedImage("plate1_jpg");
    data.largePlates = [] {
        return qo::gui::porzellan::Plate::Pictures{cachedImage("plate0x2_jpg"), cachedImage("plate1x2_jpg")};
    };
    int size = 0;
    if (const char* text = BinaryData::getNamedResource("layout_json", size))
        data.layout = qo::gui::porzellan::Layout::parse(juce::String::fromUTF8(text, size), &data.error);
    else
        data.error = "layout.json not embedded";
    // Checked only while no error is set, so that a layout error is not overwritten by this later
    // one.
    const auto& l = data.layout;
    if (data.error.isEmpty() && (!(l.design.x > 0 && l.design.y > 0 && l.base.x > 0 && l.base.y > 0) ||
                                 !data.plate0.isValid() || !data.plate1.isValid()))
        data.error = "plate0.jpg / plate1.jpg not embedded";
    data.loadMs = juce::Time::getMillisecondCounterHiRes() - start;
    return data;
}

} // namespace qo::plugins::qolimiter
