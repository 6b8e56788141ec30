#pragma once

#include "core/ProcessorBase.h"
#include "gui/I18n.h"
#include "gui/LookAndFeel.h"
#include "gui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace qo::gui
{

// The top strip: preset navigation and name, A/B slots, undo/redo, help and the settings menu.
// Kept in step with the state and preset managers. In skin mode its buttons are invisible hit
// areas over buttons drawn by the editor's face.
class HeaderBar : public juce::Component, public juce::ChangeListener, private juce::Timer
{
public:
    // Draws the preset controls for a skinned editor.
    class PresetSkin
    {
    public:
        virtual ~PresetSkin() = default;
        virtual void drawPresetBackground(juce::Graphics&, juce::Rectangle<int>, bool, bool) {}
        virtual void drawArrow(juce::Graphics&, juce::Rectangle<int>, int, bool, bool) {}
        virtual bool drawsArrows() { return true; }
        virtual juce::Colour textColour() { return juce::Colours::transparentBlack; }
        virtual float fontHeight() { return 0.0f; }
        // True when it has drawn the text.
        virtual bool drawPresetText(juce::Graphics&, juce::Rectangle<int>, const juce::String&, bool)
        {
            return false;
        }
    };

    // Where each button lies over the face's picture of it, in header coordinates.
    struct SkinAreas
    {
        juce::Rectangle<int> prev, next, preset, slotA, slotB, undo, redo, help, settings;
    };

    class IconButton : public juce::Button
    {
    public:
        enum class Icon
        {
            undo,
            redo,
            help,
            settings
        };

        IconButton(const juce::String& name, Icon icon, const Theme& theme);

        // A skinned header's icons are drawn by the face; the button only takes the clicks.
        void setInvisible(bool shouldBeInvisible) { invisible = shouldBeInvisible; }

        void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    private:
        const Icon icon;
        const Theme& theme;
        bool invisible = false;
    };

    class PresetLookAndFeel : public LookAndFeel
    {
    public:
        PresetLookAndFeel(const Theme& theme, HeaderBar& header);

        void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour&,
                                  bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawButtonText(juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                            bool shouldDrawButtonAsDown) override;

    private:
        HeaderBar* header;
    };

    HeaderBar(qo::core::ProcessorBase& processor, const Theme& theme);
    ~HeaderBar() override;

    std::function<void()> onPresetNameClicked;
    std::function<void()> onHelpToggled;
    std::function<void(float)> onScaleChosen;
    std::function<void(i18n::Lang)> onLanguageChosen;

    void setLanguage(i18n::Lang newLanguage) { language = newLanguage; }
    i18n::Lang getLanguage() const { return language; }

    void useSkin(const SkinAreas& areas, std::unique_ptr<juce::LookAndFeel> slotLookAndFeel);
    void setPresetSkin(PresetSkin* skin);

    // The settings menu as it would be shown now.
    juce::PopupMenu buildSettingsMenu();

    enum class Control
    {
        prev,
        next,
        preset,
        slotA,
        slotB,
        undo,
        redo,
        help,
        settings
    };
    static constexpr std::size_t numControls = 9;

    // One of the header's buttons, for the face that draws over it and for clicks from outside.
    juce::Button& getButton(Control);
    const juce::Button& getButton(Control control) const
    {
        return const_cast<HeaderBar*>(this)->getButton(control);
    }

    bool isSkinned() const { return skinned; }

    void changeListenerCallback(juce::ChangeBroadcaster*) override;
    void resized() override;
    void paint(juce::Graphics&) override;

private:
    void timerCallback() override;
    // The buttons in the order of Control.
    std::array<juce::Button*, numControls> allButtons();
    // The one place the preset name, slots and undo/redo buttons are brought in step with the state.
    void refresh();
    void layOutSkinned();
    void layOutPlain();
    void showSettingsMenu();

    qo::core::ProcessorBase& processor;
    const Theme theme;
    juce::TextButton prevButton{"<"};
    juce::TextButton nextButton{">"};
    juce::TextButton presetButton;
    juce::TextButton slotAButton{"a"};
    juce::TextButton slotBButton{"b"};
    IconButton undoButton;
    IconButton redoButton;
    IconButton helpButton;
    IconButton settingsButton;
    i18n::Lang language = i18n::Lang::english;
    PresetSkin* presetSkin = nullptr;
    std::unique_ptr<PresetLookAndFeel> presetLookAndFeel;
    bool skinned = false;
    SkinAreas skinAreas;
    std::unique_ptr<juce::LookAndFeel> slotLookAndFeel;

    friend class PresetLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HeaderBar)
};

} // namespace qo::gui
