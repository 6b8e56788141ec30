/*
 * Assembles the settings popup from top to bottom: an identity header, the languages, the window
 * sizes, then the latency and two contact links. SettingsMenu::build runs on demand and reads the
 * processor's current scale, latency and sample rate, so ticks and figures are a snapshot of that
 * moment. The helpers append to the menu they are given, and its order follows the order of the
 * calls. Choices run later, so each action holds its own copies of the callback and value instead
 * of pointing back at the SettingsMenu.
 */
#include "gui/SettingsMenu.h"

#include <array>
#include <memory>
#include <utility>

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
// A scale of 1.23 still ticks 125 % (0.02 away), while 1.10 ticks nothing. The sizes lie at least
// 0.25 apart, so two can't be ticked at once.
constexpr float tickTolerance = 0.04f;

// Non-ASCII literals must come through here, because juce::String's plain char constructor expects
// ASCII.
juce::String utf8(const char* text)
{
    return juce::String(juce::CharPointer_UTF8(text));
}

// The fill is transparent and the colour goes to the stroke, so closed shapes stay outlines.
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
    // Thickness 0 leaves the line's width to makeIcon's stroke. The upper and lower lines are
    // shorter so that they end inside the circle.
    p.addLineSegment({1.5f, 8.0f, 14.5f, 8.0f}, 0.0f);
    p.addLineSegment({2.6f, 4.5f, 13.4f, 4.5f}, 0.0f);
    p.addLineSegment({2.6f, 11.5f, 13.4f, 11.5f}, 0.0f);
    return p;
}

juce::Path envelopePath()
{
    juce::Path p;
    p.addRoundedRectangle(1.0f, 3.0f, 14.0f, 10.0f, 1.5f);
    // The flap is an open sub-path, so no stroke joins its two upper ends.
    p.startNewSubPath(1.5f, 3.8f);
    p.lineTo(8.0f, 9.0f);
    p.lineTo(14.5f, 3.8f);
    return p;
}

// Calls chooseLanguage without testing it, so the caller must pass a filled function; build does.
void addLanguages(juce::PopupMenu& menu, i18n::Lang language,
                  const std::function<void(i18n::Lang)>& chooseLanguage)
{
    menu.addSeparator();
    menu.addSectionHeader(i18n::translate(language, "language"));
    // The last literal is split because a hex escape takes every hex digit after it, and the
    // following "e" is one.
    const std::array<std::pair<juce::String, i18n::Lang>, 3> languages{{{"english", i18n::Lang::english},
                                                                        {"deutsch", i18n::Lang::deutsch},
                                                                        {utf8("t\xc3\xbcrk\xc3\xa7"
                                                                              "e"),
                                                                         i18n::Lang::tuerkce}}};
    // The init-capture copies lang, since C++17 lambdas can't capture a structured binding by
    // name.
    for (const auto& [name, lang] : languages)
        menu.addItem(name, true, lang == language,
                     [chooseLanguage, chosen = lang] { chooseLanguage(chosen); });
}

// The sizes are listed even without a callback, so the test for an empty function sits in the
// action.
void addScales(juce::PopupMenu& menu, i18n::Lang language, float scale,
               const std::function<void(float)>& chooseScale)
{
    menu.addSeparator();
    menu.addSectionHeader(i18n::translate(language, "window size"));
    for (const int percent : {100, 125, 150, 200})
    {
        const float factor = static_cast<float>(percent) / 100.0f;
        menu.addItem(juce::String(percent) + " %", true, std::abs(scale - factor) <= tickTolerance,
                     [chooseScale, factor]
                     {
                         if (chooseScale)
                             chooseScale(factor);
                     });
    }
}

void addInfo(juce::PopupMenu& menu, i18n::Lang language, const juce::AudioProcessor& processor,
             juce::Colour iconColour)
{
    using i18n::translate;
    menu.addSeparator();
    menu.addSectionHeader(translate(language, "info"));
    const int latency = processor.getLatencySamples();
    auto latencyText =
        translate(language, "latency") + ": " + juce::String(latency) + " " + translate(language, "samples");
    // The rate can still be zero before the host has prepared the processor; the milliseconds are
    // then left out. At 48000 Hz, 240 samples read "240 samples  (5.00 ms)" in English.
    const double sampleRate = processor.getSampleRate();
    if (sampleRate > 0.0)
        latencyText << "  (" << juce::String(latency * 1000.0 / sampleRate, 2) << " ms)";
    // Disabled and without an action: the line informs and can't be chosen.
    menu.addItem(latencyText, false, false, nullptr);

    const juce::String website(QO_VENDOR_WEBSITE);
    const juce::String support(QO_SUPPORT_EMAIL);

    juce::PopupMenu::Item web(website);
    web.setImage(makeIcon(globePath(), iconColour));
    web.setAction([website] { juce::URL(website).launchInDefaultBrowser(); });
    menu.addItem(std::move(web));

    juce::PopupMenu::Item mail(translate(language, "support") + ": " + support);
    mail.setImage(makeIcon(envelopePath(), iconColour));
    mail.setAction([support] { juce::URL("mailto:" + support).launchInDefaultBrowser(); });
    menu.addItem(std::move(mail));
}
} // namespace

juce::PopupMenu SettingsMenu::build(qo::core::ProcessorBase& processor, i18n::Lang language,
                                    juce::Colour iconColour) const
{
    const auto& info = processor.getInfo();
    const auto dot = utf8("  \xc2\xb7  ");
    const auto format = juce::AudioProcessor::getWrapperTypeDescription(processor.wrapperType);

    juce::PopupMenu menu;
    menu.addSectionHeader(info.name.toLowerCase() + dot + "v" + info.version + dot +
                          juce::String(format).toLowerCase());
    if (chooseLanguage)
        addLanguages(menu, language, chooseLanguage);
    // getEditorScale is a factor, 1.5 for 150 %, and is compared as such with each size.
    addScales(menu, language, processor.getStateManager().getEditorScale(), chooseScale);
    addInfo(menu, language, processor, iconColour);
    return menu;
}

} // namespace qo::gui
