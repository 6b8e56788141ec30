#pragma once

#include <type_traits>
#include <utility>

namespace qo::plugins::qolimiter::dsp
{

// The release's factors for a group of `V::width` lanes: c^(k + 1) in lane k, in double precision
// (two halves), c^span for each level of the parallel prefix, and the (1 - c) share of a step's
// overshoot; the same products every time.
template <typename V> struct ReleaseFactors
{
    typename V::D low, high;
    typename V::T spans[V::widthLog2];
    typename V::T share;
};

// The sequential heart of the limiter: the maximum overshoot of the last `window` samples and
// the envelope that follows it with an instant attack and an exponential release. A view on the
// limiter's state, taken for one block; shared by every instruction-set build of the kernels,
// whose SIMD trait V (core/simd/Simd.h) the group functions take.
//
// The window maximum needs no data-dependent branch (van Herk, Gil and Werman): time is cut into
// segments of `window` samples; the last `window` samples are the previous segment from the
// current position on, whose maxima from each position to its end (`suffix`) were taken when it
// ended, and the current segment so far, whose maximum (`prefix`) grows with each sample.
//
// The envelope's step from e after a sample whose overshoot over the threshold is `over`,
// e -> max(over, c e + (1 - c) over), is a function of the form max(A, C e + B); such functions
// compose into the same form. So a group of samples needs no chain from sample to sample: a
// parallel prefix over its lanes composes their steps, and each lane applies its composition to
// the envelope before the group. Groups are counted on the signal's own time, from the last reset,
// so that every sample is reckoned the same way wherever the host's blocks begin: where a block
// ends inside a group, the group's samples so far are kept and the group is taken again, with
// more lanes, in the next block.
struct WindowEnvelope
{
    static constexpr int widest = 8; // lanes of the widest SIMD trait

    float* segment; // the current segment's overshoots, [0, window)
    float* suffix;  // the previous segment's maxima from each position on, [0, window]
    int window;
    int position; // of the next overshoot in the current segment
    float prefix; // the current segment's maximum so far
    // Before the current group. Double precision: from group to group it is multiplied by c^width,
    // whose rounding in single precision would build up over a long release.
    double envelope;
    float coeff;
    // The window holds nothing above the floor: segments are not kept, so quiet passages
    // need neither the segments nor any comparison.
    bool quiet;
    // The current group: how many of its samples came so far, and their steps' terms.
    int lane = 0;
    float pendingOver[widest] = {}, pendingShare[widest] = {};

    // The window's maximum after overshoot `o` over the floor.
    float maximum(float o) noexcept
    {
        if (quiet)
        {
            if (o == 0.0f)
                return 0.0f;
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
        return w;
    }

    // The maxima after a group of `V::width` overshoots `o` at once, where `maximum` would not
    // change course within it: the window is not quiet, the group ends within the current segment,
    // and the window's maximum stays above 0 until the group's last sample. Returns false, having
    // changed nothing, otherwise.
    template <typename V> bool maxima(typename V::T o, typename V::T& w) noexcept
    {
        constexpr int width = V::width;
        if (quiet || position + width > window)
            return false;
        const typename V::T running = V::max(V::prefixMax(o), V::set(prefix));
        w = V::max(running, V::load(suffix + position + 1));
        const int empty = V::lanes(V::greater(w, V::set(0.0f))) ^ ((1 << width) - 1);
        if ((empty & ((1 << (width - 1)) - 1)) != 0)
            return false;
        V::store(segment + position, o);
        prefix = V::lastLane(running);
        position += width;
        if (position == window)
            endSegment<V>();
        quiet = empty != 0;
        return true;
    }

    template <typename V> ReleaseFactors<V> releaseFactors() const noexcept
    {
        alignas(32) double p[widest];
        p[0] = coeff;
        for (int k = 1; k < V::width; ++k)
            p[k] = p[k - 1] * coeff;
        ReleaseFactors<V> f;
        f.low = V::loadD(p);
        f.high = V::loadD(p + V::doubleWidth);
        for (int level = 0; level < V::widthLog2; ++level)
            f.spans[level] = V::set(static_cast<float>(p[(1 << level) - 1]));
        // Exact for coefficients of at least 0.5.
        f.share = V::set(1.0f - coeff);
        return f;
    }

    // The envelopes of a whole group of the signal's own time (`lane` is 0), whose samples' steps
    // have the terms `over` (the overshoot over the threshold) and `share` ((1 - c) x over).
    template <typename V>
    typename V::T follow(typename V::T over, typename V::T share, const ReleaseFactors<V>& f) noexcept
    {
        return compose<V>(over, share, f, true);
    }

    // The same for a group in which nothing passes the threshold: the release alone.
    template <typename V> typename V::T release(const ReleaseFactors<V>& f) noexcept
    {
        // As follow's with every term 0: max(0, c^(k + 1) e + 0) is exactly c^(k + 1) e.
        const typename V::D e = V::setD(envelope), low = V::mulD(f.low, e), high = V::mulD(f.high, e);
        envelope = V::lastLaneD(high);
        return V::floatsOf(low, high);
    }

    // The envelopes of `count` samples that continue the current group without reaching past it,
    // with the terms in their first `count` lanes; written to out[0, count).
    template <typename V>
    void followPart(typename V::T over, typename V::T share, const ReleaseFactors<V>& f, int count,
                    float* out) noexcept
    {
        alignas(32) float o[widest], s[widest], e[widest];
        V::store(o, over);
        V::store(s, share);
        for (int k = 0; k < count; ++k)
        {
            pendingOver[lane + k] = o[k];
            pendingShare[lane + k] = s[k];
        }
        // Lanes past the samples so far hold older terms: each lane depends only on those before it.
        lane += count;
        const bool ends = lane == V::width;
        V::store(e, compose<V>(V::load(pendingOver), V::load(pendingShare), f, ends));
        for (int k = 0; k < count; ++k)
            out[k] = e[lane - count + k];
        if (ends)
            lane = 0;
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

private:
    // Each lane's steps composed with those of the lanes before it, (A, B) with C = c^(k + 1),
    // doubling the span at each level; then applied to the envelope before the group, which the
    // last lane's envelope replaces where the group `ends`. A lane shifted in is (0, 0), which leaves
    // a lane unchanged: A >= B throughout.
    template <typename V>
    typename V::T compose(typename V::T a, typename V::T b, const ReleaseFactors<V>& f, bool ends) noexcept
    {
        [&]<int... level>(std::integer_sequence<int, level...>)
        {
            (
                [&]
                {
                    a = V::max(a, V::add(V::mul(f.spans[level], V::template shiftUp<1 << level>(a)), b));
                    b = V::add(V::mul(f.spans[level], V::template shiftUp<1 << level>(b)), b);
                }(),
                ...);
        }
        (std::make_integer_sequence<int, V::widthLog2>{});
        typename V::D aLow, aHigh, bLow, bHigh;
        V::toDoubles(a, aLow, aHigh);
        V::toDoubles(b, bLow, bHigh);
        const typename V::D e = V::setD(envelope);
        const typename V::D low = V::maxD(aLow, V::addD(V::mulD(f.low, e), bLow));
        const typename V::D high = V::maxD(aHigh, V::addD(V::mulD(f.high, e), bHigh));
        if (ends)
            envelope = V::lastLaneD(high);
        return V::floatsOf(low, high);
    }

    // The segment's maxima from each position to its end, a vector at a time from the end where
    // the trait `V` is given; the front that no vector fills, one at a time.
    template <typename V = void> void endSegment() noexcept
    {
        float s = 0.0f;
        suffix[window] = 0.0f;
        int j = window;
        if constexpr (!std::is_void_v<V>)
            for (; j >= V::width; j -= V::width)
            {
                const typename V::T later = V::max(V::suffixMax(V::load(segment + j - V::width)), V::set(s));
                V::store(suffix + j - V::width, later);
                s = V::firstLane(later);
            }
        while (--j >= 0)
        {
            s = s < segment[j] ? segment[j] : s;
            suffix[j] = s;
        }
        position = 0;
        prefix = 0.0f;
    }
};

} // namespace qo::plugins::qolimiter::dsp
