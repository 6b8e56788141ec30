#pragma once

#include "core/StateManager.h"
#include "gui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace qo::gui
{

// The value of one parameter as text: drag vertically to change it, double-click for the default,
// click to type a value. In plate mode the text is drawn as glyph outlines at an anchor point.
class ValueChip : public juce::Component, private juce::TextEditor::Listener, private juce::Timer
{
public:
    struct SkinStyle
    {
        juce::Point<float> anchor;
        bool centreOnAnchor = true;
        juce::Font font = defaultStyleFont();
        juce::Colour ink;
        float maxWidth = 0.0f;
        bool typographicMinus = true;

        static juce::Font defaultStyleFont();
    };

    ValueChip(qo::core::StateManager& stateManager, const juce::String& paramId, const Theme& theme,
              const juce::String& tooltipKey);
    ~ValueChip() override;

    void setSkinStyle(const SkinStyle& style);
    juce::String displayText() const;

    // Typed values may use the typographic minus and a decimal comma.
    static juce::String sanitiseTypedText(const juce::String& text);

    bool isEditing() const { return editor != nullptr; }
    juce::TextEditor* getEditor() const { return editor.get(); }

    void paint(juce::Graphics&) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;

private:
    void showEditor();
    void commitEditor(bool apply);
    void paintPlate(juce::Graphics&);
    void paintPlain(juce::Graphics&);
    void timerCallback() override;

    void textEditorTextChanged(juce::TextEditor&) override {}
    void textEditorReturnKeyPressed(juce::TextEditor&) override { commitEditor(true); }
    void textEditorEscapeKeyPressed(juce::TextEditor&) override { commitEditor(false); }
    void textEditorFocusLost(juce::TextEditor&) override { commitEditor(true); }

    qo::core::StateManager& stateManager;
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    std::unique_ptr<juce::TextEditor> editor;
    float dragStartValue = 0.0f;
    bool dragging = false;
    SkinStyle style;
    bool plateMode = false;
    const Theme theme;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ValueChip)
};

} // namespace qo::gui
