/*
 * Reads the command line, has the editor drawn and writes the picture as a PNG, then prints its
 * path and pixel size. The exit code is 2 for bad arguments, 1 when the file cannot be written and
 * 0 on success.
 */
#include "tools/snapshot/EditorSnapshot.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

// Photographs the limiter's real editor into a PNG.
int main(int argc, char** argv)
{
    // Comes first so that JUCE's message system exists before the editor is built and is shut down
    // last.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add(juce::String::fromUTF8(argv[i]));

    qo::tools::SnapshotOptions options;
    juce::File output;
    juce::String error;
    if (!qo::tools::parseSnapshotArguments(arguments, options, output, error))
    {
        std::cerr << error
                  << "\nusage: qolimiter-snapshot OUT.png [--scale S] [--pixel-scale P] [--lang en|de|tr]"
                  << " [--signal SECONDS] [--bypass] [--slot a|b] [--help] [--presets] [--tooltip PARAM]\n";
        return 2;
    }

    const auto image = qo::tools::snapshotEditor(options);
    // FileOutputStream appends to an existing file, so an old picture has to be deleted first.
    output.deleteFile();
    juce::FileOutputStream stream(output);
    juce::PNGImageFormat png;
    if (!stream.openedOk() || !png.writeImageToStream(image, stream))
    {
        std::cerr << "could not write " << output.getFullPathName() << "\n";
        return 1;
    }
    std::cout << output.getFullPathName() << " " << image.getWidth() << "x" << image.getHeight() << "\n";
    return 0;
}
