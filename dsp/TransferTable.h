// Static waveshaper: linear interpolation in a short transfer-curve table over inputs −1 … +1.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

/// Maps an input through a curve of n points spread evenly over −1 … +1 (index = (x + 1)·scale,
/// scale = (n − 1)/2), interpolating linearly. Inputs beyond ±1 continue along the first or last
/// segment, so nothing clips. The curve is borrowed, not owned: it must outlive the table.
///
/// With `setAntialiasing` given the curve's running integrals, the table outputs instead the curve's
/// mean over the span from the previous input to this one (first-order antiderivative
/// anti-aliasing): the divided difference of the curve's antiderivative, whose value at the
/// previous input it keeps, so each step reads the curve once. Within one segment the mean is the
/// line at the midpoint, and a short step across a knot is worked out segment by segment, so it
/// stays exact however close the two inputs are. A kink then no longer throws
/// off harmonics that decay only with their square, so far less folds back at an oversampled rate;
/// the price is the mean of two neighbours: half a sample of delay and a gentle high-frequency
/// droop (cos(πf/rate)), which an oversampled chain makes small and can restore after the curves.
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

    /// `integrals` (borrowed, `entries` values from curveIntegrals) switches the mean over each
    /// step on; nullptr switches it off (the plain curve). Audio thread between samples, or
    /// processing stopped; the previous input is kept.
    void setAntialiasing(const double* integrals) noexcept;
    /// Whether the mean over each step is on.
    bool antialiased() const noexcept { return segmentIntegrals != nullptr; }

    /// Clears the last output to 0 and the previous input to 0.
    void reset() noexcept {
        lastOutput = 0.0;
        rememberPrevious(scale);
    }

private:
    template <bool>
    friend class TransferTablePair;  // runs two tables side by side (PairedUnits.h)

    std::int32_t size;         ///< number of curve points n
    std::int32_t lastSegment;  ///< max(n − 2, 0): highest index that starts a segment
    double scale;              ///< index units per unit of input
    double lastOutput = 0.0;
    const double* table;                       ///< the curve, not owned
    const double* segmentIntegrals = nullptr;  ///< running integrals of the curve, not owned; null: plain
    double previousPosition;                   ///< the previous input in index units
    std::int32_t previousSegment = 0;          ///< the segment of previousPosition
    double previousIntegral = 0.0;             ///< the running integral at previousPosition (with integrals)

    /// Takes `position` as the previous input, with its segment and (with integrals) running integral.
    void rememberPrevious(double position) noexcept;
};

/// The running integrals of a curve in index units: entry k is the integral of the interpolated
/// curve from index 0 to index k (the trapezoids of the segments before it).
template <std::size_t n>
constexpr std::array<double, n> curveIntegrals(const std::array<double, n>& curve) {
    std::array<double, n> integrals{};
    for (std::size_t k = 1; k < n; ++k) integrals[k] = integrals[k - 1] + 0.5 * (curve[k - 1] + curve[k]);
    return integrals;
}

namespace transfer_curve {

/// The segment that `position` (index units) lies on: truncated toward zero and clamped to
/// 0 … lastSegment, picked in double so that no input (huge, NaN) reaches an out-of-range conversion.
inline std::int32_t segmentOf(double position, std::int32_t lastSegment) noexcept {
    if (position >= static_cast<double>(lastSegment)) return lastSegment;
    if (position > 0.0) return static_cast<std::int32_t>(position);
    return 0;
}

/// Segment `index`'s line at `position` (continued past its ends).
inline double lineAt(const double* curve, std::int32_t index, double position) noexcept {
    const double start = curve[index];
    return (curve[index + 1] - start) * (position - static_cast<double>(index)) + start;
}

/// The curve's mean between two positions (index units): on one segment its value at their
/// midpoint; across segments the two partial segments at the ends and the whole ones between them
/// (from the running integrals), over the distance. Each part's length is exact, so the result is
/// a weighted mean of curve values however close the positions are.
inline double meanBetween(const double* curve, const double* integrals, std::int32_t lastSegment, double from,
                          double to) noexcept {
    std::int32_t low = segmentOf(from, lastSegment);
    std::int32_t high = segmentOf(to, lastSegment);
    if (low == high) return lineAt(curve, low, 0.5 * (from + to));
    double lowEnd = from, highEnd = to;
    if (low > high) {
        const std::int32_t segment = low;
        low = high;
        high = segment;
        lowEnd = to;
        highEnd = from;
    }
    const double lowKnot = static_cast<double>(low + 1);
    const double highKnot = static_cast<double>(high);
    const double lowPart = (lowKnot - lowEnd) * lineAt(curve, low, 0.5 * (lowEnd + lowKnot));
    const double highPart = (highEnd - highKnot) * lineAt(curve, high, 0.5 * (highKnot + highEnd));
    return (lowPart + (integrals[high] - integrals[low + 1]) + highPart) / (highEnd - lowEnd);
}

/// The running integral of the curve from index 0 to `position` on segment `index` (continued past
/// its ends): the knot's running integral and the trapezoid from the knot to the position.
inline double integralAt(const double* curve, const double* integrals, std::int32_t index, double position) noexcept {
    const double start = curve[index];
    const double offset = position - static_cast<double>(index);
    return integrals[index] + offset * (start + 0.5 * (curve[index + 1] - start) * offset);
}

/// Steps (index units) below which a step across a knot takes meanBetween rather than the
/// difference of the running integrals: those two are values of up to ~100, so their difference
/// over a step this long is still good to ~1e-12, and a step shorter than this across a knot is rare
/// (it needs a knot within it).
constexpr double minimumQuotientStep = 1.0 / 64.0;

/// The curve's mean over the step from the previous position to `position`, given both positions'
/// segments and running integrals (integralAt): on one segment the line at the midpoint (exact);
/// across segments the difference of the running integrals over the step, or, for a short step,
/// meanBetween. Only the current position's segment is read, so a stream of steps reads the curve
/// once per step.
inline double stepMean(const double* curve, const double* integrals, std::int32_t lastSegment, double previous,
                       std::int32_t previousSegment, double previousIntegral, double position, std::int32_t segment,
                       double integral) noexcept {
    if (segment == previousSegment) return lineAt(curve, segment, 0.5 * (previous + position));
    const double step = position - previous;
    if (std::fabs(step) >= minimumQuotientStep) return (integral - previousIntegral) / step;
    return meanBetween(curve, integrals, lastSegment, previous, position);
}

}  // namespace transfer_curve

inline TransferTable::TransferTable(std::int32_t entries, const double* curve, double indexScale) noexcept
    : size(entries),
      lastSegment(entries > 2 ? entries - 2 : 0),
      scale(indexScale),
      table(curve),
      previousPosition(indexScale) {
    rememberPrevious(indexScale);
}

inline void TransferTable::rememberPrevious(double position) noexcept {
    previousPosition = position;
    previousSegment = transfer_curve::segmentOf(position, lastSegment);
    previousIntegral =
        segmentIntegrals ? transfer_curve::integralAt(table, segmentIntegrals, previousSegment, position) : 0.0;
}

inline void TransferTable::setAntialiasing(const double* integrals) noexcept {
    segmentIntegrals = integrals;
    rememberPrevious(previousPosition);
}

inline void TransferTable::processSample(double x) noexcept {
    const double position = (x + 1.0) * scale;
    if (segmentIntegrals) {
        const std::int32_t segment = transfer_curve::segmentOf(position, lastSegment);
        const double integral = transfer_curve::integralAt(table, segmentIntegrals, segment, position);
        lastOutput = transfer_curve::stepMean(table, segmentIntegrals, lastSegment, previousPosition, previousSegment,
                                              previousIntegral, position, segment, integral);
        previousPosition = position;
        previousSegment = segment;
        previousIntegral = integral;
        return;
    }
    const std::int32_t index = transfer_curve::segmentOf(position, lastSegment);
    const double start = table[index];
    lastOutput = (table[index + 1] - start) * (position - static_cast<double>(index)) + start;
}
