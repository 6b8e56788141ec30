/*
 * Paints the header and footer controls and their lamps. The unlit shapes go into the base; the
 * lamps come later, as a warm tint on the button faces, small domes on the switches and
 * glass-filled glyphs. The list of lamps tells the renderer which boxes to replace and where each
 * glow sits, and the painting here reads the same list. Button sizes therefore have to agree
 * between the shapes, the lamp list and the glyphs.
 */
#include "tools/plategen/Scene.h"

#include <cmath>

namespace qo::tools::plate
{

namespace
{
constexpr float pi = 3.14159265f;

// Turns a line into the outline of its stroke, because glyphs are later drawn by filling paths.
juce::Path stroked(const juce::Path& line, float width)
{
    juce::Path out;
    juce::PathStrokeType(width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath(out, line);
    return out;
}

// A U-turn arrow pointing back to the left (undo), or mirrored (redo).
std::vector<juce::Path> turnArrow(juce::Point<float> c, bool mirrored)
{
    juce::Path line;
    line.startNewSubPath(c.x - 3.0f, c.y - 3.5f);
    line.lineTo(c.x + 1.0f, c.y - 3.5f);
    // Starts at the top, where the upper line ended, and runs clockwise through the right side to
    // the bottom. Passing false joins it to the same stroke instead of starting a new one.
    line.addCentredArc(c.x + 1.0f, c.y + 0.5f, 4.0f, 4.0f, 0.0f, 0.0f, pi, false);
    line.lineTo(c.x - 3.5f, c.y + 4.5f);
    juce::Path head;
    // The base of the head lies slightly right of the line's start, so the two overlap and no gap
    // shows between them.
    head.addTriangle(c.x - 7.2f, c.y - 3.5f, c.x - 2.6f, c.y - 7.4f, c.x - 2.6f, c.y + 0.4f);
    std::vector<juce::Path> glyph{stroked(line, 1.7f), head};
    if (mirrored)
        for (auto& part : glyph)
            part.applyTransform(juce::AffineTransform::scale(-1.0f, 1.0f, c.x, c.y));
    return glyph;
}

std::vector<juce::Path> powerSymbol(juce::Point<float> c)
{
    juce::Path line;
    // Leaves 0.75 radians open on each side of straight up, a gap of about 86 degrees through
    // which the bar passes.
    line.addCentredArc(c.x, c.y + 0.6f, 5.4f, 5.4f, 0.0f, 0.75f, 2.0f * pi - 0.75f, true);
    juce::Path bar;
    bar.startNewSubPath(c.x, c.y - 6.2f);
    bar.lineTo(c.x, c.y - 0.4f);
    return {stroked(line, 1.7f), stroked(bar, 1.7f)};
}
} // namespace

juce::Point<float> PlateScene::ledCentre(const gui::porzellan::Layout::Item& toggle)
{
    // The centre of the pill's rounded left end, moved 1.5 to the right. A box at x = 0 with
    // height 20 puts the lamp at 11.5.
    return {toggle.box.getX() + toggle.box.getHeight() * 0.5f + 1.5f, toggle.box.getCentreY()};
}

void PlateScene::paintHeader(Surface& s) const
{
    const Rgb button = palette.panel * 1.035f;
    // The preset display: a tray with the two arrow buttons and a glass window between them.
    const auto tray = layout.preset.box;
    if (!tray.isEmpty())
    {
        recess(s, tray, tray.getHeight() * 0.5f, -1.4f, 1.6f, palette.panel * 0.985f, 0.2f, 22.0f);
        // Without a hit area for an arrow, 30 design pixels are kept free at that end of the tray;
        // otherwise the glass starts 2 beyond the hit area.
        const float left =
            layout.prev.hit.isEmpty() ? tray.getX() + 30.0f : layout.prev.hit.getRight() + 2.0f;
        const float right =
            layout.next.hit.isEmpty() ? tray.getRight() - 30.0f : layout.next.hit.getX() - 2.0f;
        const juce::Rectangle<float> glass(left, tray.getY() + 3.0f, right - left, tray.getHeight() - 6.0f);
        recess(s, glass, glass.getHeight() * 0.5f, -3.6f, 2.2f, palette.glass, 0.55f, 140.0f);
    }
    // Comes after the tray because buttons add to the height below them, while a recess drawn
    // later would press them down to its floor.
    for (const auto* arrow : {&layout.prev, &layout.next})
        raisedButton(s, arrow->center, std::max(6.0f, arrow->r - 1.5f), 2.2f, button);

    for (const auto* slot : {&layout.a, &layout.b})
    {
        // A circular recess of radius r + 1.1 around a button of radius r - 0.5 leaves a groove
        // 1.6 wide. The button then rises from -0.9, so its shoulder ends up at 1.7.
        recess(s,
               juce::Rectangle<float>(slot->r * 2.0f + 2.2f, slot->r * 2.0f + 2.2f).withCentre(slot->center),
               slot->r + 1.1f, -0.9f, 1.0f, palette.panel * 0.97f, 0.2f, 22.0f);
        raisedButton(s, slot->center, slot->r - 0.5f, 2.6f, button);
    }
    for (const auto* icon : {&layout.undo, &layout.redo})
        raisedButton(s, icon->center, iconButtonRadius, 2.2f, button);
    for (const auto* round : {&layout.help, &layout.settings})
        raisedButton(s, round->center, round->r - 0.5f, 2.6f, button);
}

void PlateScene::paintFooter(Surface& s) const
{
    const Rgb button = palette.panel * 1.035f;
    const auto& power = layout.power;
    // A radius of 0 means there is no power button. Otherwise the recess reaches r + 0.5 and the
    // button r - 1.8, which leaves 2.3 of gold visible.
    if (power.r > 0.0f)
    {
        // A gold bezel ring around the power button.
        recess(s,
               juce::Rectangle<float>(power.r * 2.0f + 1.0f, power.r * 2.0f + 1.0f).withCentre(power.center),
               power.r + 0.5f, -1.0f, 1.0f, palette.gold * 0.9f, 0.9f, 50.0f);
        raisedButton(s, power.center, power.r - 1.8f, 3.0f, button);
    }
    for (const auto& item : layout.footerItems)
        if (item.kind == "toggle" && !item.box.isEmpty())
            raisedPill(s, item.box.reduced(0.5f), 2.6f, button);
}

// Returns separate paths that are filled one after the other, so overlapping parts merge. Controls
// without a state box are skipped, because only those boxes are taken from the lit picture.
std::vector<juce::Path> PlateScene::lampGlyphs() const
{
    std::vector<juce::Path> glyphs;
    const auto letterFont = font(17.0f);
    for (const auto* slot : {&layout.a, &layout.b})
        if (slot->hasStateBox && slot->word.isNotEmpty())
        {
            // The baseline sits half a capital's height below the centre, which centres the letter
            // vertically on the button.
            const auto letter =
                textPath(slot->word, letterFont,
                         {slot->center.x, slot->center.y + capHeight(letterFont) * 0.5f}, Align::centre);
            glyphs.push_back(letter);
            // A stroke 0.8 wide is centred on the letter's outline, so it thickens the shape by
            // 0.4 on each side.
            glyphs.push_back(stroked(letter, 0.8f));
        }
    if (layout.undo.hasStateBox)
        for (auto& part : turnArrow(layout.undo.center, false))
            glyphs.push_back(part);
    if (layout.redo.hasStateBox)
        for (auto& part : turnArrow(layout.redo.center, true))
            glyphs.push_back(part);
    if (layout.help.hasStateBox)
    {
        const auto mark = textPath(
            layout.help.word.isNotEmpty() ? layout.help.word : "?", font(19.0f),
            {layout.help.center.x, layout.help.center.y + capHeight(font(19.0f)) * 0.5f}, Align::centre);
        glyphs.push_back(mark);
        glyphs.push_back(stroked(mark, 0.9f));
    }
    if (layout.power.hasStateBox)
        for (auto& part : powerSymbol(layout.power.center))
            glyphs.push_back(part);
    return glyphs;
}

juce::Path PlateScene::switchLegend(const gui::porzellan::Layout::Item& toggle) const
{
    const auto f = namedFont("pill_value");
    const float left = ledCentre(toggle).x + ledRadius + 3.0f;
    // Centres the text between the lamp and the right end. For a box 80 by 20 at x = 0, the space
    // runs from 18.8 to 73, so the centre is 45.9.
    const float centre = (left + toggle.box.getRight() - toggle.box.getHeight() * 0.35f) * 0.5f;
    return textPath(toggle.text, f, {centre, toggle.box.getCentreY() + xHeight(f) * 0.5f}, Align::centre);
}

// The radii passed here repeat those of the buttons in paintHeader and paintFooter. Changing one
// without the other would leave an unlit rim or let the glow spill past the button.
std::vector<Lamp> PlateScene::lamps() const
{
    std::vector<Lamp> out;
    // A round button lights its face, as far as its state box allows.
    const auto roundLamp = [&](const gui::porzellan::Layout::Item& item, float buttonRadius)
    {
        const auto box = item.stateBox;
        // The distance from the button's centre to the nearest side of its state box. In a 30 by
        // 30 box with the centre 2 off the middle it is 13, which caps the glow at 12.5. A centre
        // outside the box gives radius 0.
        const float half = std::min({box.getWidth() * 0.5f - std::abs(item.center.x - box.getCentreX()),
                                     box.getHeight() * 0.5f - std::abs(item.center.y - box.getCentreY())});
        const float radius = std::max(0.0f, std::min(buttonRadius, half - 0.5f));
        out.push_back({item.id, box,
                       juce::Rectangle<float>(2.0f * radius, 2.0f * radius).withCentre(item.center), radius,
                       item.center, 0.7f * buttonRadius});
    };
    for (const auto* slot : {&layout.a, &layout.b})
        if (slot->hasStateBox)
            roundLamp(*slot, slot->r - 0.5f);
    for (const auto* icon : {&layout.undo, &layout.redo})
        if (icon->hasStateBox)
            roundLamp(*icon, iconButtonRadius);
    if (layout.help.hasStateBox)
        roundLamp(layout.help, layout.help.r - 0.5f);
    if (layout.power.hasStateBox)
        roundLamp(layout.power, layout.power.r - 1.8f);
    // A switch lights its whole face, brightest at its lamp.
    for (const auto& item : layout.footerItems)
        if (item.hasStateBox)
        {
            // An item without its own box takes its face from the state box. The intersection then
            // keeps the glow at least 1 inside the region that may change.
            const auto face = item.box.isEmpty() ? item.stateBox.reduced(2.0f) : item.box.reduced(0.5f);
            out.push_back({item.id, item.stateBox, face.getIntersection(item.stateBox.reduced(1.0f)),
                           face.getHeight() * 0.5f, ledCentre(item), 24.0f});
        }
    return out;
}

// lampsOn changes colour and emission but never height, which is what lets renderPlates use one
// set of shadows for both pictures. Faces are tinted first so that domes and glyphs lie over the
// tint and keep their own glass colour.
void PlateScene::paintLamps(Surface& s, bool lampsOn) const
{
    const Rgb darkGlass = Rgb::hex(0x24303A);
    const Rgb amberGlass{0.8f, 0.32f, 0.06f};
    const Rgb edgeLight{0.34f, 0.12f, 0.02f};
    const Rgb coreLight{0.14f, 0.1f, 0.03f};

    // Lit buttons glow warm through their translucent porcelain, brightest at the light.
    const Rgb warmFace{1.12f, 1.0f, 0.8f};
    if (lampsOn)
        for (const auto& lamp : lamps())
            s.forEach(lamp.glow,
                      [&](int x, int y, juce::Point<float> p)
                      {
                          // Full strength at the light's source, falling towards 0.35 further out.
                          // One `spread` away it is 0.35 + 0.65 / e, about 0.59.
                          const float glow =
                              0.35f + 0.65f * std::exp(-p.getDistanceFrom(lamp.source) / lamp.spread);
                          s.albedo.at(x, y) = mix(s.albedo.at(x, y), warmFace, lamp.reach(p) * glow);
                      });

    // A switch's lamp is a small glass dome.
    for (const auto& item : layout.footerItems)
        if (item.hasStateBox && !item.box.isEmpty())
        {
            const auto led = ledCentre(item);
            s.forEach(juce::Rectangle<float>(2.0f * ledRadius, 2.0f * ledRadius).withCentre(led),
                      [&](int x, int y, juce::Point<float> p)
                      {
                          const float rho = p.getDistanceFrom(led);
                          const float cover = s.coverage(rho - ledRadius);
                          if (cover <= 0.0f)
                              return;
                          // Pixels on the soft rim can lie just beyond the radius. Without the
                          // limit the square root below would get a negative number and yield NaN.
                          const float u = std::min(1.0f, rho / ledRadius);
                          const float bulge = std::sqrt(1.0f - u * u);
                          s.height.at(x, y) += 1.6f * bulge * cover;
                          s.albedo.at(x, y) = mix(s.albedo.at(x, y), lampsOn ? amberGlass : darkGlass, cover);
                          s.gloss.at(x, y) += (1.0f - s.gloss.at(x, y)) * cover;
                          s.sharpness.at(x, y) += (50.0f - s.sharpness.at(x, y)) * cover;
                          if (lampsOn)
                              s.emission.at(x, y) += (edgeLight + coreLight * bulge) * cover;
                      });
        }

    // Glyphs are cut into the surface and filled with glass.
    Canvas glyphCanvas(width, height, ppu, juce::Image::SingleChannel);
    glyphCanvas.graphics().setColour(juce::Colours::white);
    for (const auto& glyph : lampGlyphs())
        glyphCanvas.graphics().fillPath(glyph);
    const Field glyphs = glyphCanvas.toField();
    Field cut = glyphs;
    // Softens the walls of the cut. Blur radii are multiplied by ppu so they stay the same in
    // design pixels at any picture size.
    cut.blur(0.35f * ppu);
    // The middle of a stroke shines brighter than its edges.
    Field core = glyphs;
    core.blur(0.5f * ppu);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Done before the coverage test because the blurred cut reaches past the glyph's edge,
            // where the surface must slope down without changing material.
            s.height.at(x, y) -= 0.5f * cut.at(x, y);
            const float m = glyphs.at(x, y);
            if (m <= 0.0f)
                continue;
            s.albedo.at(x, y) = mix(s.albedo.at(x, y), lampsOn ? amberGlass : darkGlass, m);
            s.gloss.at(x, y) += (0.9f - s.gloss.at(x, y)) * m;
            s.sharpness.at(x, y) += (110.0f - s.sharpness.at(x, y)) * m;
            if (lampsOn)
                s.emission.at(x, y) +=
                    (edgeLight + coreLight * std::clamp(2.0f * core.at(x, y) - 1.0f, 0.0f, 1.0f)) * m;
        }
}

} // namespace qo::tools::plate
