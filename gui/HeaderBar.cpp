#include "gui/HeaderBar.h"

#include "gui/qo_Typography.h"

#ifndef QO_VENDOR_WEBSITE
#error "QO_VENDOR_WEBSITE must be set by the build"
#endif
#ifndef QO_SUPPORT_EMAIL
#error "QO_SUPPORT_EMAIL must be set by the build"
#endif

namespace qo::gui
{

namespace
{
constexpr int refreshIntervalMs = 600;
constexpr float changedTolerance = 0.0001f;
constexpr float tickTolerance = 0.04f;

juce::String utf8(const char* text)
{
    return juce::String(juce::CharPointer_UTF8(text));
}

std::unique_ptr<juce::Drawable> makeIcon(const juce::Path& path, juce::Colour colour)
{
    auto icon = std::make_unique<juce::DrawablePath>();
    icon->setPath(path);
    icon->setFill(juce::FillType(juce::Colours::transparentBlack));
    icon->setStrokeFill(juce::FillType(colour));
    icon->setStrokeType(juce::PathStrokeType(1.2f));
    return icon;
}

juce::Path globePath()
{
    juce::Path p;
    p.addEllipse(1.0f, 1.0f, 14.0f, 14.0f);
    p.addEllipse(5.0f, 1.0f, 6.0f, 14.0f);
    p.addLineSegment({1.5f, 8.0f, 14.5f, 8.0f}, 0.0f);
    p.addLineSegment({2.6f, 4.5f, 13.4f, 4.5f}, 0.0f);
    p.addLineSegment({2.6f, 11.5f, 13.4f, 11.5f}, 0.0f);
    return p;
}

juce::Path envelopePath()
{
    juce::Path p;
    p.addRoundedRectangle(1.0f, 3.0f, 14.0f, 10.0f, 1.5f);
    p.startNewSubPath(1.5f, 3.8f);
    p.lineTo(8.0f, 9.0f);
    p.lineTo(14.5f, 3.8f);
    return p;
}
} // namespace

HeaderBar::IconButton::IconButton(const juce::String& name, int buttonId, const Theme* t)
    : juce::Button(name), id(buttonId), theme(t)
{
}

void HeaderBar::IconButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    if (invisible || theme == nullptr)
        return;

    const auto area = getLocalBounds().toFloat().reduced(2.0f);
    if (highlighted || down)
    {
        g.setColour(theme->accentSoft);
        g.fillRoundedRectangle(area, theme->radiusSmall);
    }

    auto colour = theme->text;
    if (!isEnabled())
        colour = colour.withMultipliedAlpha(0.35f);
    g.setColour(colour);

    const auto c = area.getCentre();
    const float r = juce::jmin(area.getWidth(), area.getHeight()) * 0.28f;
    juce::Path p;
    switch (id)
    {
    case 0:
    case 1:
    {
        // A hooked arrow, mirrored for redo.
        const float dir = id == 0 ? -1.0f : 1.0f;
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
    case 2:
        g.drawEllipse(juce::Rectangle<float>(2.0f * r, 2.0f * r).withCentre(c), 1.2f);
        g.setFont(bodyFont(r * 1.5f));
        g.drawText("?", juce::Rectangle<float>(2.0f * r, 2.0f * r).withCentre(c),
                   juce::Justification::centred, false);
        break;
    default:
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
    if (isArrow && skin->drawsArrows())
        return;

    const juce::Rectangle<int> bounds(0, 0, button.getWidth(), button.getHeight());
    const bool enabled = button.isEnabled() &&
                         (button.getParentComponent() == nullptr || button.getParentComponent()->isEnabled());
    if (&button == &header->presetButton && skin->drawPresetText(g, bounds, button.getButtonText(), enabled))
        return;

    auto colour = skin->textColour();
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

HeaderBar::HeaderBar(qo::core::ProcessorBase& p, const Theme& t)
    : undoButton("undo", 0, &theme), redoButton("redo", 1, &theme), helpButton("help", 2, &theme),
      settingsButton("settings", 3, &theme), processor(p), theme(t)
{
    for (auto* b : std::initializer_list<juce::Button*>{&prevButton, &nextButton, &presetButton, &slotAButton,
                                                        &slotBButton, &undoButton, &redoButton, &helpButton,
                                                        &settingsButton})
        addAndMakeVisible(*b);

    auto& presets = processor.getPresetManager();
    auto& state = processor.getStateManager();
    prevButton.onClick = [&presets] { presets.stepPreset(-1); };
    nextButton.onClick = [&presets] { presets.stepPreset(1); };
    presetButton.onClick = [this]
    {
        if (onPresetNameClicked)
            onPresetNameClicked();
    };
    slotAButton.onClick = [this, &state]
    {
        if (state.getCurrentSlot() != 0)
            state.toggleSlot();
        refreshPresetName();
    };
    slotBButton.onClick = [this, &state]
    {
        if (state.getCurrentSlot() != 1)
            state.toggleSlot();
        refreshPresetName();
    };
    undoButton.onClick = [this, &state]
    {
        state.getUndoManager().undo();
        refreshPresetName();
    };
    redoButton.onClick = [this, &state]
    {
        state.getUndoManager().redo();
        refreshPresetName();
    };
    helpButton.onClick = [this]
    {
        if (onHelpToggled)
            onHelpToggled();
    };
    settingsButton.onClick = [this] { showSettingsMenu(); };

    presets.addChangeListener(this);
    refreshPresetName();
    startTimer(refreshIntervalMs);
}

HeaderBar::~HeaderBar()
{
    stopTimer();
    processor.getPresetManager().removeChangeListener(this);
    for (auto* b : {&prevButton, &nextButton, &presetButton, &slotAButton, &slotBButton})
        b->setLookAndFeel(nullptr);
    abLookAndFeel.reset();
    presetLookAndFeel.reset();
}

void HeaderBar::refreshPresetName()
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
        if (it != snapshot.end() && std::abs(ranged->getValue() - it->second) > changedTolerance)
        {
            text << " *";
            break;
        }
    }
    presetButton.setButtonText(text.toLowerCase());

    auto& state = processor.getStateManager();
    slotAButton.setToggleState(state.getCurrentSlot() == 0, juce::dontSendNotification);
    slotBButton.setToggleState(state.getCurrentSlot() == 1, juce::dontSendNotification);
    undoButton.setEnabled(state.getUndoManager().canUndo());
    redoButton.setEnabled(state.getUndoManager().canRedo());
}

void HeaderBar::useSkin(const std::array<juce::Rectangle<int>, 9>& rects,
                        std::unique_ptr<juce::LookAndFeel> abLaf)
{
    skinned = true;
    skinRects = rects;
    slotAButton.setLookAndFeel(abLaf.get());
    slotBButton.setLookAndFeel(abLaf.get());
    abLookAndFeel = std::move(abLaf);
    for (auto* b : {&undoButton, &redoButton, &helpButton, &settingsButton})
        b->invisible = true;
    resized();
    repaint();
}

void HeaderBar::setPresetSkin(PresetSkin* skin)
{
    presetSkin = skin;
    if (skin != nullptr && presetLookAndFeel == nullptr)
        presetLookAndFeel = std::make_unique<PresetLookAndFeel>(theme, *this);
    for (auto* b : {&prevButton, &nextButton, &presetButton})
        b->setLookAndFeel(skin != nullptr ? presetLookAndFeel.get() : nullptr);
    repaint();
}

void HeaderBar::changeListenerCallback(juce::ChangeBroadcaster*)
{
    refreshPresetName();
}

void HeaderBar::timerCallback()
{
    refreshPresetName();
}

void HeaderBar::resized()
{
    std::array<juce::Component*, 9> buttons{&prevButton,  &nextButton,  &presetButton,
                                            &slotAButton, &slotBButton, &undoButton,
                                            &redoButton,  &helpButton,  &settingsButton};
    if (skinned)
    {
        for (size_t i = 0; i < buttons.size(); ++i)
        {
            buttons[i]->setBounds(skinRects[i]);
            buttons[i]->setVisible(true);
        }
        return;
    }

    // Unskinned: one row, icons on the right, preset navigation filling the rest.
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
    using i18n::translate;
    const auto& info = processor.getInfo();
    const auto dot = utf8("  \xc2\xb7  ");
    const auto format = juce::AudioProcessor::getWrapperTypeDescription(processor.wrapperType);

    // The menu is asynchronous: its actions must not outlive the header (a host may close the editor).
    const juce::Component::SafePointer<HeaderBar> safe(this);
    juce::PopupMenu menu;
    menu.addSectionHeader(info.name.toLowerCase() + dot + "v" + info.version + dot +
                          juce::String(format).toLowerCase());

    if (onLanguageChosen)
    {
        menu.addSeparator();
        menu.addSectionHeader(translate(language, "language"));
        const std::array<std::pair<juce::String, i18n::Lang>, 3> languages{{{"english", i18n::Lang::english},
                                                                            {"deutsch", i18n::Lang::deutsch},
                                                                            {utf8("t\xc3\xbcrk\xc3\xa7"
                                                                                  "e"),
                                                                             i18n::Lang::tuerkce}}};
        for (const auto& [name, lang] : languages)
            menu.addItem(name, true, lang == language,
                         [safe, chosen = lang]
                         {
                             if (safe != nullptr && safe->onLanguageChosen)
                                 safe->onLanguageChosen(chosen);
                         });
    }

    menu.addSeparator();
    menu.addSectionHeader(translate(language, "window size"));
    const float scale = processor.getStateManager().getEditorScale();
    for (const int percent : {100, 125, 150, 200})
    {
        const float factor = static_cast<float>(percent) / 100.0f;
        menu.addItem(juce::String(percent) + " %", true, std::abs(scale - factor) <= tickTolerance,
                     [safe, factor]
                     {
                         if (safe != nullptr && safe->onScaleChosen)
                             safe->onScaleChosen(factor);
                     });
    }

    menu.addSeparator();
    menu.addSectionHeader(translate(language, "info"));
    const int latency = processor.getLatencySamples();
    auto latencyText =
        translate(language, "latency") + ": " + juce::String(latency) + " " + translate(language, "samples");
    const double sampleRate = processor.getSampleRate();
    if (sampleRate > 0.0)
        latencyText << "  (" << juce::String(latency * 1000.0 / sampleRate, 2) << " ms)";
    menu.addItem(latencyText, false, false, nullptr);

    const juce::String website(QO_VENDOR_WEBSITE);
    const juce::String support(QO_SUPPORT_EMAIL);

    juce::PopupMenu::Item web(website);
    web.setImage(makeIcon(globePath(), theme.text));
    web.setAction([website] { juce::URL(website).launchInDefaultBrowser(); });
    menu.addItem(std::move(web));

    juce::PopupMenu::Item mail(translate(language, "support") + ": " + support);
    mail.setImage(makeIcon(envelopePath(), theme.text));
    mail.setAction([support] { juce::URL("mailto:" + support).launchInDefaultBrowser(); });
    menu.addItem(std::move(mail));

    return menu;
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
