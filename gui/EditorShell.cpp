/*
 * Builds the editor at a fixed design size and scales the whole tree to the window with one
 * transform, so bounds inside `content` are design pixels while the face and the resize corner use
 * window pixels. Size changes meet in resized(), which sets the transform, hands the scale to the
 * state manager and restarts a timer that later writes the scale file. Header callbacks come back
 * as a new size, a new language or a toggled preset panel. The face pointer decides who paints the
 * background and how far the bypass scrim reaches.
 */
#include "gui/EditorShell.h"

#include "core/ApplicationData.h"
#include "core/NumberText.h"
#include "core/DiagLog.h"
#include "core/SafeFile.h"
#include "core/SmallFile.h"

namespace qo::gui
{

namespace
{
constexpr int uiBeatIntervalMs = 500;
constexpr int scaleSaveDelayMs = 600;
// These two repeat the 0.75 and 2 given to setResizeLimits in the constructor; change them
// together, or a restored scale and a dragged one obey different limits.
constexpr float minScale = 0.75f;
constexpr float maxScale = 2.0f;
// A file value just outside the limits (rounding of an earlier write) is still taken, clamped.
constexpr double fileScaleLow = 0.74;
constexpr double fileScaleHigh = 2.01;
// The settings files hold a word or a number; anything longer is no file of ours.
constexpr juce::int64 settingsFileMaxBytes = 4096;
constexpr int cornerSize = 16;
// Measured from the window's right and bottom edges: 18 minus the size of 16 leaves a gap of 2
// pixels.
constexpr int cornerInset = 18;
} // namespace

EditorShell::Scrim::Scrim()
{
    // Clicks fall through to the controls below, so they stay usable while the scrim is shown.
    setInterceptsMouseClicks(false, false);
    setVisible(false);
}

void EditorShell::Scrim::setColour(juce::Colour newColour)
{
    colour = newColour;
    repaint();
}

void EditorShell::Scrim::paint(juce::Graphics& g)
{
    g.fillAll(colour);
}

EditorShell::Corner::Corner(juce::Component* componentToResize,
                            juce::ComponentBoundsConstrainer* boundsConstrainer)
    : juce::ResizableCornerComponent(componentToResize, boundsConstrainer)
{
}

void EditorShell::Corner::setShowGrip(bool shouldShowGrip)
{
    showGrip = shouldShowGrip;
    repaint();
}

void EditorShell::Corner::paint(juce::Graphics& g)
{
    // Only the drawing is skipped; with the grip hidden the corner still takes drags.
    if (showGrip)
        juce::ResizableCornerComponent::paint(g);
}

void EditorShell::UiBeatTimer::timerCallback()
{
    // juce::Timer calls back on the message thread, so a blocked interface shows up as missing
    // beats.
    qo::core::DiagLog::instance().noteUiBeat();
}

EditorShell::DebounceTimer::DebounceTimer(std::function<void()> f) : function(std::move(f))
{
}

void EditorShell::DebounceTimer::timerCallback()
{
    // Stopping first makes this one-shot; startTimer on a running timer starts the wait again, so
    // a burst of calls ends in one run.
    stopTimer();
    if (function)
        function();
}

juce::File EditorShell::languageFile(const qo::core::ProcessorBase& p)
{
    // Without an application-data folder the settings live only in memory.
    if (qo::core::applicationDataFolder() == juce::File())
        return {};
    // Kept per company, so its products share one language, while the scale file has a further
    // folder per product.
    return qo::core::applicationDataFolder().getChildFile(p.getInfo().company).getChildFile("language.txt");
}

juce::File EditorShell::scaleFile(const qo::core::ProcessorBase& p)
{
    if (qo::core::applicationDataFolder() == juce::File())
        return {};
    return qo::core::applicationDataFolder()
        .getChildFile(p.getInfo().company)
        .getChildFile(p.getInfo().name)
        .getChildFile("ui-scale.txt");
}

EditorShell::EditorShell(qo::core::ProcessorBase& p, Theme t, int width, int height)
    : juce::AudioProcessorEditor(p), processor(p), theme(std::move(t)), lookAndFeel(theme), baseWidth(width),
      baseHeight(height), debounceTimer([this] { saveScale(); }), header(p, theme), footer(p, theme),
      presetPanel(p.getPresetManager(), theme), presetShadow(theme, theme.radiusPanel), tooltipLayer(theme)
{
    // The typefaces outlive this editor, so reopening it does not load the fonts again.
    if (processor.editorKeepAlive == nullptr)
        processor.editorKeepAlive = std::make_shared<juce::SharedResourcePointer<TypefaceCache>>();

    setLookAndFeel(&lookAndFeel);
    addAndMakeVisible(content);
    content.getProperties().set("qoRoot", true);
    content.addAndMakeVisible(header);
    content.addAndMakeVisible(body);
    content.addAndMakeVisible(scrim);
    content.addAndMakeVisible(footer);
    content.addChildComponent(presetShadow);
    content.addChildComponent(presetPanel);
    content.addChildComponent(tooltipLayer);

    content.setBounds(0, 0, baseWidth, baseHeight);
    header.setBounds(0, 0, baseWidth, headerHeight);
    header.setVisible(headerHeight > 0);
    // The body takes what header and footer leave: a base height of 600 gives 600 - 56 - 44 = 500,
    // starting at y = 56.
    body.setBounds(0, headerHeight, baseWidth, juce::jmax(0, baseHeight - headerHeight - footerHeight));
    footer.setBounds(0, baseHeight - footerHeight, baseWidth, footerHeight);
    footer.setVisible(footerHeight > 0);
    presetPanel.setBounds(baseWidth / 2 - 145, headerHeight + 6, 290, 260);
    presetShadow.follow(&presetPanel);
    updateScrimBounds();
    scrim.setVisible(false);

    header.onPresetNameClicked = [this]
    {
        presetPanel.setVisible(!presetPanel.isVisible());
        presetPanel.toFront(false);
        // The panel has just gone to the front, so the tooltips are raised again to stay above it.
        tooltipLayer.toFront(false);
    };
    presetPanel.onClose = [this] { presetPanel.setVisible(false); };
    header.onHelpToggled = [this] { tooltipLayer.toggleHelpMode(); };
    header.onScaleChosen = [this](float factor)
    {
        setBounds(getX(), getY(), static_cast<int>(static_cast<float>(baseWidth) * factor),
                  static_cast<int>(static_cast<float>(baseHeight) * factor));
    };
    language = loadLanguage();
    // The parts are set one by one here because setLanguage() would also write the language file
    // on each opening.
    tooltipLayer.setLanguage(language);
    header.setLanguage(language);
    presetPanel.setLanguage(language);
    header.onLanguageChosen = [this](i18n::Lang chosen) { setLanguage(chosen); };

    if (auto* bypass = dynamic_cast<juce::RangedAudioParameter*>(processor.getBypassParameter()))
    {
        bypassAttachment = std::make_unique<juce::ParameterAttachment>(
            *bypass, [this](float value) { scrim.setVisible(value > 0.5f); }, nullptr);
        // The attachment reports later changes; this call makes the scrim match the parameter's
        // present value.
        bypassAttachment->sendInitialUpdate();
    }

    // With true, events of all nested children arrive too, so the mouse handlers below must look
    // at eventComponent to see who was hit.
    addMouseListener(this, true);

    const float scale = initialScale();

    // Setting up the resize limits can already change the size. While the flag is set resized()
    // returns at once, so such a passing size is not recorded as the user's scale.
    inConstruction = true;
    setResizable(true, false);
    setResizeLimits(static_cast<int>(baseWidth * 0.75), static_cast<int>(baseHeight * 0.75), baseWidth * 2,
                    baseHeight * 2);
    // setResizeLimits above sets the limits on the constrainer, the ratio goes along with them.
    getConstrainer()->setFixedAspectRatio(static_cast<double>(baseWidth) / static_cast<double>(baseHeight));
    corner = std::make_unique<Corner>(this, getConstrainer());
    addAndMakeVisible(*corner);
    inConstruction = false;

    setSize(juce::roundToInt(static_cast<float>(baseWidth) * scale),
            juce::roundToInt(static_cast<float>(baseHeight) * scale));
    // setSize calls resized() only when the size changes, so this covers a window that already had
    // the target size.
    resized();

    qo::core::DiagLog::instance().editorOpened();
    uiBeatTimer.startTimer(uiBeatIntervalMs);
}

EditorShell::~EditorShell()
{
    uiBeatTimer.stopTimer();
    debounceTimer.stopTimer();
    qo::core::DiagLog::instance().editorClosed();
    // Stopping the debounce timer drops a pending save, so the scale is written here directly.
    saveScale();
    // lookAndFeel is a member and is destroyed before the component base, which must not keep
    // pointing at it.
    setLookAndFeel(nullptr);
    bypassAttachment.reset();
    corner.reset();
}

float EditorShell::initialScale() const
{
    // The state manager's scale is the fallback; a valid file wins. A file value of 2.005 becomes
    // 2.0, while 3 is ignored and the fallback stays.
    float scale = juce::jlimit(minScale, maxScale, processor.getStateManager().getEditorScale());
    if (const auto read = qo::core::readSmallFile(scaleFile(processor), settingsFileMaxBytes))
    {
        const auto text = read->trim();
        // Only a number counts; getDoubleValue would read "abc" as 0.
        if (text.isNotEmpty() && text.containsOnly("0123456789.+-eE"))
        {
            const double v = qo::core::numberFromText(text);
            if (v >= fileScaleLow && v <= fileScaleHigh)
                scale = juce::jlimit(minScale, maxScale, static_cast<float>(v));
        }
    }
    return scale;
}

i18n::Lang EditorShell::loadLanguage() const
{
    const auto read = qo::core::readSmallFile(languageFile(processor), settingsFileMaxBytes);
    if (!read)
        return i18n::Lang::english;
    const auto text = read->trim().toLowerCase();
    if (text.startsWith("de"))
        return i18n::Lang::deutsch;
    if (text.startsWith("tr"))
        return i18n::Lang::tuerkce;
    return i18n::Lang::english;
}

void EditorShell::saveScale()
{
    if (getWidth() <= 0)
        return;
    const auto file = scaleFile(processor);
    // Four decimals bring back the same width: 1000 over a base of 900 is stored as 1.1111, and
    // 900 x 1.1111 = 999.99 rounds to 1000.
    if (file != juce::File() && file.getParentDirectory().createDirectory().wasOk())
        qo::core::replaceFileSafely(file, juce::String(static_cast<double>(getWidth()) / baseWidth, 4));
}

void EditorShell::setLanguage(i18n::Lang newLanguage)
{
    language = newLanguage;
    tooltipLayer.setLanguage(language);
    header.setLanguage(language);
    presetPanel.setLanguage(language);

    const auto file = languageFile(processor);
    const char* code = language == i18n::Lang::deutsch ? "de" : language == i18n::Lang::tuerkce ? "tr" : "en";
    if (file != juce::File() && file.getParentDirectory().createDirectory().wasOk())
        qo::core::replaceFileSafely(file, juce::String(code));
    repaint();
}

void EditorShell::applySkin(Skin skin)
{
    setFace(skin.face);
    scrim.setColour(skin.scrimColour);
    if (corner != nullptr)
        corner->setShowGrip(skin.showGrip);
    // The look-and-feel moves into the header, whereas the face and preset skin are plain pointers
    // that must live until withdrawSkin().
    header.useSkin(skin.headerAreas, std::move(skin.slotLookAndFeel));
    header.setPresetSkin(skin.presetSkin);
    footer.useSkin(skin.bypassSwitch);
}

void EditorShell::withdrawSkin()
{
    setFace(nullptr);
    header.setPresetSkin(nullptr);
}

void EditorShell::setFace(Face* newFace)
{
    face = newFace;
    updateScrimBounds();
    // With a face the scrim lies over header and footer as well, just below the preset panel;
    // without one it goes below the footer. The bounds set above follow the same choice.
    if (face != nullptr)
        scrim.toBehind(&presetPanel);
    else
        scrim.toBehind(&footer);
    repaint();
}

void EditorShell::updateScrimBounds()
{
    if (face != nullptr)
        scrim.setBounds(0, 0, baseWidth, baseHeight);
    else
        scrim.setBounds(body.getBounds());
}

void EditorShell::paint(juce::Graphics& g)
{
    if (face != nullptr)
    {
        face->paint(g, {0, 0, getWidth(), getHeight()});
        return;
    }
    g.fillAll(theme.surface);
}

void EditorShell::resized()
{
    if (inConstruction || getWidth() < 1 || getHeight() < 1)
        return;

    // Each axis has its own factor because window sizes are whole pixels: a base of 800 x 601 at
    // 0.75 gives 600 x 451, so 0.75 across and about 0.7504 down.
    content.setTransform(
        juce::AffineTransform::scale(static_cast<float>(getWidth()) / static_cast<float>(baseWidth),
                                     static_cast<float>(getHeight()) / static_cast<float>(baseHeight)));
    processor.getStateManager().setEditorScale(static_cast<float>(getWidth()) /
                                               static_cast<float>(baseWidth));
    debounceTimer.startTimer(scaleSaveDelayMs);
    // The corner is a child of the editor, not of `content`, so it keeps its pixel size at every
    // scale.
    if (corner != nullptr)
        corner->setBounds(getWidth() - cornerInset, getHeight() - cornerInset, cornerSize, cornerSize);
}

void EditorShell::mouseEnter(const juce::MouseEvent& e)
{
    auto* c = e.eventComponent;
    if (c == nullptr)
        return;
    auto key = c->getProperties()["qoTooltip"].toString();
    // Looks one level up only, so a control's direct inner parts share its tooltip but deeper ones
    // do not.
    if (key.isEmpty() && c->getParentComponent() != nullptr)
        key = c->getParentComponent()->getProperties()["qoTooltip"].toString();
    if (key.isNotEmpty())
        tooltipLayer.pointAt(*c, key);
    else
        tooltipLayer.hide();
}

void EditorShell::mouseExit(const juce::MouseEvent&)
{
    tooltipLayer.hide();
}

void EditorShell::mouseDown(const juce::MouseEvent& e)
{
    tooltipLayer.hide();
    auto* c = e.eventComponent;
    if (!presetPanel.isVisible() || c == nullptr)
        return;
    const bool inPanel = c == &presetPanel || presetPanel.isParentOf(c);
    // Header clicks are left out because the preset name there toggles the panel; closing it here
    // first could make that toggle open it again.
    const bool inHeader = c == &header || header.isParentOf(c);
    if (!inPanel && !inHeader)
        presetPanel.setVisible(false);
}

} // namespace qo::gui
