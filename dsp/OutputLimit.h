// The output's safety ceiling: a memoryless soft limit on the final samples.
#pragma once

#include <cstdint>

/// A zero-latency soft ceiling. Samples whose magnitude is at most the knee pass bit for bit; above
/// it the curve leaves the knee with slope one and bends towards the ceiling, which no sample
/// reaches past. Infinities land on the ceiling and NaN on silence.
class OutputLimit {
public:
    /// Entries of the "Output Limit" list: "+6 dBFS", "0 dBFS", "Off".
    enum Setting : std::int32_t { plusSixDb = 0, zeroDb = 1, off = 2 };

    /// Picks the ceiling for a list entry; an entry outside the list means the default (+6 dBFS).
    void select(std::int32_t entry) noexcept;
    bool active() const noexcept { return ceiling > 0.0f; }
    float ceilingLevel() const noexcept { return ceiling; }
    float kneeLevel() const noexcept { return knee; }

    /// The limited sample.
    float apply(float x) const noexcept;
    /// Limits `count` samples in place.
    void process(float* samples, int count) const noexcept;

private:
    float ceiling = 0.0f;  ///< 0: off
    float knee = 0.0f;
};
