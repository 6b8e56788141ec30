#include "tools/render/LoudnessSearch.h"

#include "tools/render/LoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace qo::tools
{

namespace
{
struct Point
{
    float gainDb;
    double lufs;
};

// Gains are steps of 0.01 dB (the parameter's own above 0 dB), so the search never asks for a gain
// twice.
float onStep(double gainDb)
{
    return static_cast<float>(std::clamp(std::round(gainDb * 100.0) / 100.0,
                                         double(LoudnessSearch::minGainDb),
                                         double(LoudnessSearch::maxGainDb)));
}

// The loudness the renders give at a gain, or nothing (with `error` set) when they cannot be made.
using Measure = std::function<std::optional<double>(float gainDb, int& renders, juce::String& error)>;

RenderOutcome measuringRender(const RenderRequest& request, float gainDb, int& renders)
{
    auto pass = request;
    pass.measureOnly = true;
    pass.parameters.gainDb = gainDb;
    ++renders;
    return render(pass);
}

LoudnessSearch searchGain(const Measure& measureLufs, double targetLufs)
{
    LoudnessSearch search;
    const auto measure = [&](float gainDb) -> std::optional<Point>
    {
        if (const auto lufs = measureLufs(gainDb, search.renders, search.error))
            return Point{gainDb, *lufs};
        return std::nullopt;
    };
    const auto finish = [&](LoudnessSearch::Outcome outcome, const Point& at)
    {
        search.outcome = outcome;
        search.gainDb = at.gainDb;
        search.loudnessLufs = at.lufs;
        return search;
    };
    const auto close = [&](const Point& p)
    { return std::abs(p.lufs - targetLufs) <= LoudnessSearch::toleranceLu; };

    const auto start = measure(0.0f);
    if (!start)
        return search;
    if (!std::isfinite(start->lufs))
        return finish(LoudnessSearch::Outcome::tooQuiet, *start);
    if (close(*start))
        return finish(LoudnessSearch::Outcome::reached, *start);

    // The nearest points found under and over the target, and the one before each. Loudness rises
    // with gain: dB for dB below 0 dB, where only the level changes, and less above, where the
    // limiter takes part.
    std::optional<Point> below, above, belowBefore, aboveBefore;
    (start->lufs < targetLufs ? below : above) = *start;
    float next = onStep(targetLufs - start->lufs);
    for (int pass = 0; pass < 16; ++pass)
    {
        const auto point = measure(next);
        if (!point)
            return search;
        if (close(*point))
            return finish(LoudnessSearch::Outcome::reached, *point);
        if (point->lufs < targetLufs)
        {
            belowBefore = below;
            below = *point;
            if (below->gainDb >= LoudnessSearch::maxGainDb)
                return finish(LoudnessSearch::Outcome::tooQuiet, *below);
        }
        else
        {
            aboveBefore = above;
            above = *point;
            if (above->gainDb <= LoudnessSearch::minGainDb)
                return finish(LoudnessSearch::Outcome::tooLoud, *above);
        }

        if (below && above)
        {
            // Bracketed: the secant, or the middle when the secant lands at an end.
            const double share = (targetLufs - below->lufs) / (above->lufs - below->lufs);
            next = onStep(below->gainDb + share * (above->gainDb - below->gainDb));
            if (next <= below->gainDb || next >= above->gainDb)
                next = onStep(0.5 * (below->gainDb + above->gainDb));
            if (next <= below->gainDb || next >= above->gainDb) // the bracket is one step wide
                return finish(LoudnessSearch::Outcome::reached,
                              std::abs(below->lufs - targetLufs) < std::abs(above->lufs - targetLufs)
                                  ? *below
                                  : *above);
            continue;
        }
        // One side only: on along the slope of the last two points of that side.
        const auto& last = below ? *below : *above;
        const auto& before = below ? belowBefore : aboveBefore;
        double slope = 1.0;
        if (before && last.gainDb != before->gainDb)
            slope = (last.lufs - before->lufs) / (last.gainDb - before->gainDb);
        next = onStep(last.gainDb + (targetLufs - last.lufs) / std::clamp(slope, 0.05, 1.0));
        if (next == last.gainDb)
            return finish(LoudnessSearch::Outcome::reached, last);
    }
    // Not closer than the tolerance after many passes: the nearest point found.
    const Point nearest =
        above && (!below || std::abs(above->lufs - targetLufs) < std::abs(below->lufs - targetLufs)) ? *above
                                                                                                     : *below;
    return finish(LoudnessSearch::Outcome::reached, nearest);
}
} // namespace

LoudnessSearch searchGainForLoudness(const RenderRequest& request, double targetLufs)
{
    return searchGain(
        [&](float gainDb, int& renders, juce::String& error) -> std::optional<double>
        {
            const auto outcome = measuringRender(request, gainDb, renders);
            if (outcome.result.failed())
            {
                error = outcome.result.getErrorMessage();
                return std::nullopt;
            }
            return outcome.report.out.loudnessLufs;
        },
        targetLufs);
}

LoudnessSearch searchAlbumGainForLoudness(const std::vector<RenderRequest>& tracks, double targetLufs)
{
    return searchGain(
        [&](float gainDb, int& renders, juce::String& error) -> std::optional<double>
        {
            std::vector<std::shared_ptr<const LoudnessMeter>> meters;
            for (const auto& track : tracks)
                if (auto outcome = measuringRender(track, gainDb, renders); outcome.result.wasOk())
                    meters.push_back(outcome.outputMeter);
                else
                    error = outcome.result.getErrorMessage();
            if (meters.empty())
                return std::nullopt;
            std::vector<const LoudnessMeter*> album;
            for (const auto& meter : meters)
                album.push_back(meter.get());
            return LoudnessMeter::integratedLufs(album);
        },
        targetLufs);
}

} // namespace qo::tools
