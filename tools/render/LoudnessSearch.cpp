#include "tools/render/LoudnessSearch.h"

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

// Gains are the parameter's own steps of 0.01 dB, so the search never asks for a gain twice.
float onStep(double gainDb)
{
    return static_cast<float>(
        std::clamp(std::round(gainDb * 100.0) / 100.0, 0.0, double(LoudnessSearch::maxGainDb)));
}
} // namespace

LoudnessSearch searchGainForLoudness(const RenderRequest& request, double targetLufs)
{
    LoudnessSearch search;
    const auto measure = [&](float gainDb) -> std::optional<Point>
    {
        auto pass = request;
        pass.measureOnly = true;
        pass.parameters.gainDb = gainDb;
        ++search.renders;
        auto outcome = render(pass);
        if (outcome.result.failed())
        {
            search.error = outcome.result.getErrorMessage();
            return std::nullopt;
        }
        return Point{gainDb, outcome.report.out.loudnessLufs};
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
    if (start->lufs > targetLufs)
        return finish(LoudnessSearch::Outcome::tooLoud, *start);

    // Under the target at 0 dB: `below` moves up, `above` appears once a pass overshoots.
    Point below = *start;
    std::optional<Point> above;
    float next = onStep(targetLufs - start->lufs); // as if loudness followed gain dB for dB
    for (int pass = 0; pass < 12; ++pass)
    {
        const auto point = measure(next);
        if (!point)
            return search;
        if (close(*point))
            return finish(LoudnessSearch::Outcome::reached, *point);
        if (point->lufs < targetLufs)
        {
            const Point previous = below;
            below = *point;
            if (below.gainDb >= LoudnessSearch::maxGainDb)
                return finish(LoudnessSearch::Outcome::tooQuiet, below);
            if (!above)
            {
                // Still under: the limiter gives less than dB for dB; go on along the last slope.
                const double slope =
                    (below.lufs - previous.lufs) / std::max(0.01f, below.gainDb - previous.gainDb);
                next = onStep(below.gainDb + (targetLufs - below.lufs) / std::clamp(slope, 0.05, 1.0));
                continue;
            }
        }
        else
            above = *point;

        // Bracketed: the secant, or the middle when the secant lands at an end.
        const double share = (targetLufs - below.lufs) / (above->lufs - below.lufs);
        next = onStep(below.gainDb + share * (above->gainDb - below.gainDb));
        if (next <= below.gainDb || next >= above->gainDb)
            next = onStep(0.5 * (below.gainDb + above->gainDb));
        if (next <= below.gainDb || next >= above->gainDb) // the bracket is one step wide
            return finish(LoudnessSearch::Outcome::reached,
                          std::abs(below.lufs - targetLufs) < std::abs(above->lufs - targetLufs) ? below
                                                                                                 : *above);
    }
    // Not closer than the tolerance after many passes: the nearest point found.
    const Point nearest =
        above && std::abs(above->lufs - targetLufs) < std::abs(below.lufs - targetLufs) ? *above : below;
    return finish(LoudnessSearch::Outcome::reached, nearest);
}

} // namespace qo::tools
