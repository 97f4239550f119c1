// Static waveshaper: linear interpolation in a short transfer-curve table over inputs −1 … +1.
#pragma once

#include <cstdint>

/// Maps an input through a curve of n points spread evenly over −1 … +1 (index = (x + 1)·scale,
/// scale = (n − 1)/2), interpolating linearly. Inputs beyond ±1 continue along the first or last
/// segment, so nothing clips. The curve is borrowed, not owned: it must outlive the table.
/// Precondition: n ≥ 2.
class TransferTable {
public:
    /// A waveshaper over `entries` points of `curve`, `indexScale` index units per unit of input.
    TransferTable(std::int32_t entries, const double* curve, double indexScale) noexcept;

    /// Computes `output`() for one input sample.
    void processSample(double x) noexcept;

    /// Result of the last `processSample`.
    double output() const noexcept { return lastOutput; }

    /// Number of curve points.
    std::int32_t entries() const noexcept { return size; }

    /// Clears the last output to 0.
    void reset() noexcept { lastOutput = 0.0; }

private:
    friend class TransferTablePair;  // runs two tables side by side (PairedUnits.h)

    std::int32_t size;         ///< number of curve points n
    std::int32_t lastSegment;  ///< max(n − 2, 0): highest index that starts a segment
    double scale;              ///< index units per unit of input
    double lastOutput = 0.0;
    const double* table;  ///< the curve, not owned
};

inline TransferTable::TransferTable(std::int32_t entries, const double* curve, double indexScale) noexcept
    : size(entries), lastSegment(entries > 2 ? entries - 2 : 0), scale(indexScale), table(curve) {}

inline void TransferTable::processSample(double x) noexcept {
    const double position = (x + 1.0) * scale;
    // Pick the segment in double before converting, so that no input (huge, NaN) reaches an
    // out-of-range integer conversion; within range this is truncation toward zero, clamped.
    std::int32_t index = 0;
    if (position >= static_cast<double>(lastSegment)) index = lastSegment;
    else if (position > 0.0) index = static_cast<std::int32_t>(position);
    const double start = table[index];
    lastOutput = (table[index + 1] - start) * (position - static_cast<double>(index)) + start;
}
