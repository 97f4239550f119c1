// Which instruction set the cabinet's inner loops run on, chosen once per engine.
#pragma once

/// The x86-64 baseline (SSE2) runs everywhere; avx2 also needs FMA. Both give results within rounding
/// of each other (the wide path fuses multiply and add); the baseline path is the reference.
enum class SimdLevel { baseline, avx2 };

/// The widest level this processor runs. The environment variable COBALT_SIMD=baseline forces the
/// baseline level (to compare both paths on one machine). Any thread; reads the environment once.
SimdLevel detectedSimdLevel() noexcept;
