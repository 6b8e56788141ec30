#pragma once

#include "core/ProcessorBase.h"
#include "gui/EditorShell.h"
#include "gui/InvisibleButtonLookAndFeel.h"
#include "gui/Knob.h"
#include "gui/porzellan/Layout.h"
#include "gui/porzellan/Plate.h"
#include "gui/porzellan/PresetTextSkin.h"
#include "gui/porzellan/WindowView.h"

#include <functional>
#include <memory>
#include <vector>

namespace qo::gui::porzellan
{

// Dresses an editor shell as the photographed panel: the plate as background, the header and
// footer as invisible hit areas over their photographed buttons, lamps lit from the plug-in's
// state, and the operations that place knobs, footer switches and display windows on the plate.
class Front : public juce::Timer
{
public:
    // What the plug-in hands the panel: its layout, the plate pictures and the larger pair for
    // HiDPI targets, decoded on first use.
    struct Data
    {
        Layout layout;
        juce::Image plate0, plate1;
        Plate::PictureSource largePlates;
        juce::String error;
        double loadMs = 0.0;
    };

    struct Binding
    {
        juce::String name;
        std::function<bool()> isOn;
    };

    Front(qo::gui::EditorShell& shell, qo::core::ProcessorBase& processor, Data data);
    ~Front() override;

    qo::gui::Knob& addKnob(const juce::String& paramId, const juce::String& label,
                           const juce::String& tooltipKey, const juce::String& layoutId);
    juce::Button& addFooterToggle(const juce::String& paramId, const juce::String& tooltipKey);

    template <typename View, typename... Sources>
    View& addWindow(const juce::String& id, Sources&&... sources)
    {
        const auto* found = layout.findWindow(id);
        auto view = std::make_unique<View>(layout, found != nullptr ? *found : Layout::Window{},
                                           std::forward<Sources>(sources)...);
        auto& result = *view;
        placeWindow(result);
        windows.push_back(std::move(view));
        return result;
    }

    void timerCallback() override;

    const Layout& getLayout() const { return layout; }
    Plate& getPlate() { return plate; }
    const juce::String& getError() const { return error; }
    const std::vector<Binding>& getBindings() const { return bindings; }

private:
    qo::gui::EditorShell::Skin makeSkin();
    void registerStateBoxes();
    void addBinding(const juce::String& name, std::function<bool()> isOn);
    void placeWindow(WindowView& view);
    void noteUnknownParameter(const juce::String& paramId) const;
    // An element's hit area ("hit" when both sizes are positive, else "box") in base pixels.
    juce::Rectangle<float> hitArea(const Layout::Item& item) const;

    qo::gui::EditorShell& shell;
    qo::core::ProcessorBase& processor;
    Layout layout;
    juce::String error;
    double loadMs = 0.0;
    Plate plate;
    qo::gui::InvisibleButtonLookAndFeel invisibleLookAndFeel;
    std::unique_ptr<PresetTextSkin> presetSkin;
    std::vector<std::unique_ptr<qo::gui::Knob>> knobs;
    std::vector<std::unique_ptr<juce::Button>> toggles;
    std::vector<std::unique_ptr<WindowView>> windows;
    std::vector<Binding> bindings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Front)
};

} // namespace qo::gui::porzellan
