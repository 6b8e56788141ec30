/*
 * Shows factory and user presets in one list, loads the one clicked, and saves or deletes by name
 * through the preset manager. The panel is the list's own model: refresh copies the names from the
 * manager, and the row callbacks index that copy, so a change in the manager shows only after a
 * refresh. Saving, deleting and becoming visible each end in one. Failures appear in a label over
 * the last list row, which the next action hides again.
 */
#include "gui/PresetPanel.h"

#include "gui/qo_Typography.h"

namespace qo::gui
{

namespace
{
constexpr int margin = 10;
constexpr int bottomRowHeight = 30;
constexpr int buttonWidth = 60;
constexpr int gap = 6;
constexpr int listRowHeight = 24;
constexpr float nameHeight = 13.0f;

// What the user is told when a name is refused before saving.
const char* refusalKey(qo::core::PresetManager::NameProblem problem)
{
    using Problem = qo::core::PresetManager::NameProblem;
    // There is no default, so compilers can warn when a new problem lacks a text. The texts are
    // keys of the translation table and must match it letter for letter.
    switch (problem)
    {
    case Problem::unusable:
        return "Name taugt nicht als Dateiname";
    case Problem::tooLong:
        return "Name zu lang fuer eine Datei";
    case Problem::factoryName:
        return "Werkspreset-Name, bitte einen anderen";
    case Problem::takenByAnother:
        return "Name vergeben, bitte einen anderen";
    case Problem::none:
        break;
    }
    // Null means the name may be saved; saveTypedName relies on this.
    return nullptr;
}

// Right-aligned, ending one margin before the edge: in a row 200 wide the text ends at 190.
void drawTag(juce::Graphics& g, const juce::String& tag, juce::Colour colour, int width, int height)
{
    g.setFont(displayFont(9.0f).withExtraKerningFactor(0.02f));
    g.setColour(colour);
    g.drawText(tag, 0, 0, juce::jmax(0, width - margin), height, juce::Justification::centredRight, false);
}
} // namespace

PresetPanel::PresetPanel(qo::core::PresetManager& m, const Theme& t) : manager(m), theme(t)
{
    listBox.setModel(this);
    listBox.setRowHeight(listRowHeight);
    listBox.setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);

    nameEditor.setFont(bodyFont(nameHeight));
    nameEditor.setTextToShowWhenEmpty("Preset-Name...", theme.textMuted);
    // A pill like the buttons beside it, its text and placeholder centred in its height.
    nameEditor.getProperties().set("qoPill", true);
    nameEditor.setJustification(juce::Justification::centredLeft);
    // Half the row height is the radius of the pill's round end; 30 / 2 - 2 starts the text 13
    // pixels in, clear of the curve.
    nameEditor.setIndents(bottomRowHeight / 2 - 2, 0);

    saveButton.onClick = [this] { saveTypedName(); };
    deleteButton.onClick = [this] { deleteSelected(); };

    addAndMakeVisible(listBox);
    addAndMakeVisible(nameEditor);
    addAndMakeVisible(saveButton);
    addAndMakeVisible(deleteButton);

    message.setFont(bodyFont(nameHeight));
    message.setJustificationType(juce::Justification::centredLeft);
    message.setBorderSize({0, margin, 0, margin}); // in line with the rows' names
    message.setColour(juce::Label::backgroundColourId, theme.panel);
    message.setColour(juce::Label::textColourId, theme.text);
    // Clicks go through to the list row under the message.
    message.setInterceptsMouseClicks(false, false);
    // Added hidden; showFailure makes it visible.
    addChildComponent(message);
}

PresetPanel::~PresetPanel()
{
    // The model is this panel, so the list has to let go of it before the panel is torn down.
    listBox.setModel(nullptr);
}

// Factory names come first, then user presets; the row number is the index into entries.
void PresetPanel::refresh()
{
    entries = manager.getFactoryPresetNames();
    damaged.clear();
    for (const auto& preset : manager.getUserPresets())
    {
        entries.add(preset.name);
        if (preset.problem.isNotEmpty())
            damaged.add(preset.name);
    }
    listBox.updateContent();
    // When one name replaces another the row count stays the same, so the rows are redrawn
    // explicitly.
    listBox.repaint();
}

void PresetPanel::saveTypedName()
{
    message.setVisible(false);
    const auto name = nameEditor.getText().trim();
    if (name.isEmpty())
        return;
    // The name is checked first, and savePreset runs only if there is no refusal.
    if (const auto* refusal = refusalKey(manager.checkNewName(name)))
        showFailure(refusal);
    else if (!manager.savePreset(name))
        showFailure("Preset nicht gespeichert");
    refresh();
}

// With nothing selected the row is -1, which the range check rejects before entries is read or the
// manager is asked to delete.
void PresetPanel::deleteSelected()
{
    message.setVisible(false);
    const int row = listBox.getSelectedRow();
    // Factory presets cannot be deleted: nothing to report.
    if (juce::isPositiveAndBelow(row, entries.size()) && !manager.isFactoryPreset(entries[row]) &&
        !manager.deletePreset(entries[row]))
        showFailure("Preset nicht geloescht");
    refresh();
}

void PresetPanel::showFailure(const char* key)
{
    message.setText(i18n::translate(language, key), juce::dontSendNotification);
    message.setVisible(true);
    message.toFront(false);
}

void PresetPanel::visibilityChanged()
{
    // Each opening starts without an old message and with a fresh list.
    if (isVisible())
    {
        message.setVisible(false);
        refresh();
    }
}

void PresetPanel::resized()
{
    const int w = juce::jmax(0, getWidth() - 2 * margin);
    const int h = juce::jmax(0, getHeight() - 2 * margin);
    const int rowHeight = juce::jmin(h, bottomRowHeight);

    // Whole rows only: no row half cut above the name field.
    const int listHeight = juce::jmax(0, h - rowHeight - gap);
    // For a height of 300, h is 280 and 280 - 30 - 6 leaves 244; dropping 244 % 24 = 4 gives 240,
    // ten full rows.
    listBox.setBounds(margin, margin, w, listHeight - listHeight % listRowHeight);

    juce::Rectangle<int> row(margin, margin + h - rowHeight, w, rowHeight);
    // Cut from the right, so the name field gets what is left: 88 of 220 pixels. The jmin calls
    // keep narrow panels from cutting more than there is.
    deleteButton.setBounds(row.removeFromRight(juce::jmin(buttonWidth, row.getWidth())));
    row.removeFromRight(juce::jmin(gap, row.getWidth()));
    saveButton.setBounds(row.removeFromRight(juce::jmin(buttonWidth, row.getWidth())));
    row.removeFromRight(juce::jmin(gap, row.getWidth()));
    nameEditor.setBounds(row);
    // Over the list's last row, just above the name it is about.
    const auto list = listBox.getBounds();
    message.setBounds(list.withTop(juce::jmax(list.getY(), list.getBottom() - listRowHeight)));
}

void PresetPanel::paint(juce::Graphics& g)
{
    // The shadow is the editor's (a floating surface cannot draw outside its bounds).
    const auto w = static_cast<float>(getWidth());
    const auto h = static_cast<float>(getHeight());
    g.setColour(theme.panel);
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, theme.radiusPanel);
    g.setColour(theme.line);
    g.drawRoundedRectangle(0.5f, 0.5f, juce::jmax(0.0f, w - 1.0f), juce::jmax(0.0f, h - 1.0f),
                           theme.radiusPanel, 1.0f);
}

int PresetPanel::getNumRows()
{
    return entries.size();
}

void PresetPanel::paintListBoxItem(int rowNumber, juce::Graphics& g, int width, int height,
                                   bool rowIsSelected)
{
    // JUCE may ask for rows beyond the last one to be painted.
    if (!juce::isPositiveAndBelow(rowNumber, entries.size()))
        return;

    if (rowIsSelected)
    {
        g.setColour(theme.accentSoft);
        g.fillRoundedRectangle(0.0f, 1.0f, static_cast<float>(width), static_cast<float>(height - 2),
                               theme.radiusSmall);
    }

    const auto& name = entries[rowNumber];
    const bool factory = manager.isFactoryPreset(name);
    // A name that is also a factory name counts as factory, so it never gets the damaged tag.
    const bool broken = !factory && damaged.contains(name);
    g.setFont(bodyFont(nameHeight));
    g.setColour(factory ? theme.textDim : broken ? theme.textMuted : theme.text);
    g.drawText(name, margin, 0, juce::jmax(0, width - 2 * margin), height, juce::Justification::centredLeft,
               true);

    if (factory)
        drawTag(g, "FACTORY", theme.textMuted, width, height);
    else if (broken)
        drawTag(g, i18n::translate(language, "BESCHAEDIGT"), theme.textMuted, width, height);
}

void PresetPanel::listBoxItemClicked(int row, const juce::MouseEvent&)
{
    if (!juce::isPositiveAndBelow(row, entries.size()))
        return;
    message.setVisible(false);
    // A click loads at once; only a successful load closes the panel.
    if (!manager.loadPreset(entries[row]))
    {
        // Open, so the user sees why nothing changed and can delete the file.
        showFailure("Preset nicht geladen");
        refresh();
        return;
    }
    if (onClose)
        onClose();
}

} // namespace qo::gui
