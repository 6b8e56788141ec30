#pragma once

#include "tools/render/Renderer.h"

#include <functional>
#include <optional>
#include <vector>

namespace qo::tools
{

// The input gain (-24 to +24 dB) that brings a render's integrated loudness (BS.1770-4, as the report
// measures it) to a target. The limiter is not linear, so the gain is searched for with measuring renders
// that write nothing: a first guess as if it were, then the secant through the nearest points
// on either side (bisection when that would not narrow the bracket).
struct LoudnessSearch
{
    enum class Outcome
    {
        reached,
        tooQuiet, // even 24 dB of gain stays under the target (or the input is silent)
        tooLoud,  // even -24 dB of gain stays over the target
        failed    // a render failed; `error` says why
    };

    static constexpr float minGainDb = -24.0f;
    static constexpr float maxGainDb = 24.0f;
    static constexpr double toleranceLu = 0.1;

    Outcome outcome = Outcome::failed;
    float gainDb = 0.0f;       // the gain to render with: the target's, or the nearest
    double loudnessLufs = 0.0; // what that gain gives
    int renders = 0;           // measuring renders made
    juce::String error;
};

// One file: `request` describes the render (its gain is ignored).
LoudnessSearch searchGainForLoudness(const RenderRequest& request, double targetLufs);

// An album: one gain for every track, from the loudness of all of them measured as one programme,
// so that the tracks keep their levels. A track that fails to render is left out of the measure;
// the search fails only when every track does.
LoudnessSearch searchAlbumGainForLoudness(const std::vector<RenderRequest>& tracks, double targetLufs);

} // namespace qo::tools
