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

    class IconButton : public juce::Button
    {
    public:
        IconButton(const juce::String& name, int id, const Theme* theme);

        int id = 0;
        const Theme* theme = nullptr;
        bool invisible = false;

        void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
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
    i18n::Lang language = i18n::Lang::english;

    void refreshPresetName();
    void useSkin(const std::array<juce::Rectangle<int>, 9>& rects,
                 std::unique_ptr<juce::LookAndFeel> abLookAndFeel);
    void setPresetSkin(PresetSkin* skin);

    // The settings menu as it would be shown now.
    juce::PopupMenu buildSettingsMenu();

    juce::TextButton prevButton{"<"};
    juce::TextButton nextButton{">"};
    juce::TextButton presetButton;
    juce::TextButton slotAButton{"a"};
    juce::TextButton slotBButton{"b"};
    IconButton undoButton;
    IconButton redoButton;
    IconButton helpButton;
    IconButton settingsButton;

    bool isSkinned() const { return skinned; }

    void changeListenerCallback(juce::ChangeBroadcaster*) override;
    void resized() override;
    void paint(juce::Graphics&) override;

private:
    void timerCallback() override;
    void showSettingsMenu();

    qo::core::ProcessorBase& processor;
    const Theme theme;
    PresetSkin* presetSkin = nullptr;
    std::unique_ptr<PresetLookAndFeel> presetLookAndFeel;
    bool skinned = false;
    std::array<juce::Rectangle<int>, 9> skinRects;
    std::unique_ptr<juce::LookAndFeel> abLookAndFeel;

    friend class PresetLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HeaderBar)
};

} // namespace qo::gui
