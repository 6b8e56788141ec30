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

    class Scrim : public juce::Component
    {
    public:
        Scrim();
        juce::Colour colour{juce::Colours::transparentBlack};
        void paint(juce::Graphics&) override;
    };

    class Corner : public juce::ResizableCornerComponent
    {
    public:
        Corner(juce::Component* componentToResize, juce::ComponentBoundsConstrainer* boundsConstrainer);
        bool showGrip = true;
        void paint(juce::Graphics&) override;
    };

    class UiBeatTimer : public juce::Timer
    {
    public:
        void timerCallback() override;
    };

    class DebounceTimer : public juce::Timer
    {
    public:
        std::function<void()> function;
        void timerCallback() override;
    };

    EditorShell(qo::core::ProcessorBase& processor, Theme theme, int baseWidth, int baseHeight);
    ~EditorShell() override;

    void setFace(Face* newFace);
    void setLanguage(i18n::Lang newLanguage);

    i18n::Lang getLanguage() const { return language; }
    Face* getFace() const { return face; }
    const Theme& getTheme() const { return theme; }
    juce::Component& getContent() { return content; }
    PresetPanel& getPresetPanel() { return presetPanel; }
    TooltipLayer& getTooltipLayer() { return tooltipLayer; }
    Corner& getCorner() { return *corner; }

    // The settings files of this editor's processor.
    static juce::File languageFile(const qo::core::ProcessorBase& processor);
    static juce::File scaleFile(const qo::core::ProcessorBase& processor);

    void paint(juce::Graphics&) override;
    void resized() override;
    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;

protected:
    qo::core::ProcessorBase& processor;
    const Theme theme;

private:
    juce::SharedResourcePointer<TypefaceCache> typefaceCache;
    LookAndFeel lookAndFeel;

public:
    const int baseWidth;
    const int baseHeight;

protected:
    const int headerHeight = 56;
    const int footerHeight = 44;

private:
    bool inConstruction = true;
    UiBeatTimer uiBeatTimer;
    DebounceTimer debounceTimer;
    juce::Component content;

public:
    juce::Component body;
    Scrim scrim;
    HeaderBar header;
    BottomBar footer;

private:
    PresetPanel presetPanel;
    FloatingShadow presetShadow;
    TooltipLayer tooltipLayer;
    i18n::Lang language = i18n::Lang::english;
    Face* face = nullptr;

public:
    std::unique_ptr<Corner> corner;

private:
    std::unique_ptr<juce::ParameterAttachment> bypassAttachment;

    void updateScrimBounds();
    i18n::Lang loadLanguage() const;
    float initialScale() const;
    void saveScale();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EditorShell)
};

} // namespace qo::gui
