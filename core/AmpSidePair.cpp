#include "core/AmpSidePair.h"

#include "dsp/PairedUnits.h"

#include <algorithm>
#include <type_traits>

namespace {

/// Where a tube stage's 3750 Hz low-pass sits this block.
enum PreFilter { noPreFilter, filterBeforeStage, filterAfterStage };

/// One side's way through its switches, as AmpSide::process takes it.
struct SidePath {
    int stage1Filter;
    bool stage1Acts;  ///< the stage object's own grid conduction switch
    int stage2Filter;
    bool stage2Acts;
    bool modernOrder;
    bool powerStageOn;
    bool powerStageActs;
    bool outputFiltersOn;
    bool notchOn;

    bool operator==(const SidePath& other) const noexcept {
        return stage1Filter == other.stage1Filter && stage1Acts == other.stage1Acts &&
               stage2Filter == other.stage2Filter && stage2Acts == other.stage2Acts &&
               modernOrder == other.modernOrder && powerStageOn == other.powerStageOn &&
               powerStageActs == other.powerStageActs && outputFiltersOn == other.outputFiltersOn &&
               notchOn == other.notchOn;
    }
};

int preFilterOf(bool gridConduction, bool filterFirst) noexcept {
    if (!gridConduction) return noPreFilter;
    return filterFirst ? filterBeforeStage : filterAfterStage;
}

SidePath pathOf(const AmpSide& side, const SideFrameSettings& s) noexcept {
    return {preFilterOf(s.stage1GridConduction, s.stage1FilterFirst),
            side.stage1.gridConduction(),
            preFilterOf(s.stage2GridConduction, s.stage2FilterFirst),
            side.stage2.gridConduction(),
            s.modernOrder,
            s.powerStageOn,
            s.powerStageOn && side.powerStage.gridConduction(),
            s.outputFiltersOn,
            s.outputFiltersOn && s.notchOn};
}

/// A preamp stage and its pre-filter in the placement `Filter`, as AmpSide::process runs them:
/// the stage gets `drive` times its input.
template <int Filter, bool Acts>
struct PreampStagePair {
    PreampStagePair(AmpSide& l, AmpSide& r, StateVariableFilter AmpSide::*filter, TubeStage AmpSide::*stage)
        : preFilter(l.*filter, r.*filter), tube(l.*stage, r.*stage), lastInput(makePair(0.0, 0.0)) {}

    COBALT_PAIR_INLINE SamplePair process(SamplePair x, SamplePair drive) noexcept {
        if (Filter == filterBeforeStage) {
            preFilter.process(x);
            x = preFilter.lowpass();
        }
        lastInput = _mm_mul_pd(drive, x);
        SamplePair y = Acts ? tube.process(lastInput) : lastInput;
        if (Filter == filterAfterStage) {
            preFilter.process(y);
            y = preFilter.lowpass();
        }
        return y;
    }

    void store(AmpSide& l, AmpSide& r, StateVariableFilter AmpSide::*filter, TubeStage AmpSide::*stage,
               bool processed) const noexcept {
        if (Filter != noPreFilter) preFilter.store(l.*filter, r.*filter);
        if (Acts) tube.store(l.*stage, r.*stage);
        else if (processed) GridConductionPair<false>::storePassed(l.*stage, r.*stage, lastInput);
    }

    StateVariableFilterPair preFilter;
    GridConductionPair<false> tube;
    SamplePair lastInput;
};

/// Input conditioning of AmpSide::process: tiny, NaN and infinite samples become 0, wild ones the
/// input limit, negative ones are scaled.
COBALT_PAIR_INLINE SamplePair conditioned(SamplePair x, SamplePair negativeScale) noexcept {
    const SamplePair magnitude = magnitudeOf(x);
    const SamplePair silent =
        _mm_or_pd(_mm_cmpnge_pd(magnitude, _mm_set1_pd(1e-12)), _mm_cmpeq_pd(magnitude, _mm_set1_pd(HUGE_VAL)));
    const SamplePair limit = _mm_or_pd(_mm_set1_pd(AmpSide::inputLimit), _mm_and_pd(x, _mm_set1_pd(-0.0)));
    x = choose(_mm_cmpgt_pd(magnitude, _mm_set1_pd(AmpSide::inputLimit)), limit, x);
    x = choose(_mm_cmplt_pd(x, _mm_setzero_pd()), _mm_mul_pd(x, negativeScale), x);
    return _mm_andnot_pd(silent, x);
}

/// Input conditioning, input filter, trim, stage 1 with its pre-filter and curve, gain filter.
template <int Filter, bool Acts>
void inputSection(AmpSide& l, AmpSide& r, const SideFrameSettings& ls, const SideFrameSettings& rs, const double* left,
                  const double* right, SamplePair* work, int count) noexcept {
    BiQuadPair inputFilter(l.inputFilter, r.inputFilter);
    PreampStagePair<Filter, Acts> stage(l, r, &AmpSide::stage1PreFilter, &AmpSide::stage1);
    TransferTablePair curve(l.stage1Curve, r.stage1Curve);
    BiQuadPair gainFilter(l.gainFilter, r.gainFilter);
    const SamplePair negativeScale = makePair(l.negativeScale, r.negativeScale);
    const SamplePair trim = makePair(ls.trim * AmpSide::preampInputGain, rs.trim * AmpSide::preampInputGain);
    const SamplePair push = makePair(ls.stage1Push, rs.stage1Push);
    const SamplePair toneInputGain = _mm_set1_pd(AmpSide::toneInputGain);
    for (int i = 0; i < count; ++i) {
        SamplePair x = conditioned(makePair(left[i], right[i]), negativeScale);
        x = _mm_mul_pd(inputFilter.process(x), trim);
        x = curve.process(stage.process(x, push));
        work[i] = _mm_mul_pd(gainFilter.process(x), toneInputGain);
    }
    inputFilter.store(l.inputFilter, r.inputFilter);
    stage.store(l, r, &AmpSide::stage1PreFilter, &AmpSide::stage1, count > 0);
    curve.store(l.stage1Curve, r.stage1Curve);
    gainFilter.store(l.gainFilter, r.gainFilter);
}

/// The tone stack and stage 2 in the side's voicing order.
template <bool Modern, int Filter, bool Acts>
void toneSection(AmpSide& l, AmpSide& r, const SideFrameSettings& ls, const SideFrameSettings& rs, SamplePair* work,
                 int count) noexcept {
    BiQuadPair midBass(l.midBassFilter, r.midBassFilter);
    BiQuadPair treble(l.trebleFilter, r.trebleFilter);
    PreampStagePair<Filter, Acts> stage(l, r, &AmpSide::stage2PreFilter, &AmpSide::stage2);
    TransferTablePair curve(l.stage2Curve, r.stage2Curve);
    const double drive = Modern ? 0.5 : 1.0;
    const SamplePair push = makePair(ls.stage2Push * drive, rs.stage2Push * drive);
    const SamplePair midBassWeight = _mm_set1_pd(AmpSide::midBassWeight);
    const SamplePair trebleWeight = _mm_set1_pd(AmpSide::trebleWeight);
    auto toneStack = [&](SamplePair v) {
        return _mm_add_pd(_mm_mul_pd(midBassWeight, midBass.process(v)), _mm_mul_pd(trebleWeight, treble.process(v)));
    };
    for (int i = 0; i < count; ++i) {
        if (Modern) work[i] = toneStack(_mm_mul_pd(_mm_set1_pd(2.0), curve.process(stage.process(work[i], push))));
        else work[i] = curve.process(stage.process(toneStack(work[i]), push));
    }
    midBass.store(l.midBassFilter, r.midBassFilter);
    treble.store(l.trebleFilter, r.trebleFilter);
    stage.store(l, r, &AmpSide::stage2PreFilter, &AmpSide::stage2, count > 0);
    curve.store(l.stage2Curve, r.stage2Curve);
}

/// The power stage and its curve, then the output filters; writes the sides' results.
template <bool Power, bool PowerActs, bool Filters, bool Notch>
void outputSection(AmpSide& l, AmpSide& r, const SideFrameSettings& ls, const SideFrameSettings& rs,
                   const SamplePair* work, double* left, double* right, int count) noexcept {
    GridConductionPair<true> powerStage(l.powerStage, r.powerStage);
    TransferTablePair powerCurve(l.powerCurve, r.powerCurve);
    StateVariableFilterPair lowCut(l.lowCutFilter, r.lowCutFilter);
    StateVariableFilterPair highCut1(l.highCutFilter1, r.highCutFilter1);
    StateVariableFilterPair highCut2(l.highCutFilter2, r.highCutFilter2);
    StateVariableFilterPair notch(l.notchFilter, r.notchFilter);
    BiQuadPair lowShelf(l.lowShelf, r.lowShelf);
    BiQuadPair highShelf(l.highShelf, r.highShelf);
    const SamplePair push = makePair(ls.powerPush, rs.powerPush);
    const SamplePair outputScale = makePair(l.powerOutputScale, r.powerOutputScale);
    SamplePair lastPowerInput = _mm_setzero_pd();
    for (int i = 0; i < count; ++i) {
        SamplePair x = work[i];
        if (Power) {
            lastPowerInput = _mm_mul_pd(x, push);
            x = _mm_mul_pd(powerCurve.process(PowerActs ? powerStage.process(lastPowerInput) : lastPowerInput),
                           outputScale);
        }
        if (Filters) {
            lowCut.process(x);
            highCut1.process(lowCut.highpass());
            highCut2.process(highCut1.lowpass());
            x = highCut2.lowpass();
            if (Notch) {
                notch.process(x);
                x = notch.bandreject();
            }
            x = highShelf.process(lowShelf.process(x));
        }
        _mm_storel_pd(left + i, x);
        _mm_storeh_pd(right + i, x);
    }
    if (Power) {
        if (PowerActs) powerStage.store(l.powerStage, r.powerStage);
        else if (count > 0) GridConductionPair<true>::storePassed(l.powerStage, r.powerStage, lastPowerInput);
        powerCurve.store(l.powerCurve, r.powerCurve);
    }
    if (Filters) {
        lowCut.store(l.lowCutFilter, r.lowCutFilter);
        highCut1.store(l.highCutFilter1, r.highCutFilter1);
        highCut2.store(l.highCutFilter2, r.highCutFilter2);
        if (Notch) notch.store(l.notchFilter, r.notchFilter);
        lowShelf.store(l.lowShelf, r.lowShelf);
        highShelf.store(l.highShelf, r.highShelf);
    }
}

// Turning run-time switches into template arguments, so each section's loop holds only what runs.
template <typename Call>
void withFlag(bool flag, Call call) {
    if (flag) call(std::true_type{});
    else call(std::false_type{});
}

template <typename Call>
void withPreFilter(int filter, Call call) {
    if (filter == filterBeforeStage) call(std::integral_constant<int, filterBeforeStage>{});
    else if (filter == filterAfterStage) call(std::integral_constant<int, filterAfterStage>{});
    else call(std::integral_constant<int, noPreFilter>{});
}

}  // namespace

bool sidesRunAlike(const AmpSide& left, const AmpSide& right, const SideFrameSettings& leftSettings,
                   const SideFrameSettings& rightSettings) noexcept {
    return pathOf(left, leftSettings) == pathOf(right, rightSettings);
}

void processSidePair(AmpSide& l, AmpSide& r, const SideFrameSettings& ls, const SideFrameSettings& rs,
                     double* leftSamples, double* rightSamples, int count) noexcept {
    constexpr int chunk = 256;
    alignas(16) SamplePair work[chunk];
    const SidePath path = pathOf(l, ls);
    for (int done = 0; done < count; done += chunk) {
        const int frames = std::min(chunk, count - done);
        double* left = leftSamples + done;
        double* right = rightSamples + done;
        withPreFilter(path.stage1Filter, [&](auto filter) {
            withFlag(path.stage1Acts, [&](auto acts) {
                inputSection<decltype(filter)::value, decltype(acts)::value>(l, r, ls, rs, left, right, work, frames);
            });
        });
        withFlag(path.modernOrder, [&](auto modern) {
            withPreFilter(path.stage2Filter, [&](auto filter) {
                withFlag(path.stage2Acts, [&](auto acts) {
                    toneSection<decltype(modern)::value, decltype(filter)::value, decltype(acts)::value>(l, r, ls, rs,
                                                                                                         work, frames);
                });
            });
        });
        withFlag(path.powerStageOn, [&](auto power) {
            withFlag(path.powerStageActs, [&](auto acts) {
                withFlag(path.outputFiltersOn, [&](auto filters) {
                    withFlag(path.notchOn, [&](auto notch) {
                        outputSection<decltype(power)::value, decltype(acts)::value, decltype(filters)::value,
                                      decltype(notch)::value>(l, r, ls, rs, work, left, right, frames);
                    });
                });
            });
        });
    }
}
