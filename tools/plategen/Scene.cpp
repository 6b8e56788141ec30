/*
 * Sets up the panel's size and palette and builds its surface as per-pixel height, colour, gloss
 * and sharpness. The base is painted from the panel upwards, then a second step adds the lamps and
 * the print to a copy of it. The shape helpers here are shared by the painting steps: each visits
 * the pixels around one shape, works out how far a pixel is covered, and blends height and
 * material by that amount.
 */
#include "tools/plategen/Scene.h"

#include <cmath>

namespace qo::tools::plate
{

namespace
{
Rgb layoutColour(const gui::porzellan::Layout& layout, const char* name, unsigned int fallback)
{
    // Searches the map directly so that a missing name yields the fallback. The mask drops alpha,
    // since the surface colours are opaque.
    const auto found = layout.colours.find(name);
    if (found == layout.colours.end())
        return Rgb::hex(fallback);
    return Rgb::hex(found->second.getARGB() & 0xffffffu);
}
} // namespace

PlateScene::PlateScene(const gui::porzellan::Layout& l, float pixelsPerUnit)
    : layout(l), ppu(pixelsPerUnit), width(juce::roundToInt(l.design.x * pixelsPerUnit)),
      height(juce::roundToInt(l.design.y * pixelsPerUnit))
{
    // The panel's own colours; the layout names those the editor shares with the picture.
    palette.panel = Rgb::hex(0xC9EADE);
    palette.line = Rgb::hex(0x9BCCBA);
    palette.glass = layoutColour(layout, "glass", 0xEFF9F5);
    palette.ink = layoutColour(layout, "ink", 0x3A4650);
    palette.inkLight = layoutColour(layout, "ink_light", 0x607078);
    palette.gold = layoutColour(layout, "gold", 0xCDA676);
    palette.slot = layoutColour(layout, "slot", 0xD8ECE5);
    palette.meter = layoutColour(layout, "meter", 0x7EC4AC);
    palette.meterMid = layoutColour(layout, "meter_mid", 0xD7B48C);
    palette.meterHot = layoutColour(layout, "meter_hot", 0xD08150);
}

Surface PlateScene::buildBase() const
{
    // Order matters where shapes overlap, because each one starts from the heights and colours
    // already there. The panel comes first as the ground for the rest.
    Surface s(width, height, ppu);
    paintPanel(s);
    paintScrews(s);
    paintWindows(s);
    paintKnobs(s);
    paintHeader(s);
    paintFooter(s);
    return s;
}

void PlateScene::finish(Surface& s, bool lampsOn) const
{
    // The lamps add to height and emission, so a surface may go through this once only; a second
    // picture needs its own copy of the base.
    paintLamps(s, lampsOn);
    // Printed last: the legends stay ink-dark on a lit face.
    printInk(s);
}

juce::Font PlateScene::namedFont(const juce::String& name) const
{
    const auto spec = layout.font(name);
    return gui::fontForWeight(spec.weight, spec.px);
}

// floorLevel is an absolute height, not a depth below the surroundings. A recess to -3.6 inside
// one at -1.4 therefore ends at -3.6, not at -5.
void PlateScene::recess(Surface& s, juce::Rectangle<float> box, float radius, float floorLevel, float chamfer,
                        Rgb floor, float floorGloss, float floorSharpness) const
{
    // The extra margin takes in pixels just outside the shape that its softened edge may still
    // partly cover.
    s.forEach(box.expanded(1.0f),
              [&](int x, int y, juce::Point<float> p)
              {
                  const float d = roundedBoxDistance(p, box, radius);
                  const float cover = s.coverage(d);
                  if (cover <= 0.0f)
                      return;
                  // A rounded cove from the surrounding level down to the floor.
                  const float t = smoothStep(0.0f, chamfer, -d);
                  auto& h = s.height.at(x, y);
                  h = h + (floorLevel - h) * t * cover;
                  // The floor's material appears only once the slope is more than 55 percent down,
                  // so the upper wall keeps the surrounding colour and gloss.
                  const float onFloor = smoothStep(0.55f, 1.0f, t) * cover;
                  s.albedo.at(x, y) = mix(s.albedo.at(x, y), floor, onFloor);
                  s.gloss.at(x, y) += (floorGloss - s.gloss.at(x, y)) * onFloor;
                  s.sharpness.at(x, y) += (floorSharpness - s.sharpness.at(x, y)) * onFloor;
              });
}

// Adds its profile to the height already there, so a button in a recess rises from the recess
// floor.
void PlateScene::raisedButton(Surface& s, juce::Point<float> centre, float radius, float rise,
                              Rgb colour) const
{
    // The rim takes at most 45 percent of the radius, which keeps `inner` above zero for the
    // division below. Radius 10.5 gives a 3.5 rim, radius 6 gives 2.7.
    const float edge = std::min(radius * 0.45f, 3.5f);
    s.forEach(juce::Rectangle<float>(centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius)
                  .expanded(1.0f),
              [&](int x, int y, juce::Point<float> p)
              {
                  const float rho = p.getDistanceFrom(centre);
                  const float cover = s.coverage(rho - radius);
                  if (cover <= 0.0f)
                      return;
                  const float inner = radius - edge;
                  float profile;
                  // A shallow dome inside and a quarter ellipse at the rim, both equal to `rise`
                  // where they meet. With radius 10.5 and rise 2.2, the centre is 2.7 high, the
                  // joint at 7 is 2.2, and the outer edge is 0.
                  if (rho <= inner)
                      profile = rise + 0.5f * (1.0f - (rho * rho) / (inner * inner));
                  else
                  {
                      const float u = std::min(1.0f, (rho - inner) / edge);
                      profile = rise * std::sqrt(std::max(0.0f, 1.0f - u * u));
                  }
                  s.height.at(x, y) += profile * cover;
                  s.albedo.at(x, y) = mix(s.albedo.at(x, y), colour, cover);
                  s.gloss.at(x, y) += (0.42f - s.gloss.at(x, y)) * cover;
                  s.sharpness.at(x, y) += (38.0f - s.sharpness.at(x, y)) * cover;
              });
}

void PlateScene::raisedPill(Surface& s, juce::Rectangle<float> box, float rise, Rgb colour) const
{
    const float radius = box.getHeight() * 0.5f;
    const float edge = std::min(radius * 0.55f, 4.0f);
    s.forEach(box.expanded(1.0f),
              [&](int x, int y, juce::Point<float> p)
              {
                  const float d = roundedBoxDistance(p, box, radius);
                  const float cover = s.coverage(d);
                  if (cover <= 0.0f)
                      return;
                  // Runs from 0 at a depth of `edge` to 1 on the outline, as d is negative inside.
                  // With an edge of 4, a pixel 2 inside has u = 0.5 and about 87 percent of the
                  // rise; the added 0.3 gives the middle a slight crown.
                  const float u = std::clamp((d + edge) / edge, 0.0f, 1.0f);
                  const float profile =
                      rise * std::sqrt(std::max(0.0f, 1.0f - u * u)) + 0.3f * smoothStep(0.0f, radius, -d);
                  s.height.at(x, y) += profile * cover;
                  s.albedo.at(x, y) = mix(s.albedo.at(x, y), colour, cover);
                  s.gloss.at(x, y) += (0.42f - s.gloss.at(x, y)) * cover;
                  s.sharpness.at(x, y) += (38.0f - s.sharpness.at(x, y)) * cover;
              });
}

} // namespace qo::tools::plate
