/*
 * Lays down the base plate and the fixed parts set into it. The panel pass assigns height, albedo,
 * gloss and sharpness for every pixel, so it has to run before anything that should stay visible.
 * Screws and windows then work on top of those values: each calls recess for its hollow and
 * afterwards adds its own detail, a domed and slotted head or a faint reflection and the meter
 * troughs.
 */
#include "tools/plategen/Noise.h"
#include "tools/plategen/Scene.h"

#include <cmath>

namespace qo::tools::plate
{

void PlateScene::paintPanel(Surface& s) const
{
    // Large soft clouds in the glaze, a fine orange peel in its surface, and the grain of the body.
    const Field clouds = smoothNoise(width, height, 70.0f * ppu, 3, 11u);
    const Field peel = smoothNoise(width, height, 14.0f * ppu, 2, 23u);
    const Field specks = grain(width, height, 0.55f, 37u);
    const float designW = layout.design.x, designH = layout.design.y;
    const float seam = layout.seamY;
    const Rgb footerGlaze = mix(palette.panel, palette.line, 0.22f);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto p = s.toDesign(x, y);
            // A seam at zero or below means the panel has no footer; the groove below and the
            // screw positions follow the same rule.
            const bool footer = seam > 0.0f && p.y > seam;
            const Rgb base = footer ? footerGlaze : palette.panel;
            // The noise scales the base colour rather than adding to it, so red, green and blue
            // shift in proportion and the hue holds.
            s.albedo.at(x, y) = base * (1.0f + 0.016f * clouds.at(x, y) + 0.008f * specks.at(x, y));

            float h = 0.025f * peel.at(x, y);
            // The plate's rolled outer edge.
            const float edge = std::min({p.x, p.y, designW - p.x, designH - p.y});
            // The distance to the nearest edge drives the drop: 2.4 right at the border, 1.2 at
            // 2.25 units in, nothing from 4.5 on.
            h -= 2.4f * (1.0f - smoothStep(0.0f, 4.5f, edge));
            // The footer is a second plate butting against the main one: a groove where they meet.
            if (seam > 0.0f)
                h -= 1.1f * (1.0f - smoothStep(0.0f, 1.8f, std::abs(p.y - seam)));
            s.height.at(x, y) = h;
            s.gloss.at(x, y) = 0.2f;
            s.sharpness.at(x, y) = 22.0f;
        }
}

void PlateScene::paintScrews(Surface& s) const
{
    // Brass screws hold the main plate at its corners; their slots point every which way.
    const float inset = 15.0f, radius = 4.2f;
    // With a footer the lower screws sit above the seam, on the main plate; without one they move
    // to the bottom of the panel.
    const float bottom = layout.seamY > 0.0f ? layout.seamY : layout.design.y;
    const juce::Point<float> places[] = {{inset, inset},
                                         {layout.design.x - inset, inset},
                                         {inset, bottom - inset},
                                         {layout.design.x - inset, bottom - inset}};
    // Indexed together with places, so a further screw needs a further angle here.
    const float slotAngles[] = {0.35f, 1.2f, 2.45f, 0.9f};
    const Rgb brass = palette.gold * 0.92f;
    for (size_t i = 0; i < std::size(places); ++i)
    {
        const auto c = places[i];
        // One unit wider than the head all round. The corner radius is half the side of the
        // square, which makes the hollow a circle.
        recess(s, juce::Rectangle<float>(2.0f * radius + 2.0f, 2.0f * radius + 2.0f).withCentre(c),
               radius + 1.0f, -0.8f, 0.8f, palette.panel * 0.9f, 0.2f, 22.0f);
        const juce::Point<float> along(std::cos(slotAngles[i]), std::sin(slotAngles[i]));
        s.forEach(juce::Rectangle<float>(2.0f * radius, 2.0f * radius).withCentre(c),
                  [&](int x, int y, juce::Point<float> p)
                  {
                      const auto d = p - c;
                      const float rho = d.getDistanceFromOrigin();
                      const float cover = s.coverage(rho - radius);
                      if (cover <= 0.0f)
                          return;
                      const float u = rho / radius;
                      // The dome falls from 0.8 at the centre to -0.8 at the rim, the same level
                      // that is passed to recess above.
                      float h = -0.8f + 1.6f * std::sqrt(std::max(0.0f, 1.0f - u * u));
                      // The slot across the head.
                      const float across = std::abs(d.x * along.y - d.y * along.x);
                      const float slot = 1.0f - smoothStep(0.5f, 1.15f, across);
                      h -= 0.6f * slot;
                      auto& level = s.height.at(x, y);
                      level = level + (h - level) * cover;
                      s.albedo.at(x, y) = mix(s.albedo.at(x, y), brass * (1.0f - 0.45f * slot), cover);
                      s.gloss.at(x, y) += (0.85f - s.gloss.at(x, y)) * cover;
                      s.sharpness.at(x, y) += (28.0f - s.sharpness.at(x, y)) * cover;
                  });
    }
}

void PlateScene::paintWindows(Surface& s) const
{
    for (const auto& window : layout.windows)
    {
        const float radius = window.radius > 0.0f ? window.radius : 10.0f;
        recess(s, window.box, radius, -3.2f, 3.4f, palette.glass, 0.55f, 140.0f);
        // The glass catches a soft diagonal reflection of the light.
        const auto box = window.box;
        s.forEach(box,
                  [&](int x, int y, juce::Point<float> p)
                  {
                      // Adding 3.4 to the distance shrinks the shape by that much on every side,
                      // matching the 3.4 handed to recess, so the reflection stays off the
                      // window's outer band.
                      const float inside = s.coverage(roundedBoxDistance(p, box, radius) + 3.4f);
                      if (inside <= 0.0f)
                          return;
                      const float u =
                          (p.x - box.getX()) / box.getWidth() + 0.8f * (p.y - box.getY()) / box.getHeight();
                      // From the top left corner to the bottom right u runs from 0 to 1.8, and the
                      // sheen from 0.012 to about -0.008: the far corner is darkened slightly.
                      // This happens before the troughs are cut, otherwise the reflection would be
                      // added over them too.
                      const float sheen = 0.012f - 0.022f * u * 0.5f;
                      s.albedo.at(x, y) += Rgb{sheen, sheen, sheen} * inside;
                  });

        const auto slot = mix(palette.slot, palette.line, 0.18f);
        // 1.1 below the level given for the window itself, so the troughs end at -4.3.
        const auto troughFloor = -3.2f - 1.1f;
        // A window may describe a single bar, an in and out pair, both or neither; an empty
        // rectangle skips that trough.
        if (const auto bar = gui::porzellan::readRect(gui::porzellan::readPath(window.json, "bar"));
            !bar.isEmpty())
            recess(s, bar,
                   gui::porzellan::readNumber(gui::porzellan::readPath(window.json, "bar_radius"), 4.0f),
                   troughFloor, 1.0f, slot, 0.3f, 60.0f);
        for (const char* channel : {"in", "out"})
        {
            const auto bar = gui::porzellan::readRect(
                gui::porzellan::readPath(window.json, juce::String(channel) + ".bar"));
            if (!bar.isEmpty())
                recess(s, bar,
                       gui::porzellan::readNumber(
                           gui::porzellan::readPath(window.json, juce::String(channel) + ".radius"), 5.0f),
                       troughFloor, 1.0f, slot, 0.3f, 60.0f);
        }
    }
}

} // namespace qo::tools::plate
