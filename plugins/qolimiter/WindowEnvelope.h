#pragma once

namespace qo::plugins::qolimiter::dsp
{

// The sequential heart of the limiter: the maximum overshoot of the last `window` samples and
// the envelope that follows it with an instant attack and an exponential release. A view on the
// limiter's state, taken for one block; plain scalar code, shared by every instruction-set build
// of the kernels.
//
// The window maximum needs no data-dependent branch (van Herk, Gil and Werman): time is cut into
// segments of `window` samples; the last `window` samples are the previous segment from the
// current position on, whose maxima from each position to its end (`suffix`) were taken when it
// ended, and the current segment so far, whose maximum (`prefix`) grows with each sample.
struct WindowEnvelope
{
    float* segment; // the current segment's overshoots, [0, window)
    float* suffix;  // the previous segment's maxima from each position on, [0, window]
    int window;
    int position; // of the next overshoot in the current segment
    float prefix; // the current segment's maximum so far
    float envelope;
    float coeff;
    // The window holds nothing above the floor: segments are not kept, so quiet passages
    // need neither the segments nor any comparison.
    bool quiet;

    // Envelope after overshoot `o` over the floor, with the threshold `lift` dB above the floor.
    // The lift is taken off the window's maximum rather than off each overshoot as it enters, so
    // that a threshold moved now applies to every sample still in the look-ahead.
    float step(float o, float lift) noexcept
    {
        if (quiet)
        {
            if (o == 0.0f)
            {
                // The release towards 0: 0 + (env - 0) x coeff is exactly env x coeff.
                envelope *= coeff;
                return envelope;
            }
            // The window so far holds only zeros: a fresh segment after an empty one.
            quiet = false;
            for (int j = 0; j <= window; ++j)
                suffix[j] = 0.0f;
            position = 0;
            prefix = 0.0f;
        }
        segment[position] = o;
        prefix = prefix < o ? o : prefix;
        const float later = suffix[position + 1];
        const float w = later < prefix ? prefix : later;
        if (++position == window)
            endSegment();
        if (w == 0.0f)
            quiet = true;
        // Nothing to take off at a lift of 0, the threshold on the floor: w - 0 is exactly w.
        const float over = w - lift > 0.0f ? w - lift : 0.0f;
        // Attack, or a hold at the window maximum (w + 0 x coeff is w): no arithmetic on the chain.
        envelope = over >= envelope ? over : over + (envelope - over) * coeff;
        return envelope;
    }

    // The floor the overshoots are measured against rose by `by` dB (or fell, for a negative
    // `by`): the overshoots in the window are measured against the new floor. Those that were at
    // the old floor, or under it, stay at 0.
    void rebase(float by) noexcept
    {
        if (quiet)
            return;
        const auto lower = [by](float o) { return o - by > 0.0f ? o - by : 0.0f; };
        for (int j = 0; j < position; ++j)
            segment[j] = lower(segment[j]);
        for (int j = 0; j <= window; ++j)
            suffix[j] = lower(suffix[j]);
        prefix = lower(prefix);
    }

    // A whole group of zero overshoots while quiet: only the release chain remains.
    template <int count> void quietRun(float* out) noexcept
    {
        float e = envelope;
        for (int k = 0; k < count; ++k)
        {
            e *= coeff;
            out[k] = e;
        }
        envelope = e;
    }

private:
    void endSegment() noexcept
    {
        float s = 0.0f;
        suffix[window] = 0.0f;
        for (int j = window - 1; j >= 0; --j)
        {
            s = s < segment[j] ? segment[j] : s;
            suffix[j] = s;
        }
        position = 0;
        prefix = 0.0f;
    }
};

} // namespace qo::plugins::qolimiter::dsp
