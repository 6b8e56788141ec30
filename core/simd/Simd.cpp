#include "core/simd/Simd.h"

namespace qo::simd
{

namespace
{
// Decided while the module loads, before any audio thread runs: reading it later is a plain load,
// where a function-local static would take a guard (and possibly a lock) on its first call.
const bool available = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
}();
} // namespace

bool avx2Available() noexcept
{
    return available;
}

} // namespace qo::simd
