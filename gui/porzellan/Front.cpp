/*
 * Dresses the editor shell in a photographed front: the plate supplies the picture, and invisible
 * or specially painted controls lie over it. Positions come from the layout; toBase takes them to
 * the shell's coordinates, and the position of the body or footer is subtracted for children of
 * those. Lamps work by polling: registerStateBoxes and addFooterToggle pair a name with a
 * function, and the timer compares its result with the plate's state box of that name. Layout
 * misses and unknown parameters are noted in the layout rather than stopping the build-up.
 */
#include "gui/porzellan/Front.h"

#include "gui/Toggle.h"
#include "gui/porzellan/KnobPainter.h"

namespace qo::gui::porzellan
{

namespace
{
// Rounds outwards, so no part of the area is lost: 10.4 to 20.2 becomes 10 to 21.
juce::Rectangle<int> enclosing(juce::Rectangle<float> r)
{
    return r.getSmallestIntegerContainer();
}

// The layout entry of that id, or the fallback with the miss noted in the layout.
template <typename Entry>
Entry findById(const std::vector<Entry>& entries, const juce::String& id, const Entry& fallback,
               const char* kind, const Layout& layout)
{
    // The first match wins and is returned as a copy, like the fallback.
    for (const auto& entry : entries)
        if (entry.id == id)
            return entry;
    layout.noteMissing(kind + id);
    return fallback;
}
} // namespace

// plate takes its design size from the layout member because data.layout has been moved from, so
// layout must be initialised before plate.
Front::Front(qo::gui::EditorShell& s, qo::core::ProcessorBase& p, Data data)
    : shell(s), processor(p), layout(std::move(data.layout)), error(data.error), loadMs(data.loadMs),
      plate(data.plate0, data.plate1, layout.design, std::move(data.largePlates)),
      invisibleLookAndFeel(s.getTheme())
{
    plate.onRescaled = [this] { shell.repaint(); };
    shell.applySkin(makeSkin());

    registerStateBoxes();
    // One pass by hand sets the lamps before the first paint; the timer then repeats it about 30
    // times a second.
    timerCallback();
    startTimer(33);
}

// The shell holds plain pointers to plate and presetSkin, so the skin is withdrawn while both
// still exist. The toggles let go of invisibleLookAndFeel because JUCE requires a look-and-feel to
// outlive its users.
Front::~Front()
{
    stopTimer();
    plate.onRescaled = nullptr;
    shell.withdrawSkin();
    for (auto& toggle : toggles)
        toggle->setLookAndFeel(nullptr);
}

// Falls back to the visible box unless the hit rectangle has both a width and a height.
juce::Rectangle<float> Front::hitArea(const Layout::Item& item) const
{
    const bool hitUsable = item.hit.getWidth() > 0.0f && item.hit.getHeight() > 0.0f;
    return layout.toBase(hitUsable ? item.hit : item.box);
}

qo::gui::EditorShell::Skin Front::makeSkin()
{
    const auto rect = [this](const Layout::Item& item) { return enclosing(hitArea(item)); };
    const auto prev = rect(layout.prev), next = rect(layout.next), preset = rect(layout.preset);
    // The preset field is cut back to the gap between the arrows so that they keep their clicks.
    // Preset 100 to 300, prev ending at 120 and next starting at 280 leave 120 to 280; if nothing
    // is left, the width is 0, not negative.
    const int left = std::max(preset.getX(), prev.getRight());
    const int right = std::min(preset.getRight(), next.getX());
    const juce::Rectangle<int> presetArea(std::min(left, right), preset.getY(),
                                          right - left >= 1 ? right - left : 0, preset.getHeight());

    // Lengths and font sizes are multiplied by this one factor, whereas positions go through
    // toBase.
    const float scale = layout.uniformScale();
    const auto spec = layout.font(layout.preset.font.isEmpty() ? "preset" : layout.preset.font);
    presetSkin = std::make_unique<PresetTextSkin>(
        &shell.getHeader(), layout.toBase(layout.preset.textCenter), layout.preset.maxTextW * scale,
        qo::gui::fontForWeight(spec.weight, spec.px * scale),
        layout.colour(layout.preset.color.isEmpty() ? "ink" : layout.preset.color));

    qo::gui::EditorShell::Skin skin;
    skin.face = &plate;
    skin.scrimColour = juce::Colour(0x4C3E6B5Eu);
    skin.showGrip = false;
    skin.headerAreas = {.prev = prev,
                        .next = next,
                        .preset = presetArea,
                        .slotA = rect(layout.a),
                        .slotB = rect(layout.b),
                        .undo = rect(layout.undo),
                        .redo = rect(layout.redo),
                        .help = rect(layout.help),
                        .settings = rect(layout.settings)};
    skin.slotLookAndFeel = std::make_unique<qo::gui::InvisibleButtonLookAndFeel>(shell.getTheme());
    // Stays owned by this object; the shell gets a bare pointer.
    skin.presetSkin = presetSkin.get();
    // Relative to the footer, unlike the header areas above.
    skin.bypassSwitch = enclosing(hitArea(layout.power) - shell.getFooter().getPosition().toFloat());
    return skin;
}

// Keeps one binding per name: a second call replaces the function, so two can't fight over the
// same lamp.
void Front::addBinding(const juce::String& name, std::function<bool()> isOn)
{
    for (auto& binding : bindings)
        if (binding.name == name)
        {
            binding.isOn = std::move(isOn);
            return;
        }
    bindings.push_back({name, std::move(isOn)});
}

void Front::registerStateBoxes()
{
    for (const auto* item : {&layout.a, &layout.b, &layout.undo, &layout.redo, &layout.help})
        if (item->hasStateBox)
            plate.setStateBox(item->id, item->stateBox);
    // Stored under the fixed name "power", which the binding below must repeat for the timer to
    // find the box.
    if (layout.power.hasStateBox)
        plate.setStateBox("power", layout.power.stateBox);
    for (const auto& item : layout.footerItems)
        if (item.hasStateBox)
            plate.setStateBox(item.id, item.stateBox);

    auto& state = processor.getStateManager();
    addBinding("a", [&state] { return state.getCurrentSlot() == 0; });
    addBinding("b", [&state] { return state.getCurrentSlot() == 1; });
    addBinding("undo", [&state] { return state.getUndoManager().canUndo(); });
    addBinding("redo", [&state] { return state.getUndoManager().canRedo(); });
    addBinding("help", [this] { return shell.getTooltipLayer().isHelpMode(); });
    // Inverted: the lamp is lit while bypass is off. Without a bypass parameter there is no
    // binding.
    if (auto* bypass = processor.getBypassParameter())
        addBinding("power", [bypass] { return bypass->getValue() < 0.5f; });
}

void Front::timerCallback()
{
    // State boxes are kept in design units and scaled here to the shell's current size. A design
    // size of zero gives a factor of 0 instead of a division by zero.
    const float sx = layout.design.x > 0 ? (float)shell.getWidth() / layout.design.x : 0.0f;
    const float sy = layout.design.y > 0 ? (float)shell.getHeight() / layout.design.y : 0.0f;
    for (const auto& binding : bindings)
    {
        const bool on = binding.isOn();
        auto* box = plate.findStateBox(binding.name);
        // Repaints happen just on a change, so an idle front costs no drawing. With a design width
        // of 1000 and a shell 1500 wide, a box at x 100 and 20 wide repaints 150 to 180, plus 2
        // pixels on each side.
        if (box == nullptr || box->on == on)
            continue;
        box->on = on;
        const auto& r = box->designRect;
        shell.repaint(
            enclosing({r.getX() * sx, r.getY() * sy, r.getWidth() * sx, r.getHeight() * sy}).expanded(2));
    }
}

// Works in shell coordinates until the bounds are known, then makes every part relative to the
// knob. layoutId lets a knob use a layout entry named differently from its parameter; when empty,
// paramId serves for both.
qo::gui::Knob& Front::addKnob(const juce::String& paramId, const juce::String& label,
                              const juce::String& tooltipKey, const juce::String& layoutId)
{
    const auto name = layoutId.isNotEmpty() ? layoutId : paramId;
    Layout::KnobSpec fallback;
    fallback.arcR = 0.0f;
    const auto spec = findById(layout.knobs, name, fallback, "knob ", layout);
    noteUnknownParameter(paramId);

    auto knob = std::make_unique<qo::gui::Knob>(processor.getStateManager(), paramId, label, shell.getTheme(),
                                                spec.bipolar, tooltipKey, qo::gui::Knob::Size::medium);
    knob->setComponentID(paramId);

    const float scale = layout.uniformScale();
    const auto centre = layout.toBase(spec.center);
    const float r = spec.hitR * scale;
    const juce::Rectangle<float> square(centre.x - r, centre.y - r, 2.0f * r, 2.0f * r);
    // The strip reaches 16 units above the value's centre and 7 below, as wide as the hit circle.
    // With valueCenter.y at 160 it spans 144 to 167.
    const auto valueBox = layout.toBase(juce::Rectangle<float>(
        spec.valueCenter.x - spec.hitR, spec.valueCenter.y - 16.0f, 2.0f * spec.hitR, 23.0f));
    // The knob must cover both its circle and its value; an empty one of the two is left out.
    juce::Rectangle<float> bounds = square.isEmpty()     ? valueBox
                                    : valueBox.isEmpty() ? square
                                                         : square.getUnion(valueBox);
    const auto bodyPos = shell.getBody().getPosition().toFloat();
    knob->setBounds(enclosing(bounds - bodyPos));

    // Read back from the knob because enclosing has rounded its position. Subtracting the
    // unrounded one would shift the painted parts by a fraction of a pixel against the plate.
    const auto knobPos = knob->getPosition().toFloat() + bodyPos;
    knob->setSkinGeometry(enclosing(square - knobPos), enclosing(valueBox - knobPos), centre - knobPos, r);

    // Shared because the lambda goes into a std::function, which needs a copyable callable.
    auto painter = std::make_shared<KnobPainter>(layout, spec, centre - knobPos);
    knob->setPaintOverride([painter](juce::Graphics& g, float value) { painter->paint(g, value); });

    if (auto* chip = knob->getValueChip())
    {
        const auto fontSpec = layout.font("value");
        qo::gui::ValueChip::SkinStyle style;
        // Two steps inwards, from the shell to the knob and from the knob to the chip, since the
        // chip draws in its own coordinates.
        style.anchor = layout.toBase(spec.valueCenter) - knobPos - chip->getPosition().toFloat();
        style.centreOnAnchor = true;
        style.font = qo::gui::fontForWeight(fontSpec.weight, fontSpec.px * scale);
        style.ink = layout.colour("ink");
        style.maxWidth = valueBox.getWidth();
        style.typographicMinus = true;
        chip->setSkinStyle(style);
    }

    shell.getBody().addAndMakeVisible(*knob);
    // The container holds pointers, so the returned reference stays valid when more knobs are
    // added.
    knobs.push_back(std::move(knob));
    return *knobs.back();
}

// The photograph shows the switch, so the button is invisible and serves for clicks; its state
// appears through the lamp binding. An ID missing from the layout gives an empty hit area, and
// paramId then stands in as the button text.
juce::Button& Front::addFooterToggle(const juce::String& paramId, const juce::String& tooltipKey)
{
    const auto item = findById(layout.footerItems, paramId, Layout::Item{}, "footer item ", layout);
    noteUnknownParameter(paramId);

    auto toggle = std::make_unique<qo::gui::Toggle>(processor.getStateManager(), paramId,
                                                    item.text.isNotEmpty() ? item.text : paramId, tooltipKey);
    toggle->setLookAndFeel(&invisibleLookAndFeel);
    toggle->setBounds(enclosing(hitArea(item) - shell.getFooter().getPosition().toFloat()));
    shell.getFooter().addAndMakeVisible(*toggle);

    // Null for an unknown parameter, which then gets no lamp binding. The lambda keeps the
    // pointer, so the parameter state must outlive this object.
    if (auto* raw = processor.getStateManager().getApvts().getRawParameterValue(paramId))
    {
        addBinding(item.id, [raw] { return raw->load() > 0.5f; });
        timerCallback(); // so the lamp is right from the first paint
    }

    toggles.push_back(std::move(toggle));
    return *toggles.back();
}

// A control of an unknown parameter stays inert; the miss is noted with the layout's, where the
// editor's tests look.
void Front::noteUnknownParameter(const juce::String& paramId) const
{
    if (processor.getStateManager().getApvts().getParameter(paramId) == nullptr)
        layout.noteMissing("parameter " + paramId);
}

// The view gets the body's position in the shell along with the body's own area, counted from 0,
// 0. JUCE parents don't own their children, so the caller keeps the view alive.
void Front::placeWindow(WindowView& view)
{
    view.place(shell.getBody().getPosition().toFloat(),
               {0, 0, shell.getBody().getWidth(), shell.getBody().getHeight()});
    shell.getBody().addAndMakeVisible(view);
}

} // namespace qo::gui::porzellan
