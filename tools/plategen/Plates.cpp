/*
 * Renders the panel dark and lit, and encodes a picture as JPEG. Both renderings start from copies
 * of one painted base and use one set of shadows; the lit shading is then blended into the dark
 * picture box by box. Encoding runs through the C library with an error handler that jumps back to
 * the caller's frame, and nothing is written to disk until the whole picture has been compressed
 * in memory.
 */
#include "tools/plategen/Plates.h"

#include "tools/plategen/Lighting.h"
#include "tools/plategen/Scene.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

extern "C"
{
#include <jpeglib.h>
}

namespace qo::tools::plate
{

Plates renderPlates(const gui::porzellan::Layout& layout, float pixelsPerUnit)
{
    const PlateScene scene(layout, pixelsPerUnit);
    const auto base = scene.buildBase();
    auto dark = base, bright = base;
    scene.finish(dark, false);
    scene.finish(bright, true);
    // Lamps change colours and light, never the relief, so both pictures share their shadows.
    jassert(dark.height == bright.height);
    const auto shadows = shadowsOf(dark);
    const ColourField unlit = shade(dark, shadows);
    // Both start as the unlit picture and change only inside lamp boxes: `lit` takes the light at
    // full strength, `combined` the version faded towards the box edges.
    ColourField lit = unlit, combined = unlit;
    for (const auto& lamp : scene.lamps())
    {
        // Rounds outwards to whole pixels, so 20.6 to 30.6 becomes 20 to 31, then cuts off what
        // lies outside the picture, since the loops below index pixels directly.
        const auto box = (lamp.box * pixelsPerUnit)
                             .getSmallestIntegerContainer()
                             .getIntersection({0, 0, scene.pixelWidth(), scene.pixelHeight()});
        shadeArea(lit, bright, shadows, box);
        addBloom(lit, bright, lamp, box);
        // The lamp's light fades out before the box's edge, so the two pictures join without a seam.
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
            {
                const float weight = boxWindow(box, x, y, 1.5f * pixelsPerUnit);
                // Blends from `unlit`, not from `combined`: where two boxes overlap, the later
                // lamp's blend replaces the earlier one's.
                combined.at(x, y) = mix(unlit.at(x, y), lit.at(x, y), weight);
            }
    }
    return {toImage(unlit), toImage(combined)};
}

namespace
{
struct JpegErrors
{
    // Must stay the first member: the library hands back a pointer to this manager, and
    // onJpegError casts it to the whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
};

extern "C" void onJpegError(j_common_ptr info)
{
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    // The library requires that error_exit does not return. Its default handler ends the process;
    // jumping back lets compress report the failure instead.
    std::longjmp(errors->jump, 1);
}

// Compresses into `out`; false with the library's message when it fails. No C++ objects live
// across the jump.
bool compress(const juce::Image::BitmapData& pixels, int quality, unsigned char** out, unsigned long* size,
              char* message)
{
    jpeg_compress_struct info{};
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    // Set after jpeg_std_error, which fills in the default handlers and would overwrite it. The
    // jump target has to be set before the first library call that can fail, which is
    // jpeg_create_compress.
    errors.manager.error_exit = onJpegError;
    if (setjmp(errors.jump))
    {
        jpeg_destroy_compress(&info);
        std::snprintf(message, JMSG_LENGTH_MAX, "%s", errors.message);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, size);
    info.image_width = static_cast<JDIMENSION>(pixels.width);
    info.image_height = static_cast<JDIMENSION>(pixels.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Reads in_color_space, so the input format is set first. It also resets quality and sampling,
    // so those settings have to follow.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // The defaults halve the colour channels in both directions; factors of 1 keep them at full
    // resolution.
    for (int c = 0; c < info.num_components; ++c)
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    // Fits the Huffman tables to this picture in an extra pass. That changes the file's size, not
    // the decoded pixels.
    info.optimize_coding = TRUE;
    info.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(pixels.width) * 3);
    while (info.next_scanline < info.image_height)
    {
        const auto y = static_cast<int>(info.next_scanline);
        for (int x = 0; x < pixels.width; ++x)
        {
            const auto c = pixels.getPixelColour(x, y);
            row[static_cast<size_t>(x) * 3] = c.getRed();
            row[static_cast<size_t>(x) * 3 + 1] = c.getGreen();
            row[static_cast<size_t>(x) * 3 + 2] = c.getBlue();
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}
} // namespace

juce::Result writeJpeg(const juce::Image& image, const juce::File& destination, int quality)
{
    if (!image.isValid())
        return juce::Result::fail("no picture to write");
    const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::readOnly);
    // A null pointer and zero size make jpeg_mem_dest allocate the buffer itself with malloc,
    // which is why std::free releases it below.
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    char message[JMSG_LENGTH_MAX] = {};
    const bool ok = compress(pixels, juce::jlimit(1, 100, quality), &bytes, &size, message);
    // Copies the bytes, so the library's buffer can be freed before the file is written. After a
    // failure the block is empty and is not used.
    const juce::MemoryBlock data(bytes, ok ? static_cast<size_t>(size) : size_t{0});
    std::free(bytes);
    if (!ok)
        return juce::Result::fail("JPEG: " + juce::String(message));
    // Written beside the destination and moved into place, so a failure leaves the old file.
    juce::TemporaryFile temporary(destination);
    if (!temporary.getFile().replaceWithData(data.getData(), data.getSize()) ||
        !temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail("cannot write " + destination.getFullPathName());
    return juce::Result::ok();
}

} // namespace qo::tools::plate
