// Two DSP units of one kind run side by side in one SSE2 register: lane 0 the first unit, lane 1 the
// second (the amplifier's left and right sides).
//
// A paired unit copies both units' coefficients and state in when it is made, processes a sample pair
// per call with, lane for lane, the very operations of the unit's own processSample (so the results
// are the same bit for bit), and writes the state back with `store`. The two sides' filters are
// independent recursions, so running them in one register halves the instructions without lengthening
// any chain. Where only one side runs a unit this sample, the masked form advances that lane only:
// the other lane's state stays as it was. Made and used on the audio thread; nothing allocates.
#pragma once

#include "dsp/BiQuad.h"
#include "dsp/InterStageLowPass.h"
#include "dsp/StateVariableFilter.h"
#include "dsp/TransferTable.h"
#include "dsp/TubeStage.h"

#include <emmintrin.h>

#include <cmath>

/// The paired units' per-sample functions are always inlined into the block loops that call them, so
/// their state stays in registers there.
#define COBALT_PAIR_INLINE inline __attribute__((always_inline))
/// The same for a lambda (placed after its parameter list).
#define COBALT_PAIR_LAMBDA __attribute__((always_inline))

/// One sample of each side: lane 0 left, lane 1 right.
using SamplePair = __m128d;

/// (left, right) as a pair.
inline SamplePair makePair(double left, double right) noexcept { return _mm_set_pd(right, left); }
/// Lane 0.
inline double leftOf(SamplePair pair) noexcept { return _mm_cvtsd_f64(pair); }
/// Lane 1.
inline double rightOf(SamplePair pair) noexcept { return _mm_cvtsd_f64(_mm_unpackhi_pd(pair, pair)); }
/// Lanes where `mask` is set from `whenSet`, the others from `otherwise`.
inline SamplePair choose(SamplePair mask, SamplePair whenSet, SamplePair otherwise) noexcept {
    return _mm_or_pd(_mm_and_pd(mask, whenSet), _mm_andnot_pd(mask, otherwise));
}
/// A lane mask: all bits set in the lanes whose flag is true.
inline SamplePair laneMask(bool left, bool right) noexcept {
    return _mm_castsi128_pd(_mm_set_epi64x(right ? -1 : 0, left ? -1 : 0));
}
/// std::fabs in both lanes.
inline SamplePair magnitudeOf(SamplePair x) noexcept { return _mm_andnot_pd(_mm_set1_pd(-0.0), x); }

/// BiQuad::processSample for two sections.
class BiQuadPair {
public:
    /// Takes both sections' normalised coefficients and history.
    BiQuadPair(const BiQuad& left, const BiQuad& right) noexcept;
    /// One sample pair through both sections.
    SamplePair process(SamplePair x) noexcept;
    /// The same, advancing only the lanes set in `active` (the others' results are not meaningful).
    SamplePair process(SamplePair x, SamplePair active) noexcept;
    /// Writes the history back.
    void store(BiQuad& left, BiQuad& right) const noexcept;

private:
    SamplePair nb0, nb1, nb2, na1, na2;
    SamplePair x1, x2, y1, y2;
};

/// StateVariableFilter::processSample for two filters; the outputs of the last update are read below.
class StateVariableFilterPair {
public:
    /// Takes both filters' coefficients, states and outputs.
    StateVariableFilterPair(const StateVariableFilter& left, const StateVariableFilter& right) noexcept;
    /// One update of both filters.
    void process(SamplePair x) noexcept;
    /// The same, advancing only the lanes set in `active`.
    void process(SamplePair x, SamplePair active) noexcept;
    /// Low-pass outputs of the last update.
    SamplePair lowpass() const noexcept { return lowpassOut; }
    /// High-pass outputs of the last update.
    SamplePair highpass() const noexcept { return highpassOut; }
    /// Band-reject outputs of the last update.
    SamplePair bandreject() const noexcept { return bandrejectOut; }
    /// Writes states and outputs back.
    void store(StateVariableFilter& left, StateVariableFilter& right) const noexcept;

private:
    SamplePair g, h, k, twiceDamping;
    SamplePair lowpassOut, bandpassOut, bandrejectOut, highpassOut;
    SamplePair s1, s2;
};

/// TransferTable::processSample for two tables (each lane reads its own curve). `Means`: both tables
/// take the mean over each step (TransferTable::setAntialiasing; the sides run at one rate), else
/// both are plain.
template <bool Means>
class TransferTablePair {
public:
    /// Takes both tables' curves, integrals, previous inputs and last outputs.
    TransferTablePair(const TransferTable& left, const TransferTable& right) noexcept;
    /// Both curves at one sample pair; returns (and keeps) the outputs.
    SamplePair process(SamplePair x) noexcept;
    /// Writes the last outputs and previous inputs back.
    void store(TransferTable& left, TransferTable& right) const noexcept;

private:
    /// Each lane's segment of `position`, as transfer_curve::segmentOf picks it.
    __m128i segmentsOf(SamplePair position) const noexcept;
    /// Each lane's mean over the step to `position` on `segment`, as TransferTable takes it; keeps the
    /// position, segment and running integral for the next step.
    SamplePair stepMeans(SamplePair position, __m128i segment) noexcept;

    SamplePair scale, lastSegment;
    const double* leftCurve;
    const double* rightCurve;
    const double* leftIntegrals;
    const double* rightIntegrals;
    SamplePair lastOutput;
    SamplePair previousPosition;
    SamplePair previousSegment;   ///< segments as doubles
    SamplePair previousIntegral;  ///< running integrals at the previous positions
};

/// InterStageLowPass::process for two filters.
class InterStageLowPassPair {
public:
    /// Takes both filters' histories.
    InterStageLowPassPair(const InterStageLowPass& l, const InterStageLowPass& r) noexcept
        : x1(makePair(l.x1, r.x1)),
          x2(makePair(l.x2, r.x2)),
          x3(makePair(l.x3, r.x3)),
          x4(makePair(l.x4, r.x4)),
          x5(makePair(l.x5, r.x5)),
          x6(makePair(l.x6, r.x6)) {}
    /// One sample pair through both filters.
    COBALT_PAIR_INLINE SamplePair process(SamplePair x) noexcept {
        const SamplePair centre = _mm_mul_pd(_mm_set1_pd(InterStageLowPass::centre), x3);
        const SamplePair inner = _mm_mul_pd(_mm_set1_pd(InterStageLowPass::inner), _mm_add_pd(x2, x4));
        const SamplePair y =
            _mm_mul_pd(_mm_sub_pd(_mm_add_pd(centre, inner), _mm_add_pd(x, x6)), _mm_set1_pd(InterStageLowPass::scale));
        x6 = x5;
        x5 = x4;
        x4 = x3;
        x3 = x2;
        x2 = x1;
        x1 = x;
        return y;
    }
    /// Writes the histories back.
    void store(InterStageLowPass& l, InterStageLowPass& r) const noexcept {
        l.x1 = leftOf(x1), r.x1 = rightOf(x1);
        l.x2 = leftOf(x2), r.x2 = rightOf(x2);
        l.x3 = leftOf(x3), r.x3 = rightOf(x3);
        l.x4 = leftOf(x4), r.x4 = rightOf(x4);
        l.x5 = leftOf(x5), r.x5 = rightOf(x5);
        l.x6 = leftOf(x6), r.x6 = rightOf(x6);
    }

private:
    SamplePair x1, x2, x3, x4, x5, x6;
};

/// TubeStage / PowerTubeStage processSample for two stages with grid conduction on in both (a stage
/// with it off passes its input and is not paired). `Power` picks the power stage's form.
template <bool Power>
class GridConductionPair {
public:
    /// Takes both stages' settings, grid filters and last outputs.
    GridConductionPair(const GridConductionStage& left, const GridConductionStage& right) noexcept;
    /// Both stages at one sample pair; returns (and keeps) the outputs.
    SamplePair process(SamplePair x) noexcept;
    /// The lanes set in `active` as process, the others as a stage with grid conduction off: the
    /// input passes and the grid filter stays.
    SamplePair process(SamplePair x, SamplePair active) noexcept;
    /// Writes grid filter states and last outputs back.
    void store(GridConductionStage& left, GridConductionStage& right) const noexcept;
    /// For two stages with grid conduction off, which only pass their input: the last input becomes
    /// their last output.
    static void storePassed(GridConductionStage& left, GridConductionStage& right, SamplePair lastInput) noexcept {
        left.lastOutput = leftOf(lastInput);
        right.lastOutput = rightOf(lastInput);
    }

private:
    /// The compressed and made-up signal before the grid filter; `lanes` limits the exponentials.
    SamplePair compressed(SamplePair x, int lanes) const noexcept;
    /// The output from the signal and the grid filter's low-pass.
    SamplePair shifted(SamplePair u) const noexcept;
    /// The gain factor of one lane above its threshold, as GridConductionStage::compressionFactor.
    static double compression(double minGainRatio, double compressionRate, double overshoot) noexcept {
        return minGainRatio + (1.0 - minGainRatio) * std::exp(compressionRate * overshoot);
    }

    SamplePair tubeGain, threshold, outputGain, offsetBoost;
    double minGainRatio[2], compressionRate[2];
    StateVariableFilterPair gridFilter;
    SamplePair lastOutput;
};

// ---------------------------------------------------------------------------------------------

inline BiQuadPair::BiQuadPair(const BiQuad& l, const BiQuad& r) noexcept
    : nb0(makePair(l.nb0, r.nb0)),
      nb1(makePair(l.nb1, r.nb1)),
      nb2(makePair(l.nb2, r.nb2)),
      na1(makePair(l.na1, r.na1)),
      na2(makePair(l.na2, r.na2)),
      x1(makePair(l.x1, r.x1)),
      x2(makePair(l.x2, r.x2)),
      y1(makePair(l.y1, r.y1)),
      y2(makePair(l.y2, r.y2)) {}

COBALT_PAIR_INLINE SamplePair BiQuadPair::process(SamplePair x) noexcept {
    SamplePair y = _mm_add_pd(_mm_mul_pd(nb0, x), _mm_mul_pd(nb1, x1));
    y = _mm_add_pd(y, _mm_mul_pd(nb2, x2));
    y = _mm_sub_pd(y, _mm_mul_pd(na1, y1));
    y = _mm_sub_pd(y, _mm_mul_pd(na2, y2));
    const SamplePair deadZone = _mm_and_pd(_mm_cmpge_pd(y, _mm_set1_pd(BiQuad::deadZoneLower)),
                                           _mm_cmple_pd(y, _mm_set1_pd(BiQuad::deadZoneUpper)));
    y = _mm_andnot_pd(deadZone, y);
    y2 = y1;
    y1 = y;
    x2 = x1;
    x1 = x;
    return y;
}

COBALT_PAIR_INLINE SamplePair BiQuadPair::process(SamplePair x, SamplePair active) noexcept {
    const SamplePair oldX1 = x1, oldX2 = x2, oldY1 = y1, oldY2 = y2;
    const SamplePair y = process(x);
    x1 = choose(active, x1, oldX1);
    x2 = choose(active, x2, oldX2);
    y1 = choose(active, y1, oldY1);
    y2 = choose(active, y2, oldY2);
    return y;
}

inline void BiQuadPair::store(BiQuad& l, BiQuad& r) const noexcept {
    l.x1 = leftOf(x1), r.x1 = rightOf(x1);
    l.x2 = leftOf(x2), r.x2 = rightOf(x2);
    l.y1 = leftOf(y1), r.y1 = rightOf(y1);
    l.y2 = leftOf(y2), r.y2 = rightOf(y2);
}

inline StateVariableFilterPair::StateVariableFilterPair(const StateVariableFilter& l,
                                                        const StateVariableFilter& r) noexcept
    : g(makePair(l.g, r.g)),
      h(makePair(l.h, r.h)),
      k(makePair(l.k, r.k)),
      twiceDamping(makePair(2.0 * l.damping, 2.0 * r.damping)),
      lowpassOut(makePair(l.lowpassOut, r.lowpassOut)),
      bandpassOut(makePair(l.bandpassOut, r.bandpassOut)),
      bandrejectOut(makePair(l.bandrejectOut, r.bandrejectOut)),
      highpassOut(makePair(l.highpassOut, r.highpassOut)),
      s1(makePair(l.s1, r.s1)),
      s2(makePair(l.s2, r.s2)) {}

COBALT_PAIR_INLINE void StateVariableFilterPair::process(SamplePair x) noexcept {
    highpassOut = _mm_mul_pd(_mm_sub_pd(_mm_sub_pd(x, _mm_mul_pd(k, s1)), s2), h);
    const SamplePair u1 = _mm_mul_pd(g, highpassOut);
    bandpassOut = _mm_add_pd(u1, s1);
    s1 = _mm_add_pd(bandpassOut, u1);
    bandrejectOut = _mm_sub_pd(x, _mm_mul_pd(twiceDamping, bandpassOut));
    const SamplePair u2 = _mm_mul_pd(g, bandpassOut);
    lowpassOut = _mm_add_pd(u2, s2);
    s2 = _mm_add_pd(lowpassOut, u2);
}

COBALT_PAIR_INLINE void StateVariableFilterPair::process(SamplePair x, SamplePair active) noexcept {
    const StateVariableFilterPair old = *this;
    process(x);
    lowpassOut = choose(active, lowpassOut, old.lowpassOut);
    bandpassOut = choose(active, bandpassOut, old.bandpassOut);
    bandrejectOut = choose(active, bandrejectOut, old.bandrejectOut);
    highpassOut = choose(active, highpassOut, old.highpassOut);
    s1 = choose(active, s1, old.s1);
    s2 = choose(active, s2, old.s2);
}

inline void StateVariableFilterPair::store(StateVariableFilter& l, StateVariableFilter& r) const noexcept {
    l.lowpassOut = leftOf(lowpassOut), r.lowpassOut = rightOf(lowpassOut);
    l.bandpassOut = leftOf(bandpassOut), r.bandpassOut = rightOf(bandpassOut);
    l.bandrejectOut = leftOf(bandrejectOut), r.bandrejectOut = rightOf(bandrejectOut);
    l.highpassOut = leftOf(highpassOut), r.highpassOut = rightOf(highpassOut);
    l.s1 = leftOf(s1), r.s1 = rightOf(s1);
    l.s2 = leftOf(s2), r.s2 = rightOf(s2);
}

template <bool Means>
TransferTablePair<Means>::TransferTablePair(const TransferTable& l, const TransferTable& r) noexcept
    : scale(makePair(l.scale, r.scale)),
      lastSegment(makePair(l.lastSegment, r.lastSegment)),
      leftCurve(l.table),
      rightCurve(r.table),
      leftIntegrals(l.segmentIntegrals),
      rightIntegrals(r.segmentIntegrals),
      lastOutput(makePair(l.lastOutput, r.lastOutput)),
      previousPosition(makePair(l.previousPosition, r.previousPosition)),
      previousSegment(makePair(l.previousSegment, r.previousSegment)),
      previousIntegral(makePair(l.previousIntegral, r.previousIntegral)) {}

template <bool Means>
COBALT_PAIR_INLINE __m128i TransferTablePair<Means>::segmentsOf(SamplePair position) const noexcept {
    // The last segment from its start on, the truncated position above 0, else (NaN included) the first.
    const SamplePair beyond = _mm_cmpge_pd(position, lastSegment);
    const SamplePair inside = _mm_and_pd(_mm_cmpgt_pd(position, _mm_setzero_pd()), position);
    return _mm_cvttpd_epi32(choose(beyond, lastSegment, inside));
}

template <bool Means>
COBALT_PAIR_INLINE SamplePair TransferTablePair<Means>::stepMeans(SamplePair position, __m128i segments) noexcept {
    // Lane for lane the operations of transfer_curve::integralAt and stepMean: both candidates in
    // both lanes, then the one each lane's case takes.
    const int leftIndex = _mm_cvtsi128_si32(segments);
    const int rightIndex = _mm_cvtsi128_si32(_mm_shuffle_epi32(segments, 1));
    const SamplePair segment = _mm_cvtepi32_pd(segments);
    const SamplePair start = makePair(leftCurve[leftIndex], rightCurve[rightIndex]);
    const SamplePair slope = _mm_sub_pd(makePair(leftCurve[leftIndex + 1], rightCurve[rightIndex + 1]), start);
    const SamplePair knotIntegral = makePair(leftIntegrals[leftIndex], rightIntegrals[rightIndex]);
    const SamplePair half = _mm_set1_pd(0.5);
    const SamplePair offset = _mm_sub_pd(position, segment);
    const SamplePair integral =
        _mm_add_pd(knotIntegral, _mm_mul_pd(offset, _mm_add_pd(start, _mm_mul_pd(_mm_mul_pd(half, slope), offset))));
    const SamplePair middle = _mm_mul_pd(half, _mm_add_pd(previousPosition, position));
    const SamplePair line = _mm_add_pd(_mm_mul_pd(slope, _mm_sub_pd(middle, segment)), start);
    const SamplePair step = _mm_sub_pd(position, previousPosition);
    const SamplePair quotient = _mm_div_pd(_mm_sub_pd(integral, previousIntegral), step);
    const SamplePair sameSegment = _mm_cmpeq_pd(segment, previousSegment);
    SamplePair mean = choose(sameSegment, line, quotient);
    const SamplePair shortStep =
        _mm_andnot_pd(sameSegment, _mm_cmpnge_pd(magnitudeOf(step), _mm_set1_pd(transfer_curve::minimumQuotientStep)));
    if (const int lanes = _mm_movemask_pd(shortStep)) {
        // A short step across a knot (rare): meanBetween in the lanes that take it.
        alignas(16) double means[2], from[2], to[2], last[2];
        _mm_store_pd(means, mean);
        _mm_store_pd(from, previousPosition);
        _mm_store_pd(to, position);
        _mm_store_pd(last, lastSegment);
        const double* curves[2] = {leftCurve, rightCurve};
        const double* integrals[2] = {leftIntegrals, rightIntegrals};
        for (int lane = 0; lane < 2; ++lane)
            if (lanes & (1 << lane))
                means[lane] = transfer_curve::meanBetween(curves[lane], integrals[lane],
                                                          static_cast<std::int32_t>(last[lane]), from[lane], to[lane]);
        mean = _mm_load_pd(means);
    }
    previousPosition = position;
    previousSegment = segment;
    previousIntegral = integral;
    return mean;
}

template <bool Means>
COBALT_PAIR_INLINE SamplePair TransferTablePair<Means>::process(SamplePair x) noexcept {
    const SamplePair position = _mm_mul_pd(_mm_add_pd(x, _mm_set1_pd(1.0)), scale);
    const __m128i index = segmentsOf(position);
    if (Means) {
        lastOutput = stepMeans(position, index);
        return lastOutput;
    }
    const int leftIndex = _mm_cvtsi128_si32(index);
    const int rightIndex = _mm_cvtsi128_si32(_mm_shuffle_epi32(index, 1));
    const SamplePair start = makePair(leftCurve[leftIndex], rightCurve[rightIndex]);
    const SamplePair next = makePair(leftCurve[leftIndex + 1], rightCurve[rightIndex + 1]);
    lastOutput = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(next, start), _mm_sub_pd(position, _mm_cvtepi32_pd(index))), start);
    return lastOutput;
}

template <bool Means>
void TransferTablePair<Means>::store(TransferTable& l, TransferTable& r) const noexcept {
    l.lastOutput = leftOf(lastOutput);
    r.lastOutput = rightOf(lastOutput);
    l.previousPosition = leftOf(previousPosition);
    r.previousPosition = rightOf(previousPosition);
    l.previousSegment = static_cast<std::int32_t>(leftOf(previousSegment));
    r.previousSegment = static_cast<std::int32_t>(rightOf(previousSegment));
    l.previousIntegral = leftOf(previousIntegral);
    r.previousIntegral = rightOf(previousIntegral);
}

template <bool Power>
GridConductionPair<Power>::GridConductionPair(const GridConductionStage& l, const GridConductionStage& r) noexcept
    : tubeGain(makePair(l.tubeGain, r.tubeGain)),
      threshold(makePair(l.threshold, r.threshold)),
      outputGain(makePair(l.makeupGain * l.inverseTubeGain, r.makeupGain * r.inverseTubeGain)),
      offsetBoost(makePair(l.offsetBoost, r.offsetBoost)),
      minGainRatio{l.minGainRatio, r.minGainRatio},
      compressionRate{l.compressionRate, r.compressionRate},
      gridFilter(l.gridFilter, r.gridFilter),
      lastOutput(makePair(l.lastOutput, r.lastOutput)) {}

template <bool Power>
COBALT_PAIR_INLINE SamplePair GridConductionPair<Power>::compressed(SamplePair x, int lanes) const noexcept {
    SamplePair u = _mm_mul_pd(x, tubeGain);
    // The preamp stage compresses positive excursions only, the power stage both polarities.
    const SamplePair excursion = Power ? magnitudeOf(u) : u;
    const int over = _mm_movemask_pd(_mm_cmpgt_pd(excursion, threshold)) & lanes;
    if (over != 0) {
        // Multiplying by exactly 1 leaves a lane below its threshold as it was.
        alignas(16) double overshoot[2], factor[2] = {1.0, 1.0};
        _mm_store_pd(overshoot, _mm_sub_pd(excursion, threshold));
        for (int lane = 0; lane < 2; ++lane)
            if (over & (1 << lane))
                factor[lane] = compression(minGainRatio[lane], compressionRate[lane], overshoot[lane]);
        u = _mm_mul_pd(u, _mm_load_pd(factor));
    }
    return _mm_mul_pd(u, outputGain);
}

template <bool Power>
COBALT_PAIR_INLINE SamplePair GridConductionPair<Power>::shifted(SamplePair u) const noexcept {
    if (Power) return _mm_add_pd(u, _mm_mul_pd(gridFilter.lowpass(), offsetBoost));
    // Only a negative slow component counts, and it always pushes the output upwards.
    const SamplePair negative = _mm_min_pd(_mm_setzero_pd(), gridFilter.lowpass());
    return _mm_add_pd(u, magnitudeOf(_mm_mul_pd(negative, offsetBoost)));
}

template <bool Power>
COBALT_PAIR_INLINE SamplePair GridConductionPair<Power>::process(SamplePair x) noexcept {
    const SamplePair u = compressed(x, 3);
    gridFilter.process(u);
    lastOutput = shifted(u);
    return lastOutput;
}

template <bool Power>
COBALT_PAIR_INLINE SamplePair GridConductionPair<Power>::process(SamplePair x, SamplePair active) noexcept {
    const SamplePair u = compressed(x, _mm_movemask_pd(active));
    gridFilter.process(u, active);
    lastOutput = choose(active, shifted(u), x);
    return lastOutput;
}

template <bool Power>
void GridConductionPair<Power>::store(GridConductionStage& l, GridConductionStage& r) const noexcept {
    gridFilter.store(l.gridFilter, r.gridFilter);
    l.lastOutput = leftOf(lastOutput);
    r.lastOutput = rightOf(lastOutput);
}
