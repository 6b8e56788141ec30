// Writes the factory presets as .vstpreset files at build time, from the processor's table.
//   qolimiter-vst3-presets FOLDER MANUFACTURER_CODE PLUGIN_CODE
#include "plugins/qolimiter/vst3/Vst3PresetFile.h"

#include <cstring>
#include <iostream>

int main(int argc, char** argv)
{
    if (argc != 4 || std::strlen(argv[2]) != 4 || std::strlen(argv[3]) != 4)
    {
        std::cerr << "usage: " << argv[0] << " FOLDER MANUFACTURER_CODE PLUGIN_CODE\n";
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce; // the processor's parameters need it
    qo::plugins::qolimiter::Processor processor;
    const juce::File folder{juce::File::getCurrentWorkingDirectory().getChildFile(argv[1])};
    const auto classId = qo::plugins::qolimiter::vst3::componentClassId(argv[2], argv[3]);
    if (!qo::plugins::qolimiter::vst3::writeFactoryPresets(processor, classId, folder))
    {
        std::cerr << "cannot write the presets into " << folder.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
