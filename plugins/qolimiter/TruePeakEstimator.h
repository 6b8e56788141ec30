#pragma once

namespace qo::plugins::qolimiter
{

// Adaptive inter-sample margin: a Catmull-Rom estimate between samples of the linked
// magnitude, jumping up at once and releasing block by block.
class TruePeakEstimator
{
public:
    void prepare(double sampleRate);
    void clear();

    // Margin in dB (0 to 3) after the block of linked magnitudes, whose largest is `peak`; the
    // history persists.
    float estimate(const float* levels, int n, float peak, float releaseMs) noexcept;
    float getMarginDb() const { return marginDb; }

private:
    double sampleRate = 44100.0;
    float history[3] = {0.0f, 0.0f, 0.0f}; // p1, p2, p3 of the previous sample
    float marginDb = 0.0f;
    // The release factor for blocks of `factorLength` samples at `factorReleaseMs`.
    int factorLength = -1;
    float factorReleaseMs = 0.0f;
    double releaseFactor = 0.0;
};

} // namespace qo::plugins::qolimiter
