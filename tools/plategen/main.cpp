/*
 * Command-line front end that turns a panel layout file into the plate images. It reads the
 * options, checks them, parses the layout, then renders it at two scales and writes an unlit and a
 * lit JPEG for each. If asked, it also builds a preview PNG from the smaller pair. The first
 * failure prints a message to stderr and ends with code 1; images written before it stay on disk.
 */
#include "tools/plategen/Plates.h"
#include "tools/plategen/Preview.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
constexpr const char* usage =
    "usage: qo_plategen [--layout FILE] [--out FOLDER] [--quality 1..100] [--preview FILE.png "
    "[--preview-width N]]\n"
    "Renders plate0.jpg (every lamp dark) and plate1.jpg (every lamp lit) from the panel layout,\n"
    "and plate0x2.jpg and plate1x2.jpg at twice their resolution for HiDPI screens.\n"
    "Defaults: --layout plugins/qolimiter/layout.json, --out the layout's folder, --quality 92.\n"
    "--preview also writes the panel with sample values where the editor draws its own.\n";

int fail(const juce::String& message)
{
    std::cerr << "qo_plategen: " << message << "\n";
    return 1;
}

juce::Result writePng(const juce::Image& image, const juce::File& destination)
{
    // Encoding goes to memory first, so a failed encoding leaves an existing file untouched.
    juce::MemoryOutputStream bytes;
    if (!juce::PNGImageFormat().writeImageToStream(image, bytes))
        return juce::Result::fail("cannot encode " + destination.getFileName());
    if (!destination.replaceWithData(bytes.getData(), bytes.getDataSize()))
        return juce::Result::fail("cannot write " + destination.getFullPathName());
    return juce::Result::ok();
}
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce; // fonts and images need JUCE's GUI side, not a display
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::File layoutFile = cwd.getChildFile("plugins/qolimiter/layout.json");
    juce::File outFolder, previewFile;
    int quality = 92, previewWidth = 0;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg(argv[i]);
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h")
        {
            std::cout << usage;
            return 0;
        }
        // Help is the one option without a value, so this check comes before the name is looked
        // at: an unknown option in last place is reported as missing its value.
        if (!hasValue)
            return fail("missing value after " + arg + "\n" + usage);
        const juce::String value(argv[++i]);
        if (arg == "--layout")
            layoutFile = cwd.getChildFile(value);
        else if (arg == "--out")
            outFolder = cwd.getChildFile(value);
        else if (arg == "--quality")
            quality = value.getIntValue();
        else if (arg == "--preview")
            previewFile = cwd.getChildFile(value);
        else if (arg == "--preview-width")
            previewWidth = value.getIntValue();
        else
            return fail("unknown option " + arg + "\n" + usage);
    }
    // getIntValue yields 0 for text that is not a number, so such input is turned away here as
    // well.
    if (quality < 1 || quality > 100)
        return fail("--quality must lie between 1 and 100");
    // Resolved after the loop because --layout may follow other options; the default has to use
    // the final layout path.
    if (outFolder == juce::File())
        outFolder = layoutFile.getParentDirectory();

    if (!layoutFile.existsAsFile())
        return fail("no layout at " + layoutFile.getFullPathName());
    juce::String error;
    const auto layout = qo::gui::porzellan::Layout::parse(layoutFile.loadFileAsString(), &error);
    if (error.isNotEmpty())
        return fail(layoutFile.getFileName() + ": " + error);

    // Two image pixels per design pixel, and four for the HiDPI pair: the same scene and seeds.
    qo::tools::plate::Plates plates;
    // The suffix goes between stem and extension, giving plate0.jpg and plate1.jpg in the first
    // round and plate0x2.jpg and plate1x2.jpg in the second.
    for (const auto& [pixelsPerUnit, suffix] : {std::pair{2.0f, ""}, std::pair{4.0f, "x2"}})
    {
        const auto rendered = qo::tools::plate::renderPlates(layout, pixelsPerUnit);
        for (const auto& [image, stem] : {std::pair{rendered.unlit, "plate0"}, std::pair{rendered.lit, "plate1"}})
        {
            const auto file = outFolder.getChildFile(juce::String(stem) + suffix + ".jpg");
            if (const auto result = qo::tools::plate::writeJpeg(image, file, quality); result.failed())
                return fail(result.getErrorMessage());
            std::cout << file.getFullPathName() << " (" << file.getSize() / 1024 << " KB)\n";
        }
        // Keeps the smaller pair for the preview. The exact comparison holds because the value is
        // the same literal as in the list above.
        if (pixelsPerUnit == 2.0f)
            plates = rendered;
    }

    if (previewFile != juce::File())
    {
        auto preview = qo::tools::plate::drawPreview(qo::tools::plate::idlePanel(plates, layout), layout);
        // Zero, the default, or a negative width keeps the rendered size. Otherwise the height
        // follows in proportion: 1200 by 800 at width 600 becomes 600 by 400. The cast to float
        // avoids integer division, which would cut off the fraction before rounding.
        if (previewWidth > 0)
            preview = preview.rescaled(
                previewWidth,
                juce::roundToInt(static_cast<float>(previewWidth) * preview.getHeight() / preview.getWidth()),
                juce::Graphics::highResamplingQuality);
        if (const auto result = writePng(preview, previewFile); result.failed())
            return fail(result.getErrorMessage());
        std::cout << previewFile.getFullPathName() << "\n";
    }
    return 0;
}
