// Writes the bundle's Turtle files at build time, from the processor the bundle wraps.
//   qolimiter-lv2-ttl BUNDLE_FOLDER URI BINARY VERSION VENDOR WEBSITE
#include "plugins/qolimiter/lv2/Lv2Plugin.h"
#include "plugins/qolimiter/lv2/Lv2Ttl.h"

#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 7)
    {
        std::cerr << "usage: " << argv[0] << " BUNDLE_FOLDER URI BINARY VERSION VENDOR WEBSITE\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce; // the processor's parameters need it
    const auto processor = qo::plugins::qolimiter::lv2::createLv2Processor();
    const qo::plugins::qolimiter::lv2::BundleIdentity identity{argv[2], argv[3], argv[4], argv[5], argv[6]};
    const juce::File bundle{juce::File::getCurrentWorkingDirectory().getChildFile(argv[1])};
    if (!qo::plugins::qolimiter::lv2::writeBundleTtl(*processor, identity, bundle))
    {
        std::cerr << "cannot write the Turtle files into " << bundle.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
