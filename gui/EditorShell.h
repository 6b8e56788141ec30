#pragma once

#include "core/ProcessorBase.h"
#include "gui/BottomBar.h"
#include "gui/HeaderBar.h"
#include "gui/I18n.h"
#include "gui/LookAndFeel.h"
#include "gui/FloatingShadow.h"
#include "gui/PresetPanel.h"
#include "gui/Theme.h"
#include "gui/TooltipLayer.h"
#include "gui/qo_Typography.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qo::gui
{

// The family's editor frame: a design-size component tree scaled onto a fixed-aspect window,
// with header, footer, preset panel, tooltips, a bypass overlay, and the user's language and
// window scale kept in small settings files.
class EditorShell : public juce::AudioProcessorEditor
{
public:
    // Paints the whole background of the editor, in window pixels.
    class Face
    {
    public:
        virtual ~Face() = default;
        virtual void paint(juce::Graphics&, juce::Rectangle<int> bounds) = 0;
    };

    // How a face dresses the shell: its background, the bypass scrim's tint, the resize grip, and the
    // header's and footer's buttons as hit areas over the face's pictures of them. The face and the
    // preset skin stay the caller's; withdrawSkin() takes them back.
    struct Skin
    {
        Face* face = nullptr;
        juce::Colour scrimColour;
        bool showGrip = true;
        HeaderBar::SkinAreas headerAreas;
        std::unique_ptr<juce::LookAndFeel> slotLookAndFeel;
        HeaderBar::PresetSkin* presetSkin = nullptr;
        juce::Rectangle<int> bypassSwitch; // in footer coordinates
    };

    class Corner : public juce::ResizableCornerComponent
    {
    public:
        Corner(juce::Component* componentToResize, juce::ComponentBoundsConstrainer* boundsConstrainer);
        void setShowGrip(bool shouldShowGrip);
        void paint(juce::Graphics&) override;

    private:
        bool showGrip = true;
    };

    EditorShell(qo::core::ProcessorBase& processor, Theme theme, int baseWidth, int baseHeight);
    ~EditorShell() override;

    void applySkin(Skin skin);
    // Before the face or the preset skin go away; the hit areas stay.
    void withdrawSkin();
    void setFace(Face* newFace);
    void setLanguage(i18n::Lang newLanguage);

    i18n::Lang getLanguage() const { return language; }
    Face* getFace() const { return face; }
    const Theme& getTheme() const { return theme; }
    juce::Component& getContent() { return content; }
    // Where a face places its controls, in design pixels below the header.
    juce::Component& getBody() { return body; }
    HeaderBar& getHeader() { return header; }
    BottomBar& getFooter() { return footer; }
    const juce::Component& getScrim() const { return scrim; }
    PresetPanel& getPresetPanel() { return presetPanel; }
    TooltipLayer& getTooltipLayer() { return tooltipLayer; }
    const Corner& getCorner() const { return *corner; }

    // The settings files of this editor's processor.
    static juce::File languageFile(const qo::core::ProcessorBase& processor);
    static juce::File scaleFile(const qo::core::ProcessorBase& processor);

    void paint(juce::Graphics&) override;
    void resized() override;
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;

private:
    class Scrim : public juce::Component
    {
    public:
        Scrim();
        void setColour(juce::Colour newColour);
        void paint(juce::Graphics&) override;

    private:
        juce::Colour colour{juce::Colours::transparentBlack};
    };

    class UiBeatTimer : public juce::Timer
    {
    public:
        void timerCallback() override;
    };

    class DebounceTimer : public juce::Timer
    {
    public:
        explicit DebounceTimer(std::function<void()> function);
        void timerCallback() override;

    private:
        std::function<void()> function;
    };

    static constexpr int headerHeight = 56;
    static constexpr int footerHeight = 44;

    qo::core::ProcessorBase& processor;
    const Theme theme;
    juce::SharedResourcePointer<TypefaceCache> typefaceCache;
    LookAndFeel lookAndFeel;
    const int baseWidth;
    const int baseHeight;
    bool inConstruction = true;
    UiBeatTimer uiBeatTimer;
    DebounceTimer debounceTimer;
    juce::Component content;
    juce::Component body;
    Scrim scrim;
    HeaderBar header;
    BottomBar footer;
    PresetPanel presetPanel;
    FloatingShadow presetShadow;
    TooltipLayer tooltipLayer;
    i18n::Lang language = i18n::Lang::english;
    Face* face = nullptr;
    std::unique_ptr<Corner> corner;
    std::unique_ptr<juce::ParameterAttachment> bypassAttachment;

    void updateScrimBounds();
    i18n::Lang loadLanguage() const;
    float initialScale() const;
    void saveScale();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EditorShell)
};

} // namespace qo::gui
