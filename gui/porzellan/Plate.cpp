/*
 * Draws a background picture at the exact pixel size of its target, with named rectangles switched
 * between an unlit and a lit version. Painting first brings changed rectangles up to date in the
 * cache of two scaled images, then draws the entry of matching size. On a miss during resizing it
 * stretches the newest entry and leaves the sharp one to a timer; otherwise it builds the entry at
 * once. A picture pair of higher resolution is loaded when a target is wider than the first pair,
 * and changing pairs discards entries made from the other. Stamps record which entry was used
 * last.
 */
#include "gui/porzellan/Plate.h"

#include "gui/porzellan/ImageOps.h"

#include <cmath>

namespace qo::gui::porzellan
{

namespace
{
constexpr juce::uint32 placeholderColour = 0xFFB9E3D4;
constexpr juce::uint32 settleMs = 250;
// Longer than quietMs, so after a single size change the first timer call already finds the size
// at rest and builds.
constexpr int firstRebuildDelayMs = 260;
constexpr juce::uint32 quietMs = 240;
constexpr int recheckMs = 120;

int roundHalfEven(float v)
{
    // In the default rounding mode ties go to the even number: 2.5 gives 2 and 3.5 gives 4.
    return (int)std::nearbyint(v);
}

// The image must be valid, as an invalid one has no pixel data to ask.
bool isSoftware(const juce::Image& image)
{
    return image.getPixelData()->createType()->getTypeID() == juce::SoftwareImageType().getTypeID();
}

// The picture as the platform draws it fastest. Where native images are plain software pixels
// (Linux, Windows) that is the picture itself: converting would copy megabytes per lamp switch.
juce::Image nativeOf(const juce::Image& image)
{
    // The platform is probed once with a one-pixel image and the answer is kept for later calls.
    static const bool nativeIsSoftware =
        isSoftware(juce::Image(juce::NativeImageType().create(juce::Image::RGB, 1, 1, false)));
    return nativeIsSoftware && isSoftware(image) ? image : juce::NativeImageType().convert(image);
}

// Both pictures as software RGB of the unlit one's size. Decoded pictures usually are that
// already and are shared, not copied: the plate never writes to them.
Plate::Pictures prepared(const Plate::Pictures& pictures)
{
    const auto softwareRgb = [](const juce::Image& image)
    {
        const bool usable = !image.isValid() || (image.getFormat() == juce::Image::RGB && isSoftware(image));
        return usable ? image : ImageOps::softwareRgbCopy(image);
    };
    Plate::Pictures result{softwareRgb(pictures.unlit), softwareRgb(pictures.lit)};
    // One set of pixel rectangles and row numbers addresses both pictures, so their sizes must
    // agree.
    if (result.unlit.isValid() && result.lit.isValid() && result.unlit.getBounds() != result.lit.getBounds())
        result.lit = ImageOps::resampledCopy(result.lit, result.unlit.getWidth(), result.unlit.getHeight());
    return result;
}
} // namespace

Plate::Plate(const juce::Image& p0, const juce::Image& p1, juce::Point<float> design, PictureSource large)
    : designSize(design), largeSource(std::move(large))
{
    pairs[0] = prepared({p0, p1});
    usePair(0);
}

Plate::~Plate()
{
    stopTimer();
}

// Converts design units to pixels of the active pair. Edges are rounded, not the size, and then
// cut to the picture: at two pixels per unit, x 10.25 with width 20 has edges 20.5 and 60.5,
// giving 20 and width 40. A rectangle wholly outside comes out empty.
juce::Rectangle<int> Plate::pixelRectFor(juce::Rectangle<float> r) const
{
    if (!plate0.isValid() || designSize.x <= 0.0f || designSize.y <= 0.0f)
        return {};
    const float s = (float)plate0.getWidth() / designSize.x;
    const float t = (float)plate0.getHeight() / designSize.y;
    const int x0 = std::max(0, roundHalfEven(r.getX() * s));
    const int right = std::min(plate0.getWidth(), roundHalfEven((r.getX() + r.getWidth()) * s));
    const int y0 = std::max(0, roundHalfEven(r.getY() * t));
    const int bottom = std::min(plate0.getHeight(), roundHalfEven((r.getY() + r.getHeight()) * t));
    if (right - x0 < 0 || bottom - y0 < 0)
        return {};
    return {x0, y0, right - x0, bottom - y0};
}

// Chooses by width alone: with a first pair 1200 wide, 1200 still uses it and 1201 asks for the
// large one.
int Plate::pairFor(int targetWidth)
{
    if (!pairs[0].unlit.isValid() || targetWidth <= pairs[0].unlit.getWidth())
        return 0;
    if (!largeLoaded && largeSource)
        pairs[1] = prepared(largeSource());
    // Set even if the source gave nothing, so a failed load is not repeated on each build.
    largeLoaded = true;
    return pairs[1].unlit.isValid() && pairs[1].lit.isValid() ? 1 : 0;
}

void Plate::usePair(int pair)
{
    activePair = pair;
    plate0 = pairs[(size_t)pair].unlit;
    plate1 = pairs[(size_t)pair].lit;
    // Pixel rectangles depend on the resolution of the active pair and must follow it.
    for (auto& box : stateBoxes)
        box.pixelRect = pixelRectFor(box.designRect);
    // Sizes resampled from the other pair would take lamp patches from pixels of another resolution.
    for (auto& entry : cache)
        if (entry.pair != pair)
            entry = {};
}

void Plate::setStateBox(const juce::String& name, juce::Rectangle<float> designRect)
{
    if (auto* box = findStateBox(name))
    {
        box->designRect = designRect;
        box->pixelRect = pixelRectFor(designRect);
        // Makes the box look out of date, so the next updateStateBoxes() draws the new rectangle
        // even though the lamp itself has not switched.
        box->shown = !box->on;
        return;
    }
    stateBoxes.push_back({name, designRect, pixelRectFor(designRect), false, false});
}

// The pointer goes stale when setStateBox() adds a box, since the vector may move its elements.
Plate::StateBox* Plate::findStateBox(const juce::String& name)
{
    for (auto& box : stateBoxes)
        if (box.name == name)
            return &box;
    return nullptr;
}

// Recomputes only the given block of the destination. Each source row is the unlit one with the
// lit pixels of the shown boxes laid over it, so the filter blends across box edges as it would in
// a single picture. plate0 must be valid.
void Plate::resampleState(juce::Image& destination, juce::Rectangle<int> block) const
{
    const juce::Image::BitmapData unlit(plate0, juce::Image::BitmapData::readOnly);
    const bool hasLit = plate1.isValid();
    // Without a lit picture the unlit one stands in so that there is data to open; its rows are
    // then not read through this view.
    const juce::Image::BitmapData lit(hasLit ? plate1 : plate0, juce::Image::BitmapData::readOnly);
    ImageOps::resampleLanczos3(
        plate0.getBounds(),
        [&](int y, float* rgb)
        {
            ImageOps::readRow(unlit, y, 0, plate0.getWidth(), rgb);
            if (hasLit)
                for (const auto& box : stateBoxes)
                    if (box.shown && y >= box.pixelRect.getY() && y < box.pixelRect.getBottom())
                        ImageOps::readRow(lit, y, box.pixelRect.getX(), box.pixelRect.getRight(), rgb);
        },
        destination, block);
}

// The full-size picture with the boxes as last brought up to date: it follows shown, not on.
juce::Image Plate::getComposite() const
{
    if (!plate0.isValid())
        return {};
    juce::Image picture(juce::Image::RGB, plate0.getWidth(), plate0.getHeight(), false,
                        juce::SoftwareImageType());
    resampleState(picture, picture.getBounds());
    return picture;
}

void Plate::updateStateBoxes()
{
    if (!plate0.isValid() || !plate1.isValid())
        return;

    for (auto& box : stateBoxes)
    {
        const auto& r = box.pixelRect;
        const bool changed = box.on != box.shown && r.getWidth() >= 1 && r.getHeight() >= 1;
        // Must come before the resampling, which reads shown. It is also set for an empty
        // rectangle, which has nothing to redraw.
        box.shown = box.on;
        if (!changed)
            continue;
        for (auto& entry : cache)
        {
            if (!entry.scaled.isValid())
                continue;
            if (entry.scaled.getBounds() == plate0.getBounds())
            {
                resampleState(entry.scaled, r);
            }
            else
            {
                // Only the block the filter's support reaches from the changed pixels.
                const double bx = (double)plate0.getWidth() / entry.width;
                const double by = (double)plate0.getHeight() / entry.height;
                // The filter reaches three pixels to each side, counted in target pixels when
                // shrinking, so the reach in the source grows with the ratio.
                const double wx = 3.0 * std::max(bx, 1.0), wy = 3.0 * std::max(by, 1.0);
                // Target pixel i has its centre at (i + 0.5) * bx in the source, hence the 0.5;
                // the rest is margin. For a plate of 2000 pixels scaled to 1000, a change from 100
                // to 140 gives bx 2, reach 6 and a block from 45 up to, but not including, 75.
                const int x0 = std::max(0, (int)std::floor((r.getX() - wx) / bx - 0.5) - 1);
                const int x1 = std::min(entry.width, (int)std::ceil((r.getRight() + wx) / bx - 0.5) + 2);
                const int y0 = std::max(0, (int)std::floor((r.getY() - wy) / by - 0.5) - 1);
                const int y1 = std::min(entry.height, (int)std::ceil((r.getBottom() + wy) / by - 0.5) + 2);
                resampleState(entry.scaled, {x0, y0, x1 - x0, y1 - y0});
            }
            // The native image may be a separate copy and would otherwise keep the old lamp state.
            entry.native = nativeOf(entry.scaled);
        }
    }
}

Plate::CacheEntry& Plate::buildEntry(int width, int height)
{
    for (auto& entry : cache)
        if (entry.scaled.isValid() && entry.width == width && entry.height == height)
            return entry;

    // Comes before the choice of a slot, because changing pairs empties entries and so can free
    // one.
    if (const int pair = pairFor(width); pair != activePair)
        usePair(pair);

    CacheEntry* target = nullptr;
    for (auto& entry : cache)
        if (!entry.scaled.isValid())
        {
            target = &entry;
            break;
        }
    // With both slots taken, the one used longer ago is replaced.
    if (target == nullptr)
        target = cache[0].stamp <= cache[1].stamp ? &cache[0] : &cache[1];

    target->width = width;
    target->height = height;
    target->pair = activePair;
    target->scaled = juce::Image(juce::Image::RGB, width, height, false, juce::SoftwareImageType());
    if (!plate0.isValid())
        target->scaled.clear(target->scaled.getBounds(), juce::Colour(placeholderColour));
    else
        resampleState(target->scaled, target->scaled.getBounds());
    // Counts only real rescaling, not placeholders or copies at the plate's own size.
    if (plate0.isValid() && plate0.getBounds() != target->scaled.getBounds())
        ++buildCount;
    target->native = nativeOf(target->scaled);
    target->stamp = ++stampCounter;
    return *target;
}

void Plate::drawEntry(juce::Graphics& g, CacheEntry& entry, juce::Rectangle<int> area, float scale)
{
    // Drawing counts as use, which keeps this entry from being the next one replaced.
    entry.stamp = ++stampCounter;
    // The image is measured in physical pixels and the area in logical ones: 500 units at scale 2
    // hold a 1000-pixel image, drawn at 0.5 so that its pixels meet the screen's one to one.
    g.drawImageTransformed(
        entry.native,
        juce::AffineTransform::scale(1.0f / scale).translated((float)area.getX(), (float)area.getY()));
}

void Plate::paint(juce::Graphics& g, juce::Rectangle<int> area)
{
    ++paintCount;
    const float s = juce::jlimit(0.25f, 8.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const int w = std::max(1, juce::roundToInt((float)area.getWidth() * s));
    const int h = std::max(1, juce::roundToInt((float)area.getHeight() * s));

    // Comes before the cache lookup, so a hit already shows the current lamps.
    updateStateBoxes();
    g.setOpacity(1.0f);

    for (auto& entry : cache)
        if (entry.scaled.isValid() && entry.width == w && entry.height == h)
        {
            drawEntry(g, entry, area, s);
            return;
        }

    const auto now = clock();
    // The logical size is compared, so a change of display scale alone does not count as resizing.
    if (area.getWidth() != lastAreaWidth || area.getHeight() != lastAreaHeight)
    {
        lastAreaWidth = area.getWidth();
        lastAreaHeight = area.getHeight();
        lastAreaChangeMs = now;
    }

    const CacheEntry* newest = nullptr;
    for (const auto& entry : cache)
        if (entry.scaled.isValid() && (newest == nullptr || entry.stamp > newest->stamp))
            newest = &entry;

    // The very first paint has nothing to stretch and therefore builds at once.
    if (now - lastAreaChangeMs < settleMs && newest != nullptr)
    {
        // While the window is being resized, stretch what we have and build the sharp image later.
        g.setImageResamplingQuality(juce::Graphics::mediumResamplingQuality);
        g.drawImage(newest->native, area.toFloat(), juce::RectanglePlacement::stretchToFit);
        pendingWidth = w;
        pendingHeight = h;
        // Each such paint restarts the timer, which pushes the rebuild back while resizing goes
        // on; the latest size wins.
        startTimer(firstRebuildDelayMs);
        return;
    }

    drawEntry(g, buildEntry(w, h), area, s);
}

void Plate::timerCallback()
{
    // A juce::Timer repeats until stopped; this makes each start a single shot.
    stopTimer();
    if (clock() - lastAreaChangeMs < quietMs)
    {
        startTimer(recheckMs);
        return;
    }
    if (pendingWidth >= 1 && pendingHeight >= 1)
    {
        buildEntry(pendingWidth, pendingHeight);
        pendingWidth = pendingHeight = 0;
        // Nothing here repaints. The callback is the signal that a sharp image is ready, and the
        // next paint at that size finds it in the cache.
        if (onRescaled)
            onRescaled();
    }
}

} // namespace qo::gui::porzellan
