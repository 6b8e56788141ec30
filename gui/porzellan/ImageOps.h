#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace qo::gui::porzellan
{

// Pixel operations of the plate: high-quality resampling, region copies and blurred masks.
namespace ImageOps
{
// Lanczos-3 resampling of `source` into the part `block` of `destination` (clipped to it), as if the
// whole source were resampled to the destination's size. Equal sizes copy the block. Alpha of the
// source is ignored; a destination with alpha gets 255.
void resampleLanczos3(const juce::Image& source, juce::Image& destination, juce::Rectangle<int> block);

// Reads source row `y`, pixels [x0, x1), into `rgb` at 3 floats per pixel (rgb[3 * x] is red).
void readRow(const juce::Image::BitmapData& data, int y, int x0, int x1, float* rgb);

// The same for a source given row by row: `readSourceRow(y, rgb)` fills a whole row of
// `sourceBounds` (which starts at 0, 0). Lets a picture be resampled that exists only as parts
// of others.
using RowReader = std::function<void(int y, float* rgb)>;
void resampleLanczos3(juce::Rectangle<int> sourceBounds, const RowReader& readSourceRow, juce::Image& destination,
                      juce::Rectangle<int> block);

// The whole source resampled to a new RGB software image of the given size.
juce::Image resampledCopy(const juce::Image& source, int width, int height);

// Copies `area` of `source` into `destination` at the same place; both images have the same size.
void copyRegion(const juce::Image& source, juce::Image& destination, juce::Rectangle<int> area);

// In-place Gaussian blur of a single-channel image, sigma in pixels; the edges fade toward 0.
void gaussianBlur(juce::Image& mask, float sigma);

// A software-backed RGB copy of an image, or a null image for a null input.
juce::Image softwareRgbCopy(const juce::Image& image);
} // namespace ImageOps

} // namespace qo::gui::porzellan
