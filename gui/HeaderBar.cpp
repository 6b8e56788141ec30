/*
 * Lays out and paints a row of buttons and passes their clicks to the preset manager, the state
 * manager or the owner's callbacks. What the buttons show flows back through refresh(), which runs
 * after slot and undo clicks, on change messages and from a timer. With a skin, useSkin() supplies
 * the button areas and blanks the icons, while setPresetSkin() reroutes the drawing of the preset
 * buttons through PresetLookAndFeel. The header owns its look-and-feel objects but not the preset
 * skin, which has to stay alive while it is set.
 */
#include "gui/HeaderBar.h"

#include "gui/SettingsMenu.h"
#include "gui/qo_Typography.h"

namespace qo::gui
{

namespace
{
constexpr int refreshIntervalMs = 600;
// Applied to normalised values as getValue() gives them: 0.5 against 0.50005 counts as unchanged,
// 0.5 against 0.5002 as changed.
constexpr float changedTolerance = 0.0001f;
} // namespace

HeaderBar::IconButton::IconButton(const juce::String& name, Icon i, const Theme& t)
    : juce::Button(name), icon(i), theme(t)
{
}

void HeaderBar::IconButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    // Only the drawing is skipped. The component stays visible to JUCE, which would send no clicks
    // to a hidden one.
    if (invisible)
        return;

    const auto area = getLocalBounds().toFloat().reduced(2.0f);
    if (highlighted || down)
    {
        g.setColour(theme.accentSoft);
        g.fillRoundedRectangle(area, theme.radiusSmall);
    }

    auto colour = theme.text;
    if (!isEnabled())
        colour = colour.withMultipliedAlpha(0.35f);
    g.setColour(colour);

    const auto c = area.getCentre();
    const float r = juce::jmin(area.getWidth(), area.getHeight()) * 0.28f;
    juce::Path p;
    switch (icon)
    {
    case Icon::undo:
    case Icon::redo:
    {
        // A hooked arrow, mirrored for redo.
        const float dir = icon == Icon::undo ? -1.0f : 1.0f;
        // Angles run clockwise from the top. Undo (dir = -1) goes from the right over the top to
        // the left, so the arc ends at (c.x - r, c.y + 0.2r), where the head sits; redo flips the
        // signs.
        p.addCentredArc(c.x, c.y + r * 0.2f, r, r, 0.0f, -juce::MathConstants<float>::halfPi * dir,
                        juce::MathConstants<float>::halfPi * dir, true);
        g.strokePath(p, juce::PathStrokeType(1.4f));
        juce::Path head;
        const float hx = c.x + dir * r;
        const float hy = c.y + r * 0.2f;
        head.addTriangle(hx - dir * r * 0.1f, hy - r * 0.6f, hx - dir * r * 0.1f, hy + r * 0.6f,
                         hx + dir * r * 0.6f, hy);
        g.fillPath(head.createPathWithRoundedCorners(0.5f));
        break;
    }
    case Icon::help:
        g.drawEllipse(juce::Rectangle<float>(2.0f * r, 2.0f * r).withCentre(c), 1.2f);
        g.setFont(bodyFont(r * 1.5f));
        g.drawText("?", juce::Rectangle<float>(2.0f * r, 2.0f * r).withCentre(c),
                   juce::Justification::centred, false);
        break;
    case Icon::settings:
        for (int i = -1; i <= 1; ++i)
            g.fillRoundedRectangle(c.x - r, c.y + static_cast<float>(i) * r * 0.6f - 0.6f, 2.0f * r, 1.2f,
                                   0.6f);
        break;
    }
}

HeaderBar::PresetLookAndFeel::PresetLookAndFeel(const Theme& t, HeaderBar& h) : LookAndFeel(t), header(&h)
{
}

void HeaderBar::PresetLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                                        const juce::Colour&, bool highlighted, bool down)
{
    auto* skin = header->presetSkin;
    if (skin == nullptr)
        return;
    const juce::Rectangle<int> bounds(0, 0, button.getWidth(), button.getHeight());
    // Buttons are told apart by address, so this object only serves its own header; an unknown
    // button gets no background.
    if (&button == &header->prevButton)
        skin->drawArrow(g, bounds, -1, highlighted, down);
    else if (&button == &header->nextButton)
        skin->drawArrow(g, bounds, 1, highlighted, down);
    else if (&button == &header->presetButton)
        skin->drawPresetBackground(g, bounds, highlighted, down);
}

void HeaderBar::PresetLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button,
                                                  bool highlighted, bool down)
{
    auto* skin = header->presetSkin;
    if (skin == nullptr)
    {
        LookAndFeel::drawButtonText(g, button, highlighted, down);
        return;
    }
    const bool isArrow = &button == &header->prevButton || &button == &header->nextButton;
    // The arrow came with the background, so the "<" or ">" text must not be drawn over it.
    if (isArrow && skin->drawsArrows())
        return;

    const juce::Rectangle<int> bounds(0, 0, button.getWidth(), button.getHeight());
    const bool enabled = button.isEnabled() &&
                         (button.getParentComponent() == nullptr || button.getParentComponent()->isEnabled());
    if (&button == &header->presetButton && skin->drawPresetText(g, bounds, button.getButtonText(), enabled))
        return;

    auto colour = skin->textColour();
    // Full transparency means the skin names no colour of its own, and the theme's look draws the
    // text.
    if (colour.getAlpha() == 0)
    {
        LookAndFeel::drawButtonText(g, button, highlighted, down);
        return;
    }
    if (!button.isEnabled())
        colour = colour.withAlpha(colour.getFloatAlpha() * 0.5f);
    const float height = skin->fontHeight();
    g.setFont(height > 0.0f ? bodyFont(height) : getTextButtonFont(button, button.getHeight()));
    g.setColour(colour);
    g.drawText(button.getButtonText(), bounds, juce::Justification::centred, false);
}

// The icon buttons keep a reference to the theme. In this list `theme` is the header's own copy,
// declared before the buttons and therefore built first; passing `t` would tie them to the
// caller's object.
HeaderBar::HeaderBar(qo::core::ProcessorBase& p, const Theme& t)
    : processor(p), theme(t), undoButton("undo", IconButton::Icon::undo, theme),
      redoButton("redo", IconButton::Icon::redo, theme), helpButton("help", IconButton::Icon::help, theme),
      settingsButton("settings", IconButton::Icon::settings, theme)
{
    for (auto* b : allButtons())
        addAndMakeVisible(*b);

    auto& presets = processor.getPresetManager();
    auto& state = processor.getStateManager();
    // A slot switch announces itself to nobody, and an undo only later: show their effect at once.
    const auto thenRefresh = [this](std::function<void()> action)
    {
        // Copies `action` into the handler, which outlives this constructor; a reference would
        // dangle by the first click.
        return [this, action]
        {
            action();
            refresh();
        };
    };
    const auto chooseSlot = [&state](int slot)
    {
        // toggleSlot() takes no target, so a click on the slot already in use must do nothing, or
        // it would switch away.
        if (state.getCurrentSlot() != slot)
            state.toggleSlot();
    };
    prevButton.onClick = [&presets] { presets.stepPreset(-1); };
    nextButton.onClick = [&presets] { presets.stepPreset(1); };
    presetButton.onClick = [this]
    {
        if (onPresetNameClicked)
            onPresetNameClicked();
    };
    slotAButton.onClick = thenRefresh([chooseSlot] { chooseSlot(0); });
    slotBButton.onClick = thenRefresh([chooseSlot] { chooseSlot(1); });
    undoButton.onClick = thenRefresh([&state] { state.getUndoManager().undo(); });
    redoButton.onClick = thenRefresh([&state] { state.getUndoManager().redo(); });
    helpButton.onClick = [this]
    {
        if (onHelpToggled)
            onHelpToggled();
    };
    settingsButton.onClick = [this] { showSettingsMenu(); };

    presets.addChangeListener(this);
    state.getUndoManager().addChangeListener(this);
    refresh();
    startTimer(refreshIntervalMs);
}

std::array<juce::Button*, HeaderBar::numControls> HeaderBar::allButtons()
{
    // getButton() uses the enum value as the index: Control::undo is 5 and undoButton is the sixth
    // entry.
    return {&prevButton, &nextButton, &presetButton, &slotAButton,   &slotBButton,
            &undoButton, &redoButton, &helpButton,   &settingsButton};
}

juce::Button& HeaderBar::getButton(Control control)
{
    return *allButtons()[static_cast<std::size_t>(control)];
}

HeaderBar::~HeaderBar()
{
    stopTimer();
    // The broadcasters can outlive the header, and a listener left registered would be called
    // after its destruction.
    processor.getStateManager().getUndoManager().removeChangeListener(this);
    processor.getPresetManager().removeChangeListener(this);
    // The buttons must let go before the two look-and-feel objects are deleted, as JUCE expects no
    // component to be using one by then.
    for (auto* b : {&prevButton, &nextButton, &presetButton, &slotAButton, &slotBButton})
        b->setLookAndFeel(nullptr);
    slotLookAndFeel.reset();
    presetLookAndFeel.reset();
}

void HeaderBar::refresh()
{
    auto& presets = processor.getPresetManager();
    auto text = presets.getCurrentPresetName();
    if (text.isEmpty())
        text = "default";

    const auto& snapshot = presets.getSnapshot();
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        if (ranged == nullptr)
            continue;
        const auto it = snapshot.find(ranged->getParameterID());
        // A parameter missing from the snapshot is passed over. One real difference settles the
        // mark, so the loop can stop there.
        if (it != snapshot.end() && std::abs(ranged->getValue() - it->second) > changedTolerance)
        {
            text << " *";
            break;
        }
    }
    presetButton.setButtonText(text.toLowerCase());

    auto& state = processor.getStateManager();
    // Without notification, since a toggle that notifies also counts as a click in JUCE and would
    // run the slot handlers from here.
    slotAButton.setToggleState(state.getCurrentSlot() == 0, juce::dontSendNotification);
    slotBButton.setToggleState(state.getCurrentSlot() == 1, juce::dontSendNotification);
    undoButton.setEnabled(state.getUndoManager().canUndo());
    redoButton.setEnabled(state.getUndoManager().canRedo());
}

void HeaderBar::useSkin(const SkinAreas& areas, std::unique_ptr<juce::LookAndFeel> slotLaf)
{
    skinned = true;
    skinAreas = areas;
    // The buttons take the new object first: the move below destroys the one held so far, which
    // they may still point to. A null `slotLaf` sends them back to the inherited look.
    slotAButton.setLookAndFeel(slotLaf.get());
    slotBButton.setLookAndFeel(slotLaf.get());
    slotLookAndFeel = std::move(slotLaf);
    for (auto* b : {&undoButton, &redoButton, &helpButton, &settingsButton})
        b->setInvisible(true);
    resized();
    repaint();
}

void HeaderBar::setPresetSkin(PresetSkin* skin)
{
    presetSkin = skin;
    // Made for the first skin and then kept, because it reads `presetSkin` anew on each call;
    // changing skins only changes the pointer.
    if (skin != nullptr && presetLookAndFeel == nullptr)
        presetLookAndFeel = std::make_unique<PresetLookAndFeel>(theme, *this);
    for (auto* b : {&prevButton, &nextButton, &presetButton})
        b->setLookAndFeel(skin != nullptr ? presetLookAndFeel.get() : nullptr);
    repaint();
}

// The preset manager's and the undo history's announcements.
void HeaderBar::changeListenerCallback(juce::ChangeBroadcaster*)
{
    refresh();
}

// Changes heard of late or not at all: a host's edit reaches the undo history only on the tree
// state's own timer.
void HeaderBar::timerCallback()
{
    refresh();
}

void HeaderBar::resized()
{
    if (skinned)
        layOutSkinned();
    else
        layOutPlain();
}

void HeaderBar::layOutSkinned()
{
    const std::pair<juce::Component*, juce::Rectangle<int>> placed[] = {
        {&prevButton, skinAreas.prev},        {&nextButton, skinAreas.next},
        {&presetButton, skinAreas.preset},    {&slotAButton, skinAreas.slotA},
        {&slotBButton, skinAreas.slotB},      {&undoButton, skinAreas.undo},
        {&redoButton, skinAreas.redo},        {&helpButton, skinAreas.help},
        {&settingsButton, skinAreas.settings}};
    for (const auto& [button, area] : placed)
    {
        button->setBounds(area);
        button->setVisible(true);
    }
}

// One row, icons on the right, preset navigation filling the rest.
void HeaderBar::layOutPlain()
{
    // A header of 600 by 48 gives a row of 580 by 24 and square buttons of 24. The four icons with
    // their gaps take 104, the gap of 6 and both slots with their gaps 68, which leaves 408; the
    // two arrows take 48, and the preset button gets 360 less 4 on each side, so 352.
    auto row = getLocalBounds().reduced(10, 12);
    const int size = row.getHeight();
    for (auto* b : {&settingsButton, &helpButton, &redoButton, &undoButton})
    {
        b->setBounds(row.removeFromRight(juce::jmin(size, row.getWidth())));
        row.removeFromRight(juce::jmin(2, row.getWidth()));
    }
    row.removeFromRight(juce::jmin(6, row.getWidth()));
    slotBButton.setBounds(row.removeFromRight(juce::jmin(size, row.getWidth())));
    row.removeFromRight(juce::jmin(4, row.getWidth()));
    slotAButton.setBounds(row.removeFromRight(juce::jmin(size, row.getWidth())));
    row.removeFromRight(juce::jmin(10, row.getWidth()));
    prevButton.setBounds(row.removeFromLeft(juce::jmin(size, row.getWidth())));
    nextButton.setBounds(row.removeFromRight(juce::jmin(size, row.getWidth())));
    // The rest can be narrower than 8, so the margin is capped at half of it: a width of 3 loses 1
    // on each side and leaves 1.
    presetButton.setBounds(row.reduced(juce::jmin(4, row.getWidth() / 2), 0));
}

void HeaderBar::paint(juce::Graphics& g)
{
    if (skinned)
        return;
    g.setColour(theme.panel);
    g.fillRect(getLocalBounds());
    g.setColour(theme.line);
    g.fillRect(0, getHeight() - 1, getWidth(), 1);
}

juce::PopupMenu HeaderBar::buildSettingsMenu()
{
    // The menu is asynchronous: its actions must not outlive the header (a host may close the editor).
    const juce::Component::SafePointer<HeaderBar> safe(this);
    SettingsMenu menu;
    // chooseLanguage stays unset when there is no callback for it, whereas chooseScale is set
    // regardless. Both callbacks are tested again on the choice, since they can be cleared while
    // the menu is open.
    if (onLanguageChosen)
        menu.chooseLanguage = [safe](i18n::Lang chosen)
        {
            if (safe != nullptr && safe->onLanguageChosen)
                safe->onLanguageChosen(chosen);
        };
    menu.chooseScale = [safe](float factor)
    {
        if (safe != nullptr && safe->onScaleChosen)
            safe->onScaleChosen(factor);
    };
    // `language` is only read here: a choice goes out through onLanguageChosen, and the header's
    // own value changes by setLanguage().
    return menu.build(processor, language, theme.text);
}

void HeaderBar::showSettingsMenu()
{
    auto menu = buildSettingsMenu();
    menu.setLookAndFeel(&getLookAndFeel());
    menu.showMenuAsync(juce::PopupMenu::Options()
                           .withTargetComponent(&settingsButton)
                           .withTargetScreenArea(settingsButton.getScreenBounds())
                           .withMinimumWidth(200));
}

} // namespace qo::gui
