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
                // The release towards 0: env x coeff + (1 - coeff) x 0 is exactly env x coeff.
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
        return follow(over, (1.0f - coeff) * over);
    }

    // The envelope after `over`, with `share` its (1 - coeff) part: an instant attack, else the
    // release from the envelope towards it. Only a multiply, an add and a comparison lie on the
    // chain from sample to sample; 1 - coeff is exact for coefficients of at least 0.5.
    float follow(float over, float share) noexcept
    {
        const float released = coeff * envelope + share;
        envelope = over >= released ? over : released;
        return envelope;
    }

    // The steps of a group of `V::width` overshoots `o` at once (a SIMD trait of core/simd/Simd.h),
    // where the steps would not change course within it: the window is not quiet, the group ends
    // within the current segment, and the window's maximum stays above 0 until the group's last
    // sample. Writes the envelopes to `out` and returns true; otherwise returns false, having
    // changed nothing.
    template <typename V> bool group(typename V::T o, typename V::T lift, float* out) noexcept
    {
        constexpr int width = V::width;
        if (quiet || position + width > window)
            return false;
        const typename V::T zero = V::set(0.0f);
        const typename V::T running = V::max(V::prefixMax(o), V::set(prefix));
        const typename V::T w = V::max(running, V::load(suffix + position + 1));
        const int empty = V::lanes(V::greater(w, zero)) ^ ((1 << width) - 1);
        if ((empty & ((1 << (width - 1)) - 1)) != 0)
            return false;
        V::store(segment + position, o);
        prefix = V::lastLane(running);
        position += width;
        if (position == window)
            endSegment();
        quiet = empty != 0;
        alignas(32) float over[width], share[width];
        const typename V::T overs = V::max(V::sub(w, lift), zero);
        V::store(over, overs);
        V::store(share, V::mul(V::set(1.0f - coeff), overs));
        for (int k = 0; k < width; ++k)
            out[k] = follow(over[k], share[k]);
        return true;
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
