/*
 * Resamples, copies and blurs pixels through direct access to the image data. Resampling is
 * separable: a row reader supplies source rows as floats, one weight table filters them across,
 * and a second combines the filtered rows downwards. Weights are computed from positions in the
 * whole destination, so blocks made by separate calls meet without seams. The image overload and
 * resampledCopy both end in the row-based overload, which does the clipping and the filtering.
 */
#include "gui/porzellan/ImageOps.h"

#include <cmath>
#include <vector>

namespace qo::gui::porzellan::ImageOps
{

namespace
{
// A run of `count` neighbouring source samples starting at `first` that together make one
// destination pixel.
struct Kernel
{
    int first = 0;
    int count = 0;
    int offset = 0; // into the shared weight table
};

struct Kernels
{
    // Indexed by destination position minus `from`, not by the absolute position.
    std::vector<Kernel> taps;
    std::vector<float> weights;
};

constexpr double pi = 3.14159265358979323846;

// The Lanczos window for a distance u, which must not be negative. Near 0 the formula would divide
// 0 by 0, so its limit of 1 is returned.
double lanczos3(double u)
{
    if (u < 0.000001)
        return 1.0;
    if (u >= 3.0)
        return 0.0;
    const double x = pi * u;
    return 3.0 * std::sin(x) * std::sin(x / 3.0) / (x * x);
}

// Kernels of the destination positions [from, to) for a source of `sourceSize` samples.
Kernels makeKernels(int sourceSize, int destinationSize, int from, int to)
{
    Kernels k;
    const double d = (double)sourceSize / destinationSize;
    // Shrinking widens the kernel by the same factor, so that it also averages away detail the
    // smaller size can't hold. Enlarging keeps it at 3 samples to each side.
    const double f = std::max(d, 1.0);
    for (int x = from; x < to; ++x)
    {
        // Pixel centres lie at half positions. Going from 100 to 50 samples, d and f are 2 and
        // position 0 has its centre at 1, so the kernel would span -5 to 7 and is cut to samples 0
        // to 6.
        const double c = (x + 0.5) * d;
        const int first = std::max(0, (int)std::floor(c - 3.0 * f + 0.5));
        const int end = std::min((int)std::floor(c + 3.0 * f + 0.5), sourceSize);
        Kernel kernel{first, std::max(0, end - first), (int)k.weights.size()};
        double sum = 0.0;
        for (int i = first; i < end; ++i)
        {
            const double w = lanczos3(std::abs((i + 0.5 - c) / f));
            k.weights.push_back((float)w);
            sum += w;
        }
        // Dividing by the sum keeps flat areas at their brightness, also at the borders where part
        // of the kernel is cut off.
        if (sum != 0.0)
            for (int i = 0; i < kernel.count; ++i)
                k.weights[(size_t)(kernel.offset + i)] =
                    (float)(k.weights[(size_t)(kernel.offset + i)] / sum);
        k.taps.push_back(kernel);
    }
    return k;
}

// Brings each format to four channels: RGB becomes opaque, a single channel is repeated in all
// four, and an unknown format gives transparent black.
juce::PixelARGB readPixel(const juce::Image::BitmapData& data, int x, int y)
{
    const auto* p = data.getPixelPointer(x, y);
    switch (data.pixelFormat)
    {
    case juce::Image::RGB:
    {
        const auto* rgb = reinterpret_cast<const juce::PixelRGB*>(p);
        return juce::PixelARGB(255, rgb->getRed(), rgb->getGreen(), rgb->getBlue());
    }
    case juce::Image::ARGB:
        return *reinterpret_cast<const juce::PixelARGB*>(p);
    case juce::Image::SingleChannel:
        return juce::PixelARGB(*p, *p, *p, *p);
    case juce::Image::UnknownFormat:
    default:
        return {};
    }
}

// Sets the pixel opaque. Formats other than RGB and ARGB are left untouched.
void writeRgb(juce::Image::BitmapData& data, int x, int y, juce::uint8 r, juce::uint8 g, juce::uint8 b)
{
    auto* p = data.getPixelPointer(x, y);
    if (data.pixelFormat == juce::Image::RGB)
        reinterpret_cast<juce::PixelRGB*>(p)->setARGB(255, r, g, b);
    else if (data.pixelFormat == juce::Image::ARGB)
        reinterpret_cast<juce::PixelARGB*>(p)->setARGB(255, r, g, b);
}

// Rounds half away from zero, as lround does, without its library call per channel.
juce::uint8 toByte(float v)
{
    // The negative lobes of the Lanczos kernel can push sums below 0 or above 255, so they are
    // clamped before the cast.
    const float clamped = juce::jlimit(0.0f, 255.0f, v);
    const int whole = (int)clamped;
    return (juce::uint8)(whole + (clamped - (float)whole >= 0.5f ? 1 : 0));
}
} // namespace

// The index into `rgb` is the absolute x, not x - x0, so the buffer needs room for 3 * x1 floats
// even when reading starts further right.
void readRow(const juce::Image::BitmapData& data, int y, int x0, int x1, float* rgb)
{
    if (data.pixelFormat == juce::Image::RGB) // the plates: no per-pixel format switch
    {
        const auto* line = data.getLinePointer(y);
        for (int x = x0; x < x1; ++x)
        {
            // The step comes from pixelStride because an RGB pixel may take more than three bytes
            // on some platforms.
            const auto* px = reinterpret_cast<const juce::PixelRGB*>(line + (size_t)x * (size_t)data.pixelStride);
            rgb[(size_t)x * 3] = px->getRed();
            rgb[(size_t)x * 3 + 1] = px->getGreen();
            rgb[(size_t)x * 3 + 2] = px->getBlue();
        }
        return;
    }
    for (int x = x0; x < x1; ++x)
    {
        const auto px = readPixel(data, x, y);
        rgb[(size_t)x * 3] = px.getRed();
        rgb[(size_t)x * 3 + 1] = px.getGreen();
        rgb[(size_t)x * 3 + 2] = px.getBlue();
    }
}

void resampleLanczos3(juce::Rectangle<int> sourceBounds, const RowReader& readSourceRow, juce::Image& destination,
                      juce::Rectangle<int> block)
{
    if (sourceBounds.isEmpty() || !destination.isValid())
        return;
    block = block.getIntersection(destination.getBounds());
    if (block.isEmpty())
        return;
    const int sourceWidth = sourceBounds.getWidth(), sourceHeight = sourceBounds.getHeight();
    // The mapping covers just the block, so writes use coordinates relative to it, while source
    // and kernel positions stay absolute.
    juce::Image::BitmapData dst(destination, block.getX(), block.getY(), block.getWidth(), block.getHeight(),
                                juce::Image::BitmapData::readWrite);
    std::vector<float> rgb((size_t)sourceWidth * 3);

    // Without a size change the samples are copied unfiltered. The casts neither clamp nor round,
    // so the reader has to deliver whole values from 0 to 255 here.
    if (sourceBounds == destination.getBounds())
    {
        for (int y = 0; y < block.getHeight(); ++y)
        {
            readSourceRow(block.getY() + y, rgb.data());
            for (int x = 0; x < block.getWidth(); ++x)
            {
                const float* px = rgb.data() + (size_t)(block.getX() + x) * 3;
                writeRgb(dst, x, y, (juce::uint8)px[0], (juce::uint8)px[1], (juce::uint8)px[2]);
            }
        }
        return;
    }

    const auto columns = makeKernels(sourceWidth, destination.getWidth(), block.getX(), block.getRight());
    const auto rows = makeKernels(sourceHeight, destination.getHeight(), block.getY(), block.getBottom());

    // Horizontally filtered source rows, three floats per pixel, in a ring just deep enough for
    // one vertical kernel: the rows are needed in rising order, so each is filtered once, and the
    // memory stays a few rows instead of a float copy of the whole picture.
    const int bw = block.getWidth();
    int depth = 1;
    for (const auto& k : rows.taps)
        depth = std::max(depth, k.count);
    std::vector<float> ring((size_t)depth * (size_t)bw * 3, 0.0f);
    // Holds the source row number stored in each ring slot, with -1 for an empty one.
    std::vector<int> ringRow((size_t)depth, -1);
    const auto filteredRow = [&](int sy) -> const float* {
        // Neighbouring rows fall into different slots, so one vertical kernel never overwrites a
        // row it still needs. With a depth of 6, row 7 replaces row 1 in slot 1.
        float* out = ring.data() + (size_t)(sy % depth) * (size_t)bw * 3;
        if (ringRow[(size_t)(sy % depth)] == sy)
            return out;
        ringRow[(size_t)(sy % depth)] = sy;
        readSourceRow(sy, rgb.data());
        for (int x = 0; x < bw; ++x)
        {
            const auto& k = columns.taps[(size_t)x];
            const float* w = columns.weights.data() + k.offset;
            const float* in = rgb.data() + (size_t)k.first * 3;
            float r = 0, g = 0, b = 0;
            for (int i = 0; i < k.count; ++i)
            {
                r += w[i] * in[i * 3];
                g += w[i] * in[i * 3 + 1];
                b += w[i] * in[i * 3 + 2];
            }
            out[x * 3] = r;
            out[x * 3 + 1] = g;
            out[x * 3 + 2] = b;
        }
        return out;
    };

    // The vertical pass sums weighted rows as floats and rounds once at the end, so no precision
    // is lost between the two passes.
    std::vector<float> line((size_t)bw * 3);
    for (int y = 0; y < block.getHeight(); ++y)
    {
        const auto& k = rows.taps[(size_t)y];
        std::fill(line.begin(), line.end(), 0.0f);
        for (int i = 0; i < k.count; ++i)
        {
            const float w = rows.weights[(size_t)(k.offset + i)];
            const float* in = filteredRow(k.first + i);
            for (size_t j = 0; j < line.size(); ++j)
                line[j] += w * in[j];
        }
        for (int x = 0; x < bw; ++x)
            writeRgb(dst, x, y, toByte(line[(size_t)x * 3]), toByte(line[(size_t)x * 3 + 1]),
                     toByte(line[(size_t)x * 3 + 2]));
    }
}

void resampleLanczos3(const juce::Image& source, juce::Image& destination, juce::Rectangle<int> block)
{
    if (!source.isValid())
        return;
    // Stays mapped during the whole call because the row reader below reads from it for each
    // source row.
    const juce::Image::BitmapData src(source, juce::Image::BitmapData::readOnly);
    resampleLanczos3(
        source.getBounds(), [&](int y, float* rgb) { readRow(src, y, 0, source.getWidth(), rgb); }, destination,
        block);
}

juce::Image resampledCopy(const juce::Image& source, int width, int height)
{
    // Sizes below 1 are raised to 1 so that the image is valid. It isn't cleared first, as
    // resampling a valid source overwrites all of it.
    juce::Image result(juce::Image::RGB, std::max(1, width), std::max(1, height), false,
                       juce::SoftwareImageType());
    resampleLanczos3(source, result, result.getBounds());
    return result;
}

void copyRegion(const juce::Image& source, juce::Image& destination, juce::Rectangle<int> area)
{
    // Clipping to both images keeps the raw row copies below within their pixel data.
    area = area.getIntersection(source.getBounds()).getIntersection(destination.getBounds());
    if (area.isEmpty())
        return;
    const juce::Image::BitmapData src(source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst(destination, juce::Image::BitmapData::readWrite);
    if (src.pixelFormat == dst.pixelFormat)
    {
        const auto bytes = (size_t)(area.getWidth() * src.pixelStride);
        for (int y = area.getY(); y < area.getBottom(); ++y)
            std::memcpy(dst.getPixelPointer(area.getX(), y), src.getPixelPointer(area.getX(), y), bytes);
        return;
    }
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            auto px = readPixel(src, x, y);
            px.premultiply();
            dst.setPixelColour(x, y, juce::Colour(px));
        }
}

void gaussianBlur(juce::Image& mask, float sigma)
{
    if (sigma < 0.05f || !mask.isValid())
        return;
    // Three sigma to each side hold nearly all of the bell curve: sigma 2 gives 6 pixels each way
    // and 13 weights.
    const int half = std::max(1, (int)std::ceil(3.0f * sigma));
    std::vector<float> weights((size_t)(2 * half + 1));
    double sum = 0.0;
    for (int k = -half; k <= half; ++k)
        sum += weights[(size_t)(k + half)] = (float)std::exp(-(double)k * k / (2.0 * sigma * sigma));
    // Weights summing to 1 keep the coverage inside a large filled area unchanged.
    for (auto& w : weights)
        w = (float)(w / sum);

    const int width = mask.getWidth(), height = mask.getHeight();
    juce::Image::BitmapData data(mask, juce::Image::BitmapData::readWrite);
    const auto at = [&data](int x, int y) -> juce::uint8&
    {
        auto* p = data.getPixelPointer(x, y);
        // The coverage is the alpha byte whatever the format.
        return data.pixelFormat == juce::Image::ARGB ? p[juce::PixelARGB::indexA] : p[0];
    };

    // The first pass goes to a separate float buffer, so it reads unblurred pixels throughout and
    // the result is rounded just once.
    std::vector<float> horizontal((size_t)width * (size_t)height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            float v = 0.0f;
            // Samples outside the image are skipped without rescaling the weights, which makes
            // them count as 0. In a fully covered mask, a border pixel far from the corners keeps
            // a little over half its coverage.
            for (int k = std::max(-half, -x); k <= std::min(half, width - 1 - x); ++k)
                v += weights[(size_t)(k + half)] * at(x + k, y);
            horizontal[(size_t)y * (size_t)width + (size_t)x] = v;
        }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            float v = 0.0f;
            for (int k = std::max(-half, -y); k <= std::min(half, height - 1 - y); ++k)
                v += weights[(size_t)(k + half)] * horizontal[(size_t)(y + k) * (size_t)width + (size_t)x];
            // Writing in place is possible now because this pass reads from the float buffer
            // alone.
            at(x, y) = toByte(v);
        }
}

juce::Image softwareRgbCopy(const juce::Image& image)
{
    if (!image.isValid())
        return {};
    juce::Image copy(juce::Image::RGB, image.getWidth(), image.getHeight(), false, juce::SoftwareImageType());
    juce::Graphics g(copy);
    g.setOpacity(1.0f);
    g.drawImageAt(image, 0, 0);
    return copy;
}

} // namespace qo::gui::porzellan::ImageOps
