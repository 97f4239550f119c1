/*
 * Probes the processor once into a function-local static, so every later call on any thread
 * returns the same level.
 */
#include "cabinet/SimdLevel.h"

#include <cstdlib>
#include <cstring>

namespace {

SimdLevel probe() noexcept {
    const char* forced = std::getenv("COBALT_SIMD");
    if (forced && std::strcmp(forced, "baseline") == 0) return SimdLevel::baseline;
    __builtin_cpu_init();
    // AVX2 without FMA still yields baseline.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return SimdLevel::avx2;
    return SimdLevel::baseline;
}

}  // namespace

SimdLevel detectedSimdLevel() noexcept {
    static const SimdLevel level = probe();
    return level;
}
