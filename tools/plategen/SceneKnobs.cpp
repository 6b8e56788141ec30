/*
 * Carves every knob of the layout into the surface: first a bowl-shaped dish, then a cap with a
 * grooved rim standing in it, then a recess for the value text. Dish and cap mix their own height,
 * colour and gloss into what the surface already holds, weighted by antialiased coverage. The
 * panel must therefore be painted before the knobs, and the dish before its cap.
 */
#include "tools/plategen/Noise.h"
#include "tools/plategen/Scene.h"

#include <cmath>

namespace qo::tools::plate
{

namespace
{
constexpr float twoPi = 6.283185307f;
// One groove per 4 degrees. The count must be whole so that the cosine meets itself where atan2
// jumps from pi to minus pi.
constexpr int knurlGrooves = 90;
} // namespace

void PlateScene::paintKnobs(Surface& s) const
{
    const Rgb dishGlaze = mix(palette.panel, palette.line, 0.28f);
    const Rgb capGlaze = mix(palette.ink, Rgb{0.0f, 0.0f, 0.0f}, 0.18f);
    std::uint32_t seed = 101u;
    for (const auto& knob : layout.knobs)
    {
        const auto c = knob.center;
        // The dish's turned lip sits a little inside the hit circle so the label above and the
        // value below keep clear of it.
        const float dishR = std::max(0.0f, knob.dishD * 0.5f - 2.0f);
        const float capR = knob.capD * 0.5f;
        const float lip = 3.0f, floorLevel = -2.4f;
        // A new seed per knob, 102 for the first, gives each its own rings. The second hashUnit
        // argument, 0 for the dish and 1 for the cap, separates the two ring sets.
        ++seed;

        s.forEach({c.x - dishR, c.y - dishR, 2.0f * dishR, 2.0f * dishR},
                  [&](int x, int y, juce::Point<float> p)
                  {
                      const float rho = p.getDistanceFrom(c);
                      const float cover = s.coverage(rho - dishR);
                      if (cover <= 0.0f)
                          return;
                      // Zero at the rim and 1 from 3 units inwards, so the height slides from the
                      // existing panel down to the bowl instead of dropping in a step.
                      const float t = smoothStep(0.0f, lip, dishR - rho);
                      // A shallow bowl, deepest at the cap.
                      const float bowl = floorLevel - 0.9f * (1.0f - (rho / dishR) * (rho / dishR));
                      auto& h = s.height.at(x, y);
                      h = h + (bowl - h) * t * cover;
                      // Lathe rings: brightness that varies with the radius only.
                      const float ring = hashUnit(static_cast<int>(std::floor(rho * 1.6f)), 0, seed);
                      // The dish glaze starts at t = 0.3, which leaves the uppermost part of the
                      // lip in the panel's own colour.
                      const float onFloor = smoothStep(0.3f, 1.0f, t) * cover;
                      s.albedo.at(x, y) = mix(s.albedo.at(x, y), dishGlaze * (1.0f + 0.012f * ring), onFloor);
                      s.gloss.at(x, y) += (0.3f - s.gloss.at(x, y)) * onFloor;
                  });

        const float capTop = 7.5f, roll = 4.5f;
        const float knurlInner = capR - 5.0f;
        const auto sheenCentre = c + juce::Point<float>(-0.38f, -0.5f) * capR;
        s.forEach({c.x - capR, c.y - capR, 2.0f * capR, 2.0f * capR},
                  [&](int x, int y, juce::Point<float> p)
                  {
                      const float rho = p.getDistanceFrom(c);
                      const float cover = s.coverage(rho - capR);
                      if (cover <= 0.0f)
                          return;
                      const float inner = capR - roll;
                      float profile;
                      // The top is slightly domed, 8.1 at the centre and 7.5 at the inner radius,
                      // where the rounded edge takes over at the same height.
                      if (rho <= inner)
                          profile = capTop + 0.6f * (1.0f - (rho * rho) / (inner * inner));
                      else
                      {
                          // A quarter ellipse from 7.5 down to the dish floor at -2.4; halfway
                          // out, u = 0.5 gives about 6.17. The clamps matter for antialiased
                          // pixels just beyond capR, where u would pass 1 and the root turn
                          // negative.
                          const float u = std::min(1.0f, (rho - inner) / roll);
                          profile =
                              floorLevel + (capTop - floorLevel) * std::sqrt(std::max(0.0f, 1.0f - u * u));
                      }
                      // The grip: fine grooves around the rim.
                      const float angle = std::atan2(p.y - c.y, p.x - c.x);
                      const float groove = 0.5f + 0.5f * std::cos(angle * knurlGrooves);
                      // Fades the grooves in between 5.8 and 4.2 units from the edge; its
                      // complement fades out the turned rings and the sheen over the same band.
                      const float onRim = smoothStep(knurlInner - 0.8f, knurlInner + 0.8f, rho);
                      profile -= 0.38f * groove * onRim;
                      auto& h = s.height.at(x, y);
                      h = h + (profile - h) * cover;
                      // A turned top face.
                      const float ring = hashUnit(static_cast<int>(std::floor(rho * 2.2f)), 1, seed);
                      const float turned = (1.0f - onRim) * 0.03f * ring;
                      // The soft box mirrored in the glossy top, up and to the left.
                      const auto offset = (p - sheenCentre) / (capR * 0.75f);
                      const float sheen =
                          0.2f * std::exp(-2.2f * offset.getDistanceSquaredFromOrigin()) * (1.0f - onRim);
                      s.albedo.at(x, y) =
                          mix(s.albedo.at(x, y),
                              capGlaze * (1.0f + turned) + Rgb{sheen, sheen, sheen * 1.04f}, cover);
                      s.gloss.at(x, y) += (1.0f - s.gloss.at(x, y)) * cover;
                      s.sharpness.at(x, y) += (45.0f - s.sharpness.at(x, y)) * cover;
                  });

        // A quiet recess where the editor writes the value.
        const auto valueFont = namedFont("value");
        // valueCenter.y serves as the text baseline: the well reaches 4 units above the capitals
        // and 4 below the baseline. A cap height of 10 gives a well 18 high with a corner radius
        // of 9, so its ends are half circles.
        const float top = knob.valueCenter.y - capHeight(valueFont) - 4.0f;
        const juce::Rectangle<float> well(knob.valueCenter.x - 36.0f, top, 72.0f,
                                          knob.valueCenter.y + 4.0f - top);
        recess(s, well, well.getHeight() * 0.5f, -0.8f, 1.4f, mix(palette.panel, palette.glass, 0.35f), 0.3f,
               40.0f);
    }
}

} // namespace qo::tools::plate
