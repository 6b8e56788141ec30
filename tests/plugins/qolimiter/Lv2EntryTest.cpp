// The LV2 bundle makes its processor itself, not through a JUCE wrapper: the processor must still
// know its format, which the editor's settings menu names.
#include "gui/SettingsMenu.h"
#include "plugins/qolimiter/lv2/Lv2Plugin.h"

#include <gtest/gtest.h>

TEST(Lv2Entry, TheSettingsMenuNamesTheFormat)
{
    const auto processor = qo::plugins::qolimiter::lv2::createLv2Processor();
    EXPECT_EQ(processor->wrapperType, juce::AudioProcessor::wrapperType_LV2);
    const auto menu =
        qo::gui::SettingsMenu{}.build(*processor, qo::gui::i18n::Lang::english, juce::Colours::black);
    juce::PopupMenu::MenuItemIterator item(menu);
    ASSERT_TRUE(item.next());
    EXPECT_TRUE(item.getItem().text.endsWith("lv2")) << item.getItem().text;

    // Only the processor the entry made: the next one made outside a wrapper is none of its own.
    const qo::plugins::qolimiter::Processor plain;
    EXPECT_EQ(plain.wrapperType, juce::AudioProcessor::wrapperType_Undefined);
}
