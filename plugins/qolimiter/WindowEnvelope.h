#pragma once

#include <cstdint>

namespace qo::plugins::qolimiter::dsp
{

// The sequential heart of the limiter: the maximum overshoot of the last `window` samples (a
// monotonic queue over rings of `capacity` = window + 1 entries) and the envelope that follows
// it with an instant attack and an exponential release. A view on the limiter's state, taken
// for one block; plain scalar code, shared by every instruction-set build of the kernels.
struct WindowEnvelope
{
    float* values;
    std::int64_t* stamps;
    int capacity;
    std::int64_t window;
    int front, size;
    std::int64_t counter;
    float envelope;
    float coeff;
    // The window holds nothing above the threshold: the queue stands for a single zero, so
    // quiet passages need neither the rings nor any comparison.
    bool quiet;

    // Envelope after overshoot `o`.
    float step(float o) noexcept
    {
        if (o == 0.0f && (quiet || values[front] == 0.0f))
        {
            quiet = true;
            ++counter;
            // The release towards 0: 0 + (env - 0) x coeff is exactly env x coeff.
            envelope *= coeff;
            return envelope;
        }
        if (quiet)
        {
            // The implied zero is removed by any positive overshoot.
            quiet = false;
            front = size = 0;
        }
        int back = front + size;
        if (back >= capacity)
            back -= capacity;
        while (size > 0)
        {
            const int last = back == 0 ? capacity - 1 : back - 1;
            if (values[last] > o)
                break;
            back = last;
            --size;
        }
        values[back] = o;
        stamps[back] = counter;
        ++size;
        while (stamps[front] <= counter - window)
        {
            if (++front == capacity)
                front = 0;
            --size;
        }
        ++counter;
        const float w = values[front];
        // Attack, or a hold at the window maximum (w + 0 x coeff is w): no arithmetic on the chain.
        envelope = w >= envelope ? w : w + (envelope - w) * coeff;
        return envelope;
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
        counter += count;
    }
};

} // namespace qo::plugins::qolimiter::dsp
