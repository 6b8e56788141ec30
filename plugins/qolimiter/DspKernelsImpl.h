#pragma once

// The limiter's block kernels over a SIMD trait V of core/simd/Simd.h (four or eight floats).
// Included by one translation unit per instruction set, each time inside an anonymous namespace,
// so code built for a wider instruction set never leaks into the baseline build. What they compute
// is defined, sample by sample, by ReferenceLimiter.h.

template <typename V> struct Kernels
{
    using T = typename V::T;
    static constexpr int width = V::width;

    // e^x for x in [-87, 88]. Adding 1.5 x 2^23 rounds x / ln 2 to the nearest whole n and leaves n
    // in the low mantissa bits, from which powerOfTwo builds 2^n. The reduction x - n ln 2 in two
    // parts and the degree-5 polynomial are those of the Cephes library's expf (S. L. Moshier).
    // Swept over [-87, 88] against double precision: within 0.98 ulp (relative 8.1e-8) at SSE2;
    // the fused multiply-adds of AVX2 move results by at most an ulp.
    static T exp(T x) noexcept
    {
        const T shift = V::set(12582912.0f);
        const T rounded = V::mulAdd(x, V::set(1.44269504088896341f), shift);
        const T n = V::sub(rounded, shift);
        x = V::mulAdd(n, V::set(-0.693359375f), x);
        x = V::mulAdd(n, V::set(2.12194440e-4f), x);
        const T z = V::mul(x, x);
        T y = V::set(1.9875691500e-4f);
        y = V::mulAdd(y, x, V::set(1.3981999507e-3f));
        y = V::mulAdd(y, x, V::set(8.3334519073e-3f));
        y = V::mulAdd(y, x, V::set(4.1665795894e-2f));
        y = V::mulAdd(y, x, V::set(1.6666665459e-1f));
        y = V::mulAdd(y, x, V::set(5.0000001201e-1f));
        y = V::add(V::mulAdd(y, z, x), V::set(1.0f));
        return V::mul(y, V::powerOfTwo(rounded));
    }

    // tanh as an odd rational function, degree 13 over degree 6 in x (the fast float tanh of the
    // Eigen library), saturating beyond |x| = 7.905, where tanh rounds to 1 in float. Swept
    // over |x| < 10 against double precision: within 6.7 ulp (relative 4.0e-7) at SSE2, far
    // below what the clipper's output can show.
    static T tanh(T x) noexcept
    {
        x = V::max(V::set(-7.90531110763549805f), V::min(x, V::set(7.90531110763549805f)));
        const T x2 = V::mul(x, x);
        T p = V::set(-2.76076847742355e-16f);
        p = V::mulAdd(p, x2, V::set(2.00018790482477e-13f));
        p = V::mulAdd(p, x2, V::set(-8.60467152213735e-11f));
        p = V::mulAdd(p, x2, V::set(5.12229709037114e-08f));
        p = V::mulAdd(p, x2, V::set(1.48572235717979e-05f));
        p = V::mulAdd(p, x2, V::set(6.37261928875436e-04f));
        p = V::mulAdd(p, x2, V::set(4.89352455891786e-03f));
        p = V::mul(p, x);
        T q = V::set(1.19825839466702e-06f);
        q = V::mulAdd(q, x2, V::set(1.18534705686654e-04f));
        q = V::mulAdd(q, x2, V::set(2.26843463243900e-03f));
        q = V::mulAdd(q, x2, V::set(4.89352518554385e-03f));
        return V::div(p, q);
    }

    // The clipper for one channel: `scale` is the gain over the ceiling, `blendCeiling` the tanh
    // share times the ceiling (the share and the hard clip's share are equal, 0.5).
    static T softClip(T scale, T in, T blendCeiling) noexcept
    {
        const T y = V::mul(in, scale);
        const T k = V::max(V::set(-1.0f), V::min(y, V::set(1.0f)));
        return V::mul(V::add(tanh(y), k), blendCeiling);
    }

    // 0 dB gives exactly 1 (e^0 is exact), and -100 dB or less exactly 0.
    static T dbToGain(T db) noexcept
    {
        const T floorDb = V::set(-100.0f);
        const T g = exp(V::mul(V::max(db, floorDb), V::set(0.05f * 2.30258509299404568f)));
        return V::bitAnd(V::greater(db, floorDb), g);
    }

    // The interpolated peaks of a group of outputs. Phases 3 and 2 are phases 0 and 1 reversed,
    // so each pair is the half sum and half difference of a sum S over the taps' symmetric parts
    // and a sum D over their antisymmetric parts, taken over the sums u and differences v of the
    // samples k and 11 - k back: the pair's larger magnitude is (|S| + |D|) / 2, with half the
    // multiply-adds. Unrolled, so the sums stay in registers.
    static T interpolatedPeak(const float* x) noexcept
    {
        const T sign = V::set(-0.0f), zero = V::set(0.0f);
        T sums[4] = {zero, zero, zero, zero}; // S and D of phases 0 and 3, then of 1 and 2
        [&]<int... k>(std::integer_sequence<int, k...>)
        {
            (
                [&]
                {
                    const T newer = V::load(x - k), older = V::load(x - (interpolatorTaps - 1 - k));
                    const T u = V::add(newer, older), v = V::sub(newer, older);
                    sums[0] = V::add(V::mul(V::set(interpolatorPairs[0][k]), u), sums[0]);
                    sums[1] = V::add(V::mul(V::set(interpolatorPairs[1][k]), v), sums[1]);
                    sums[2] = V::add(V::mul(V::set(interpolatorPairs[2][k]), u), sums[2]);
                    sums[3] = V::add(V::mul(V::set(interpolatorPairs[3][k]), v), sums[3]);
                }(),
                ...);
        }
        (std::make_integer_sequence<int, interpolatorTaps / 2>{});
        const auto magnitude = [sign](T a) { return V::bitAndNot(sign, a); };
        const T outer = V::add(magnitude(sums[0]), magnitude(sums[1]));
        const T inner = V::add(magnitude(sums[2]), magnitude(sums[3]));
        return V::mul(V::set(0.5f), V::max(outer, inner));
    }

    // 20 log10(x) for positive normal x. With x = m 2^k and m in [sqrt(1/2), sqrt(2)], ln m =
    // 2 atanh(s) with s = (m - 1) / (m + 1), |s| < 0.172: the series' terms past s^11 / 11 are under
    // 2e-10 of its sum. 20 log10(2) in two parts, the first exact in k times it. Swept from -120 to
    // +60 dB against double precision: within 4.6e-6 dB (at -120 dB; 4 units in the last place near
    // 0 dB), which moves the gain by less than 1e-6 of itself.
    static T decibels(T x) noexcept
    {
        T m = V::mantissaOf(x), k = V::exponentOf(x);
        const T above = V::greater(m, V::set(1.41421356f));
        m = V::sub(m, V::bitAnd(above, V::mul(m, V::set(0.5f)))); // halving is exact
        k = V::add(k, V::bitAnd(above, V::set(1.0f)));
        const T one = V::set(1.0f);
        const T s = V::div(V::sub(m, one), V::add(m, one)), z = V::mul(s, s);
        T p = V::set(1.0f / 11.0f);
        for (int j = 4; j >= 0; --j)
            p = V::mulAdd(p, z, V::set(1.0f / float(2 * j + 1)));
        const T fraction = V::mulAdd(k, V::set(9.21007797e-5f), V::mul(V::set(17.3717792761f), V::mul(s, p)));
        return V::mulAdd(k, V::set(6.0205078125f), fraction);
    }

    // `a` with the lanes from `left` on cleared, where fewer than a vector's lanes are left.
    static T firstLanes(T a, int left) noexcept
    {
        alignas(32) static constexpr float laneIndex[8] = {0, 1, 2, 3, 4, 5, 6, 7};
        return left < width ? V::bitAnd(V::greater(V::set(float(left)), V::load(laneIndex)), a) : a;
    }

    // The largest of magnitude(x + i) over the positions i in [from, to) of both channels.
    template <bool stereo, typename M>
    static float largestOver(const float* x0, const float* x1, int from, int to, M&& magnitude) noexcept
    {
        T largest = V::set(0.0f);
        for (int i = from; i < to; i += width)
        {
            T a = magnitude(x0 + i);
            if constexpr (stereo)
                a = V::max(a, magnitude(x1 + i));
            largest = V::max(largest, firstLanes(a, to - i));
        }
        return V::horizontalMax(largest);
    }

    static T magnitudeAt(const float* x) noexcept { return V::bitAndNot(V::set(-0.0f), V::load(x)); }

    // |x[j - 1] - 2 x[j] + x[j + 1]|
    static T curvatureAt(const float* x) noexcept
    {
        const T d = V::sub(V::add(V::load(x - 1), V::load(x + 1)), V::add(V::load(x), V::load(x)));
        return V::bitAndNot(V::set(-0.0f), d);
    }

    template <bool stereo>
    static int gridSamplesOf(const float* x0, const float* x1, int n, int phase, float* samples) noexcept
    {
        return forEachGridStep(n, phase,
                               [&](int step, int start, int end, bool)
                               {
                                   samples[step] = largestOver<stereo>(x0, x1, start - interpolatorDelay,
                                                                       end - interpolatorDelay, magnitudeAt);
                               });
    }

    static int gridSamples(const float* x0, const float* x1, int n, int phase, float* samples) noexcept
    {
        return x1 != nullptr ? gridSamplesOf<true>(x0, x1, n, phase, samples)
                             : gridSamplesOf<false>(x0, x1, n, phase, samples);
    }

    // Per grid step, the largest interpolated peak of both channels, whose phases sit between
    // x[i - 6] and x[i - 5], where it could pass the step's floor; else 0. No fused multiply-adds:
    // the margin moves the threshold, so every width, and the reference on every system, rounds
    // alike. Reads x[-11, n + width - 1); lanes past a step are masked out.
    template <bool stereo>
    static void gridPeaksOf(const float* x0, const float* x1, int n, int phase, const float* samples,
                            const float* floors, float* peaks) noexcept
    {
        // The largest second difference of the last step whose own were taken: centres
        // [ownFrom, ownTo). A step's outputs reach back to the centres [start - 10, end - 1).
        float own = 0.0f;
        int ownFrom = 0, ownTo = -1;
        forEachGridStep(n, phase,
                        [&](int step, int start, int end, bool)
                        {
                            peaks[step] = 0.0f;
                            // Most steps cannot reach their floor, which their bound shows without the
                            // filter: first the neighbours' share, then the curvature's.
                            // The first output's earlier neighbour, x[start - 6], lies before the step's
                            // samples.
                            constexpr int earliest = interpolatorDelay + 1;
                            float neighbours = std::max(samples[step], std::abs(x0[start - earliest]));
                            if constexpr (stereo)
                                neighbours = std::max(neighbours, std::abs(x1[start - earliest]));
                            float bound = interpolatorPeakBound.neighbours * neighbours;
                            if (bound <= floors[step])
                            {
                                constexpr int back = interpolatorTaps - 2;
                                // The centres before the step's own come from the step before, where
                                // its own reach back far enough.
                                const float earlier =
                                    ownTo == start - 1 && ownFrom <= start - back
                                        ? own
                                        : largestOver<stereo>(x0, x1, start - back, start - 1, curvatureAt);
                                own = largestOver<stereo>(x0, x1, start - 1, end - 1, curvatureAt);
                                ownFrom = start - 1;
                                ownTo = end - 1;
                                bound += interpolatorPeakBound.curvature * std::max(earlier, own);
                            }
                            if (bound <= floors[step])
                                return;
                            peaks[step] = largestOver<stereo>(x0, x1, start, end, interpolatedPeak);
                        });
    }

    static void gridPeaks(const float* x0, const float* x1, int n, int phase, const float* samples,
                          const float* floors, float* peaks) noexcept
    {
        if (x1 != nullptr)
            gridPeaksOf<true>(x0, x1, n, phase, samples, floors, peaks);
        else
            gridPeaksOf<false>(x0, x1, n, phase, samples, floors, peaks);
    }

    // Non-finite samples to 0.
    static void zeroNonFinite(float* x, int n) noexcept
    {
        const T sign = V::set(-0.0f), infinity = V::set(std::numeric_limits<float>::infinity());
        int i = 0;
        for (; i + width <= n; i += width)
        {
            const T v = V::load(x + i);
            V::store(x + i, V::bitAnd(V::greater(infinity, V::bitAndNot(sign, v)), v));
        }
        for (; i < n; ++i)
            x[i] = std::abs(x[i]) < std::numeric_limits<float>::infinity() ? x[i] : 0.0f;
    }

    // Both channels times `gain` in place, then levels[i] = max(|left[i]|, |right[i]|); returns
    // the largest level (at least 0). A null `right` is a mono buffer: the left level alone.
    static float gainAndLinkedLevels(float* left, float* right, float* levels, int n, float gain) noexcept
    {
        // Unity gain (the default) leaves the samples as they are: nothing to write back.
        if (gain == 1.0f)
            return right == nullptr ? link<false, false>(left, right, levels, n, gain)
                                    : link<false, true>(left, right, levels, n, gain);
        return right == nullptr ? link<true, false>(left, right, levels, n, gain)
                                : link<true, true>(left, right, levels, n, gain);
    }

    template <bool scaled, bool stereo>
    static float link(float* left, float* right, float* levels, int n, float gain) noexcept
    {
        const T sign = V::set(-0.0f), g = V::set(gain);
        T peak = V::set(0.0f);
        int i = 0;
        for (; i + width <= n; i += width)
        {
            T l = V::load(left + i);
            if constexpr (scaled)
            {
                l = V::mul(l, g);
                V::store(left + i, l);
            }
            T e = V::bitAndNot(sign, l);
            if constexpr (stereo)
            {
                T r = V::load(right + i);
                if constexpr (scaled)
                {
                    r = V::mul(r, g);
                    V::store(right + i, r);
                }
                e = V::max(e, V::bitAndNot(sign, r));
            }
            V::store(levels + i, e);
            peak = V::max(peak, e);
        }
        float result = V::horizontalMax(peak);
        for (; i < n; ++i)
        {
            if constexpr (scaled)
                left[i] *= gain;
            float e = std::abs(left[i]);
            if constexpr (stereo)
            {
                if constexpr (scaled)
                    right[i] *= gain;
                e = e < std::abs(right[i]) ? std::abs(right[i]) : e;
            }
            levels[i] = e;
            result = result < e ? e : result;
        }
        return result;
    }

    // One block of the limiter, stage by stage over the state it carries: overshoot, window maximum
    // and envelope, the two moving averages, the gain and the soft clipper. A group of `width`
    // samples at a time: the sequential window and envelope of a few groups first, then their
    // vector work. The running sums are prefix sums of the float differences, a few samples per
    // addition; only the carried sum links one step to the next. A `moving` threshold is read per
    // sample; otherwise it stands on the floor throughout.
    template <bool moving> struct Block
    {
        using D = typename V::D;
        static constexpr int dw = V::doubleWidth;

        // The block's pointers and settings, taken once, so they live in registers.
        const float* const levels;
        const float* const in0;
        const float* const in1;
        float* const out0;
        float* const out1; // null for a mono buffer
        float* const env;  // the envelope, [-m, n)
        float* const a1;   // the first average, [-m, n)
        const int n, m;
        const double inverseLength;
        const T limit, floorDb, blend;
        const float* const lift; // the threshold above the floor, per sample, when moving
        // The clipper's 1 / ceiling and tanh share times the ceiling, for a threshold on the floor.
        const T floorInverse, floorBlendCeiling;
        // A local copy: the window's state stays in registers instead of passing through memory,
        // where the stores of the envelope block might alias it.
        WindowEnvelope window;
        const ReleaseFactors<V> factors;
        double sum1, sum2;
        T low = V::set(0.0f);
        // The clipper's settings for the lifts of the last group (none yet: NaN equals nothing).
        T clipperLifts = V::set(std::numeric_limits<float>::quiet_NaN()), clipperInverse = floorInverse,
          clipperBlendCeiling = floorBlendCeiling;

        Block(const LimiterState& state, const LimiterBlock& b) noexcept
            : levels(b.levels), in0(b.delayed[0]), in1(b.delayed[1]), out0(b.out[0]), out1(b.out[1]),
              env(state.averages.envelope), a1(state.averages.firstAverage), n(b.n), m(state.averages.length),
              inverseLength(state.averages.inverseLength), limit(V::set(b.threshold.floorGain)),
              floorDb(V::set(b.threshold.floorDb)), blend(V::set(b.blend)), lift(b.threshold.liftDb),
              floorInverse(V::set(1.0f / b.threshold.floorGain)),
              floorBlendCeiling(V::set(b.blend * b.threshold.floorGain)), window(state.window),
              factors(window.template releaseFactors<V>()), sum1(state.averages.sum1),
              sum2(state.averages.sum2)
        {
        }

        float liftAt(int j) const noexcept
        {
            if constexpr (moving)
                return lift[j];
            else
                return 0.0f;
        }

        // The clipper's settings for a group whose threshold stands `lifts` above the floor. The
        // threshold moves in steps, so most groups have their predecessor's.
        void clipper(T lifts, T& inverse, T& blendCeiling) noexcept
        {
            if constexpr (moving)
            {
                if (!V::allEqual(lifts, clipperLifts))
                {
                    const T ceiling = dbToGain(V::add(floorDb, lifts));
                    clipperLifts = lifts;
                    clipperInverse = V::div(V::set(1.0f), ceiling);
                    clipperBlendCeiling = V::mul(blend, ceiling);
                }
                inverse = clipperInverse;
                blendCeiling = clipperBlendCeiling;
            }
            else
            {
                (void)lifts;
                inverse = floorInverse;
                blendCeiling = floorBlendCeiling;
            }
        }

        // Overshoot in dB over the floor of a group of levels; only levels above it count.
        T overshootsOf(T level) const noexcept
        {
            const T over = V::max(V::set(0.0f), V::sub(decibels(level), floorDb));
            return V::bitAnd(V::greater(level, limit), over);
        }

        T liftsAt(int at) const noexcept
        {
            if constexpr (moving)
                return V::load(lift + at);
            else
                return V::set(0.0f);
        }

        // The window's maxima of a group of overshoots `o`, at once where the window allows,
        // else sample by sample; `count` of the lanes are samples.
        T maxima(T o, int count) noexcept
        {
            T w;
            if (count == width && window.template maxima<V>(o, w))
                return w;
            alignas(32) float each[width];
            V::store(each, o);
            for (int k = 0; k < count; ++k)
                each[k] = window.maximum(each[k]);
            return V::load(each);
        }

        // A step's overshoot over the threshold: the lift comes off the window's maximum, so that a
        // threshold moved now reaches every sample still in the look-ahead. At a lift of 0 (the
        // threshold on the floor), w - 0 is exactly w.
        T overThreshold(T w, T lifts) const noexcept { return V::max(V::sub(w, lifts), V::set(0.0f)); }

        // Window maximum and envelope of one group of the signal's own time.
        void envelopeGroup(int at) noexcept
        {
            const T level = V::load(levels + at);
            const bool loud = V::anyTrue(V::greater(level, limit));
            if (!loud && window.quiet)
            {
                V::store(env + at, window.template release<V>(factors));
                return;
            }
            const T over =
                overThreshold(maxima(loud ? overshootsOf(level) : V::set(0.0f), width), liftsAt(at));
            // Nothing over the threshold (the window may hold overshoots under it): the release alone.
            if (!V::anyTrue(V::greater(over, V::set(0.0f))))
                V::store(env + at, window.template release<V>(factors));
            else
                V::store(env + at, window.template follow<V>(over, V::mul(factors.share, over), factors));
        }

        // The two moving averages of one group in double precision, from the carried sums; the
        // second, negated, is the gain in dB. Reads envelopes and first averages `m` samples back,
        // which must be complete: only for m >= dw.
        T averagedGainDb(int at0, D& carry1, D& carry2) noexcept
        {
            const D inv = V::setD(inverseLength), negInv = V::setD(-inverseLength);
            D g[2];
            for (int h = 0; h < 2; ++h)
            {
                const int at = at0 + h * dw;
                const D s1 = V::addD(carry1, V::runningSum(V::floatDifference(env + at, env + at - m)));
                carry1 = V::broadcastLast(s1);
                V::storeAsFloat(a1 + at, V::mulD(s1, inv));
                const D s2 = V::addD(carry2, V::runningSum(V::floatDifference(a1 + at, a1 + at - m)));
                carry2 = V::broadcastLast(s2);
                g[h] = V::mulD(s2, negInv);
            }
            const T db = V::floatsOf(g[0], g[1]);
            low = V::min(low, db);
            return db;
        }

        // Gain and clipper of `count` groups side by side: each is a long chain of dependent
        // steps, and independent chains next to each other keep the processor busy.
        template <int count> void gainAndClip(int at, D& carry1, D& carry2) noexcept
        {
            T scale[count];
            for (int j = 0; j < count; ++j)
                scale[j] = averagedGainDb(at + j * width, carry1, carry2);
            T blendCeiling[count];
            for (int j = 0; j < count; ++j)
            {
                T inverse;
                clipper(moving ? V::load(lift + at + j * width) : V::set(0.0f), inverse, blendCeiling[j]);
                scale[j] = V::mul(dbToGain(scale[j]), inverse);
            }
            for (int j = 0; j < count; ++j)
                V::store(out0 + at + j * width,
                         softClip(scale[j], V::load(in0 + at + j * width), blendCeiling[j]));
            if (out1 != nullptr)
                for (int j = 0; j < count; ++j)
                    V::store(out1 + at + j * width,
                             softClip(scale[j], V::load(in1 + at + j * width), blendCeiling[j]));
        }

        // Whole groups from `from`, a group boundary of the signal's own time, while the averages
        // are at least a vector long; returns where they end.
        int groups(int from) noexcept
        {
            if (m < dw)
                return from;
            D carry1 = V::setD(sum1), carry2 = V::setD(sum2);
            constexpr int batch = 4;
            int i = from;
            for (; i + batch * width <= n; i += batch * width)
            {
                for (int j = 0; j < batch; ++j)
                    envelopeGroup(i + j * width);
                gainAndClip<batch>(i, carry1, carry2);
            }
            for (; i + width <= n; i += width)
            {
                envelopeGroup(i);
                gainAndClip<1>(i, carry1, carry2);
            }
            alignas(32) double c[dw];
            V::storeD(c, carry1);
            sum1 = c[0];
            V::storeD(c, carry2);
            sum2 = c[0];
            return i;
        }

        // Samples [from, to) sample by sample, with sums that add one difference at a time, in
        // pieces that end at group boundaries of the signal's own time; their envelopes, gains and
        // outputs go through the same vector code. Returns the lowest gain, at most `lowest`.
        float part(int from, int to, float lowest) noexcept
        {
            double s1 = sum1, s2 = sum2;
            for (int i = from; i < to;)
            {
                const int count = std::min(to - i, width - window.lane);
                alignas(32) float gainDb[width] = {}, x0[width] = {}, x1[width] = {}, y[width], e[width] = {},
                                  lifts[width] = {};
                for (int k = 0; k < count; ++k)
                {
                    e[k] = levels[i + k];
                    lifts[k] = liftAt(i + k);
                }
                const T over = overThreshold(maxima(overshootsOf(V::load(e)), count), V::load(lifts));
                window.template followPart<V>(over, V::mul(factors.share, over), factors, count, env + i);
                for (int k = 0; k < count; ++k)
                {
                    const int j = i + k;
                    s1 += double(env[j] - env[j - m]);
                    a1[j] = static_cast<float>(s1 * inverseLength);
                    s2 += double(a1[j] - a1[j - m]);
                    gainDb[k] = static_cast<float>(s2 * -inverseLength);
                    lowest = lowest < gainDb[k] ? lowest : gainDb[k];
                    x0[k] = in0[j];
                    x1[k] = out1 != nullptr ? in1[j] : 0.0f;
                }
                T inverse, blendCeiling;
                clipper(V::load(lifts), inverse, blendCeiling);
                const T scale = V::mul(dbToGain(V::load(gainDb)), inverse);
                V::store(y, softClip(scale, V::load(x0), blendCeiling));
                for (int k = 0; k < count; ++k)
                    out0[i + k] = y[k];
                if (out1 != nullptr)
                {
                    V::store(y, softClip(scale, V::load(x1), blendCeiling));
                    for (int k = 0; k < count; ++k)
                        out1[i + k] = y[k];
                }
                i += count;
            }
            sum1 = s1;
            sum2 = s2;
            return lowest;
        }
    };

    static float limitBlock(LimiterState& state, const LimiterBlock& b) noexcept
    {
        return b.threshold.liftDb != nullptr ? limit<true>(state, b) : limit<false>(state, b);
    }

    template <bool moving> static float limit(LimiterState& state, const LimiterBlock& b) noexcept
    {
        Block<moving> run(state, b);
        // Up to the next group boundary of the signal's own time, then whole groups, then the rest.
        const int head = std::min(b.n, (width - state.window.lane) % width);
        float lowest = run.part(0, head, 0.0f);
        lowest = run.part(run.groups(head), b.n, lowest);
        lowest = std::min(lowest, -V::horizontalMax(V::sub(V::set(0.0f), run.low)));
        state.window = run.window;
        state.averages.sum1 = run.sum1;
        state.averages.sum2 = run.sum2;
        return lowest;
    }
};
