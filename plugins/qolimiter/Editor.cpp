/*
 * Builds the limiter's editor by filling one front panel with meter windows, knobs and a footer
 * toggle. The controls are named by parameter ID, while the meter windows are given the
 * processor's public metering members directly. All of this happens once, in the constructor.
 */
#include "plugins/qolimiter/Editor.h"

#include "gui/porzellan/GainReductionView.h"
#include "gui/porzellan/LevelMetersView.h"
#include "plugins/qolimiter/PanelAssets.h"
#include "plugins/qolimiter/Processor.h"
#include "plugins/qolimiter/ParameterIds.h"

namespace qo::plugins::qolimiter
{

using qo::gui::porzellan::Front;
using qo::gui::porzellan::GainReductionView;
using qo::gui::porzellan::LevelMetersView;

Editor::Editor(Processor& limiter)
    : EditorShell(limiter, qo::gui::makeLimiterTheme(), Processor::editorWidth, Processor::editorHeight),
      front(*this, limiter, loadPanelAssets())
{
    // The view is handed the processor's own atomics, so the processor has to outlive this editor.
    auto& gr = front.addWindow<GainReductionView>("gr", limiter.gainReduction);
    gr.getProperties().set(
        "qoTooltip",
        "Pegelreduktion (Gain Reduction) in dB, Skala 0 bis -24 dB (Klick: Max-Anzeige zuruecksetzen)");

    auto& meters = front.addWindow<LevelMetersView>("meters", &limiter.inputLevels, &limiter.outputLevels);
    meters.setZoneTooltips("Eingangspegel (Klick: Clip-Anzeige zuruecksetzen)",
                           "Ausgangspegel (Klick: Clip-Anzeige zuruecksetzen)");

    // The gain knob's second argument is "gain", not its parameter ID; the other two knobs pass
    // their ID for both.
    front.addKnob(ids::inGain, "gain", "Gain: Eingangspegel 0 bis +24 dB", ids::inGain);
    front.addKnob(ids::ceiling, ids::ceiling, "Ceiling: maximaler Ausgangspegel -24 bis -0.1 dB",
                  ids::ceiling);
    front.addKnob(ids::release, ids::release, "Release: Erholzeit 10 bis 1000 ms", ids::release);
    front.addFooterToggle(ids::truePeak, "True Peak: adaptiver Inter-Sample-Sicherheitsabstand (dBTP)");
}

Editor::~Editor() = default;

} // namespace qo::plugins::qolimiter
