// What users feel of the front panel: opening the editor, its first paint per scale, a lamp
// switching, an unchanged knob repainting and the window views ticking on silence.
#include "gui/porzellan/GainReductionView.h"
#include "gui/porzellan/KnobPainter.h"
#include "gui/porzellan/LevelMetersView.h"
#include "gui/porzellan/Plate.h"
#include "plugins/qolimiter/Editor.h"
#include "plugins/qolimiter/PanelAssets.h"
#include "plugins/qolimiter/Processor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
using qo::gui::porzellan::Front;
using qo::gui::porzellan::Plate;

juce::Image paintPlate(Plate& plate, int width, int height, float pixelScale)
{
    juce::Image target(juce::Image::RGB, juce::roundToInt(width * pixelScale),
                       juce::roundToInt(height * pixelScale), false, juce::SoftwareImageType());
    juce::Graphics g(target);
    g.addTransform(juce::AffineTransform::scale(pixelScale));
    plate.paint(g, {0, 0, width, height});
    return target;
}

// Editor construction with the plates already decoded (as on every opening after the first).
void EditorOpen(benchmark::State& state)
{
    qo::plugins::qolimiter::Processor processor;
    {
        qo::plugins::qolimiter::Editor warm(processor);
    }
    for (auto _ : state)
    {
        qo::plugins::qolimiter::Editor editor(processor);
        benchmark::DoNotOptimize(&editor);
    }
}
BENCHMARK(EditorOpen)->Unit(benchmark::kMillisecond);

// Arguments of the panel benchmarks: the editor's scale and the display's pixel scale, in percent.
// 200/200 is a HiDPI screen at 200 % with the editor at 2x: 2240 x 1920 physical pixels, painted
// from the large plate pair.
void panelScales(benchmark::internal::Benchmark* b)
{
    for (const auto& [scale, pixelScale] : std::initializer_list<std::pair<int, int>>{
             {100, 100}, {150, 100}, {200, 100}, {200, 200}})
        b->Args({scale, pixelScale});
}

float percent(const benchmark::State& state, int index)
{
    return (float)state.range(index) / 100.0f;
}

// Construction plus the first full paint at a scale: what stands between a click and the panel.
void EditorOnScreen(benchmark::State& state)
{
    const float scale = percent(state, 0), pixelScale = percent(state, 1);
    qo::plugins::qolimiter::Processor processor;
    // Decoded pictures are cached for the process; their first decoding is measured on its own.
    const auto decoded = qo::plugins::qolimiter::loadPanelAssets().largePlates();
    for (auto _ : state)
    {
        qo::plugins::qolimiter::Editor editor(processor);
        editor.setSize(juce::roundToInt(560 * scale), juce::roundToInt(480 * scale));
        auto image = editor.createComponentSnapshot(editor.getLocalBounds(), true, pixelScale);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(EditorOnScreen)->Apply(panelScales)->Unit(benchmark::kMillisecond);

// The plate's first paint at a new size: the Lanczos build of the cached image.
void PlateFirstPaint(benchmark::State& state)
{
    const auto data = qo::plugins::qolimiter::loadPanelAssets();
    const auto decoded = data.largePlates();
    for (auto _ : state)
    {
        Plate plate(data.plate0, data.plate1, data.layout.design, data.largePlates);
        auto image = paintPlate(plate, juce::roundToInt(560 * percent(state, 0)),
                                juce::roundToInt(480 * percent(state, 0)), percent(state, 1));
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(PlateFirstPaint)->Apply(panelScales)->Unit(benchmark::kMillisecond);

// The large pair decoded from the embedded JPEGs: paid once per process, on the first HiDPI paint.
void HiDpiPlatesDecode(benchmark::State& state)
{
    const auto data = qo::plugins::qolimiter::loadPanelAssets();
    for (auto _ : state)
    {
        juce::ImageCache::releaseUnusedImages();
        auto pictures = data.largePlates();
        benchmark::DoNotOptimize(pictures);
    }
}
BENCHMARK(HiDpiPlatesDecode)->Unit(benchmark::kMillisecond);

// One lamp on or off with one cached size: region copy, block resample, native conversion and paint.
void LampSwitch(benchmark::State& state)
{
    const auto data = qo::plugins::qolimiter::loadPanelAssets();
    Plate plate(data.plate0, data.plate1, data.layout.design, data.largePlates);
    plate.setStateBox("a", data.layout.a.stateBox);
    const int width = juce::roundToInt(560 * percent(state, 0)), height = juce::roundToInt(480 * percent(state, 0));
    paintPlate(plate, width, height, percent(state, 1));
    bool on = false;
    for (auto _ : state)
    {
        on = !on;
        plate.findStateBox("a")->on = on;
        auto image = paintPlate(plate, width, height, percent(state, 1));
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(LampSwitch)->Args({100, 100})->Args({200, 200})->Unit(benchmark::kMicrosecond);

// A knob repainted at the same angle: two cached mask draws and two path fills.
void KnobRepaintUnchanged(benchmark::State& state)
{
    const auto data = qo::plugins::qolimiter::loadPanelAssets();
    qo::gui::porzellan::KnobPainter painter(data.layout, data.layout.knobs[0], {46.0f, 46.0f});
    juce::Image target(juce::Image::ARGB, 92, 92, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        juce::Graphics g(target);
        painter.paint(g, 0.4f);
    }
    state.counters["renders"] = painter.getRenderCount();
}
BENCHMARK(KnobRepaintUnchanged)->Unit(benchmark::kMicrosecond);

// One 33 ms tick of each window view with no signal.
void WindowTicksOnSilence(benchmark::State& state)
{
    const auto data = qo::plugins::qolimiter::loadPanelAssets();
    std::atomic<float> gr[2]{0.0f, 0.0f};
    qo::core::LevelFeed in, out;
    const auto* grWindow = data.layout.findWindow("gr");
    const auto* metersWindow = data.layout.findWindow("meters");
    qo::gui::porzellan::GainReductionView grView(data.layout, *grWindow, gr);
    qo::gui::porzellan::LevelMetersView meters(data.layout, *metersWindow, &in, &out);
    grView.stopTimer();
    meters.stopTimer();
    for (auto _ : state)
    {
        grView.timerCallback();
        meters.timerCallback();
    }
    state.counters["repaints"] = grView.getRepaintRequests() + meters.getRepaintRequests();
}
BENCHMARK(WindowTicksOnSilence)->Unit(benchmark::kNanosecond);
} // namespace

int main(int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
