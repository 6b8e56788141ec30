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
            const bool footer = seam > 0.0f && p.y > seam;
            const Rgb base = footer ? footerGlaze : palette.panel;
            s.albedo.at(x, y) = base * (1.0f + 0.016f * clouds.at(x, y) + 0.008f * specks.at(x, y));

            float h = 0.025f * peel.at(x, y);
            // The plate's rolled outer edge.
            const float edge = std::min({p.x, p.y, designW - p.x, designH - p.y});
            h -= 2.4f * (1.0f - smoothStep(0.0f, 4.5f, edge));
            // The footer is a second plate butting against the main one: a groove where they meet.
            if (seam > 0.0f)
                h -= 1.1f * (1.0f - smoothStep(0.0f, 1.8f, std::abs(p.y - seam)));
            s.height.at(x, y) = h;
            s.gloss.at(x, y) = 0.2f;
            s.sharpness.at(x, y) = 22.0f;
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
                      const float inside = s.coverage(roundedBoxDistance(p, box, radius) + 3.4f);
                      if (inside <= 0.0f)
                          return;
                      const float u =
                          (p.x - box.getX()) / box.getWidth() + 0.8f * (p.y - box.getY()) / box.getHeight();
                      const float sheen = 0.012f - 0.022f * u * 0.5f;
                      s.albedo.at(x, y) += Rgb{sheen, sheen, sheen} * inside;
                  });

        const auto slot = mix(palette.slot, palette.line, 0.18f);
        const auto troughFloor = -3.2f - 1.1f;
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
