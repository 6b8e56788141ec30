#pragma once

#include "core/PresetManager.h"
#include "gui/I18n.h"
#include "gui/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qo::gui
{

// The drop-down list of factory and user presets: loads with one click, saves under a typed name,
// deletes the selected user preset. A user preset that does not load carries a "damaged" tag. A
// load, save or delete that fails says so above the name field (a refused name with the reason)
// and leaves the panel open with the typed name in place.
class PresetPanel : public juce::Component, public juce::ListBoxModel
{
public:
    PresetPanel(qo::core::PresetManager& manager, const Theme& theme);
    ~PresetPanel() override;

    std::function<void()> onClose;

    void refresh();
    void setLanguage(i18n::Lang newLanguage) { language = newLanguage; }

    // The failure shown, translated; empty when the last load, save or delete worked.
    juce::String getMessage() const { return message.isVisible() ? message.getText() : juce::String(); }

    const juce::StringArray& getEntries() const { return entries; }
    juce::ListBox& getListBox() { return listBox; }
    juce::TextEditor& getNameEditor() { return nameEditor; }
    juce::TextButton& getSaveButton() { return saveButton; }
    juce::TextButton& getDeleteButton() { return deleteButton; }

    void visibilityChanged() override;
    void resized() override;
    void paint(juce::Graphics&) override;

    int getNumRows() override;
    void paintListBoxItem(int rowNumber, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked(int row, const juce::MouseEvent&) override;

private:
    void saveTypedName();
    void deleteSelected();
    void showFailure(const char* key);

    qo::core::PresetManager& manager;
    const Theme theme;
    juce::StringArray entries;
    juce::StringArray damaged; // user presets listed that do not load
    juce::ListBox listBox;
    juce::TextEditor nameEditor;
    juce::TextButton saveButton{"Save"};
    juce::TextButton deleteButton{"Delete"};
    juce::Label message;
    i18n::Lang language = i18n::Lang::english;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetPanel)
};

} // namespace qo::gui
