/*
 * Runs two amp sides through AmpSide::process's chain together, each left/right sample pair in one
 * SSE register, in chunks of at most 256 frames. pairPath reads both sides' switches once per
 * block, and processSidePair turns them into template arguments so each section's loop holds only
 * the branches that run, with lane masks where the sides differ. Each section copies its filters
 * and stages into pair objects, runs the chunk through the shared work array and stores their
 * state back, so the input, tone and output sections must run in that order on every chunk.
 */
#include "core/AmpSidePair.h"

#include "dsp/PairedUnits.h"

#include <algorithm>
#include <type_traits>

namespace {

/// Which lanes run a unit this block.
enum LaneUse { noLane, bothLanes, oneLane };

// Two switches become a LaneUse: left on and right off gives oneLane, so the unit then runs under
// a lane mask; both give bothLanes, neither noLane.
int useOf(bool left, bool right) noexcept {
    if (left && right) return bothLanes;
    return left || right ? oneLane : noLane;
}

/// Where a tube stage's 3750 Hz low-pass sits in both lanes: nowhere, before the stage, after it,
/// or each lane its own way (masks).
enum Placement { noFilter, filterBefore, filterAfter, filterPerLane };

/// One tube stage's switches in both lanes.
struct StagePath {
    bool before[2];  ///< grid conduction switch 1 and pre-filter first
    bool after[2];   ///< grid conduction switch 1 and pre-filter after
    bool acts[2];    ///< the stage object's own grid conduction

    // Any mix the two uniform cases miss takes the masked path: left before with right after, or
    // one lane filtered and the other not, both give filterPerLane.
    int placement() const noexcept {
        if (!before[0] && !before[1] && !after[0] && !after[1]) return noFilter;
        if (before[0] && before[1]) return filterBefore;
        if (after[0] && after[1]) return filterAfter;
        return filterPerLane;
    }
    int actsUse() const noexcept { return useOf(acts[0], acts[1]); }
};

// A lane whose grid conduction switch is off gets neither before nor after, whatever its
// filter-first flag says, so its pre-filter never runs; the acts flags come from the stage
// objects, not from the switches.
StagePath stagePath(bool leftSwitch, bool leftFirst, bool leftActs, bool rightSwitch, bool rightFirst,
                    bool rightActs) noexcept {
    return {{leftSwitch && leftFirst, rightSwitch && rightFirst},
            {leftSwitch && !leftFirst, rightSwitch && !rightFirst},
            {leftActs, rightActs}};
}

/// A preamp stage with its pre-filter as AmpSide::process runs them: the stage gets `drive` times
/// its input.
template <int Filter, int Acts>
struct PreampStagePair {
    // Copies both sides' pre-filter and stage state into pair objects through the member pointers;
    // store must get the same pointers so the state returns to the members it came from.
    PreampStagePair(AmpSide& l, AmpSide& r, StateVariableFilter AmpSide::*filter, TubeStage AmpSide::*stage,
                    const StagePath& path)
        : preFilter(l.*filter, r.*filter),
          tube(l.*stage, r.*stage),
          lastInput(_mm_setzero_pd()),
          before(laneMask(path.before[0], path.before[1])),
          after(laneMask(path.after[0], path.after[1])),
          acts(laneMask(path.acts[0], path.acts[1])) {}

    // Keeps AmpSide's per-side order: optional pre-filter, the stage fed drive times the input,
    // optional pre-filter on its output. In the per-lane case choose keeps the unfiltered value in
    // lanes outside each mask, so a lane filtered before the stage passes the stage output
    // unfiltered, and the other way round.
    COBALT_PAIR_INLINE SamplePair process(SamplePair x, SamplePair drive) noexcept {
        if (Filter == filterBefore) {
            preFilter.process(x);
            x = preFilter.lowpass();
        } else if (Filter == filterPerLane) {
            preFilter.process(x, before);
            x = choose(before, preFilter.lowpass(), x);
        }
        // The driven input is kept because when no lane's stage acts the stage is not run and its
        // output is this value; store then hands the last one to storePassed.
        lastInput = _mm_mul_pd(drive, x);
        SamplePair y = lastInput;
        if (Acts == bothLanes) y = tube.process(lastInput);
        else if (Acts == oneLane) y = tube.process(lastInput, acts);
        if (Filter == filterAfter) {
            preFilter.process(y);
            y = preFilter.lowpass();
        } else if (Filter == filterPerLane) {
            preFilter.process(y, after);
            y = choose(after, preFilter.lowpass(), y);
        }
        return y;
    }

    // Writes back only what ran: the pre-filter when a placement used it, the stage state when a
    // lane acted, otherwise the last passed input, and that only if the chunk held a frame, since
    // lastInput is still zero after an empty chunk.
    void store(AmpSide& l, AmpSide& r, StateVariableFilter AmpSide::*filter, TubeStage AmpSide::*stage,
               bool processed) const noexcept {
        if (Filter != noFilter) preFilter.store(l.*filter, r.*filter);
        if (Acts != noLane) tube.store(l.*stage, r.*stage);
        else if (processed) GridConductionPair<false>::storePassed(l.*stage, r.*stage, lastInput);
    }

    StateVariableFilterPair preFilter;
    GridConductionPair<false> tube;
    SamplePair lastInput;
    SamplePair before, after, acts;
};

/// Input conditioning of AmpSide::process: tiny, NaN and infinite samples become 0, wild ones the
/// input limit, negative ones are scaled.
COBALT_PAIR_INLINE SamplePair conditioned(SamplePair x, SamplePair negativeScale) noexcept {
    const SamplePair magnitude = magnitudeOf(x);
    // cmpnge is also true for NaN, so silent covers NaN, magnitudes under 1e-12 and infinity, the
    // same lanes the scalar test silences.
    const SamplePair silent =
        _mm_or_pd(_mm_cmpnge_pd(magnitude, _mm_set1_pd(1e-12)), _mm_cmpeq_pd(magnitude, _mm_set1_pd(HUGE_VAL)));
    // ORing in x's sign bit gives copysign: x = -5000 becomes -1000, and with DirtyKnob 0.5 the
    // negative scale of 0.55 then gives -550.
    const SamplePair limit = _mm_or_pd(_mm_set1_pd(AmpSide::inputLimit), _mm_and_pd(x, _mm_set1_pd(-0.0)));
    x = choose(_mm_cmpgt_pd(magnitude, _mm_set1_pd(AmpSide::inputLimit)), limit, x);
    x = choose(_mm_cmplt_pd(x, _mm_setzero_pd()), _mm_mul_pd(x, negativeScale), x);
    // Silent lanes are zeroed last, so a NaN or infinity carried through the steps above leaves
    // nothing behind.
    return _mm_andnot_pd(silent, x);
}

/// The way both sides take through their switches this block.
struct PairPath {
    StagePath stage1;
    StagePath stage2;
    bool modern[2];
    bool powerStageOn;  ///< both sides follow the left switch
    bool powerActs[2];
    bool outputFiltersOn;  ///< both sides follow the left switch
    bool notch[2];
};

PairPath pairPath(const AmpSide& l, const AmpSide& r, const SideFrameSettings& ls,
                  const SideFrameSettings& rs) noexcept {
    // Besides the switches, each stage object's gridConduction is read; processSidePair takes the
    // path once per block, so a change to either during the block is seen only on the next call.
    PairPath path;
    path.stage1 = stagePath(ls.stage1GridConduction, ls.stage1FilterFirst, l.stage1.gridConduction(),
                            rs.stage1GridConduction, rs.stage1FilterFirst, r.stage1.gridConduction());
    path.stage2 = stagePath(ls.stage2GridConduction, ls.stage2FilterFirst, l.stage2.gridConduction(),
                            rs.stage2GridConduction, rs.stage2FilterFirst, r.stage2.gridConduction());
    path.modern[0] = ls.modernOrder;
    path.modern[1] = rs.modernOrder;
    path.powerStageOn = ls.powerStageOn;
    path.powerActs[0] = l.powerStage.gridConduction();
    path.powerActs[1] = r.powerStage.gridConduction();
    path.outputFiltersOn = ls.outputFiltersOn;
    path.notch[0] = ls.notchOn;
    path.notch[1] = rs.notchOn;
    return path;
}

/// Frame `i`'s values of one gain of both sides from their tracks.
COBALT_PAIR_INLINE SamplePair trackedPair(const SideGainTracks* tracks, const double* SideGainTracks::*gain,
                                          int i) noexcept {
    // Reads frame i of one gain track from the left and the right side, left first as makePair
    // takes them.
    return makePair((tracks[0].*gain)[i], (tracks[1].*gain)[i]);
}

/// Input conditioning, input filter, trim, stage 1 with its pre-filter and curve, gain filter.
/// How a block runs the sides: at the host rate with fixed gains or with each frame's gains from the
/// tracks, or at a high rate with fixed gains and the curves taking the mean over each step.
enum RunMode { fixedGains, trackedGains, meanCurves };

// Fixed gains are read once from the settings and in trackedGains mode replaced on every frame
// from the tracks. Trim always carries preampInputGain and the stage's drive is the stage 1 push,
// so the stage sees x times push as in AmpSide::process; the result goes to work for toneSection,
// not to the output arrays.
template <int Filter, int Acts, int Mode>
void inputSection(AmpSide& l, AmpSide& r, const SideFrameSettings& ls, const SideFrameSettings& rs,
                  const StagePath& path, const double* left, const double* right, SamplePair* work, int count,
                  const SideGainTracks* tracks) noexcept {
    BiQuadPair inputFilter(l.inputFilter, r.inputFilter);
    PreampStagePair<Filter, Acts> stage(l, r, &AmpSide::stage1PreFilter, &AmpSide::stage1, path);
    constexpr bool Tracked = Mode == trackedGains;
    // The mean-taking pair curve is chosen by the mode, which processSidePair takes from the left
    // side's stage 1 curve.
    TransferTablePair<Mode == meanCurves> curve(l.stage1Curve, r.stage1Curve);
    BiQuadPair gainFilter(l.gainFilter, r.gainFilter);
    SamplePair negativeScale = makePair(l.negativeScale, r.negativeScale);
    SamplePair trim = makePair(ls.trim * AmpSide::preampInputGain, rs.trim * AmpSide::preampInputGain);
    SamplePair push = makePair(ls.stage1Push, rs.stage1Push);
    const SamplePair toneInputGain = _mm_set1_pd(AmpSide::toneInputGain);
    for (int i = 0; i < count; ++i) {
        if constexpr (Tracked) {
            negativeScale = trackedPair(tracks, &SideGainTracks::negativeScale, i);
            trim = makePair(tracks[0].trim[i] * AmpSide::preampInputGain, tracks[1].trim[i] * AmpSide::preampInputGain);
            push = trackedPair(tracks, &SideGainTracks::stage1Push, i);
        }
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

/// The voicing order of both lanes: vintage (tone stack, then stage 2), modern (stage 2 at half
/// drive, then the tone stack at double level), or each lane its own.
enum Order { vintageOrder, modernOrder, orderPerLane };

/// The tone stack and stage 2 in each side's voicing order.
template <int Voicing, int Filter, int Acts, int Mode>
void toneSection(AmpSide& l, AmpSide& r, const SideFrameSettings& ls, const SideFrameSettings& rs, const PairPath& path,
                 SamplePair* work, int count, const SideGainTracks* tracks) noexcept {
    BiQuadPair midBass(l.midBassFilter, r.midBassFilter);
    BiQuadPair treble(l.trebleFilter, r.trebleFilter);
    PreampStagePair<Filter, Acts> stage(l, r, &AmpSide::stage2PreFilter, &AmpSide::stage2, path.stage2);
    constexpr bool Tracked = Mode == trackedGains;
    TransferTablePair<Mode == meanCurves> curve(l.stage2Curve, r.stage2Curve);
    // Modern order halves the stage's drive and doubles its output before the tone stack; the
    // drive is folded into push here and into every tracked push, so the stage gets stage2Push
    // times drive times its input as in stage2Path.
    const double leftDrive = path.modern[0] ? 0.5 : 1.0;
    const double rightDrive = path.modern[1] ? 0.5 : 1.0;
    SamplePair push = makePair(ls.stage2Push * leftDrive, rs.stage2Push * rightDrive);
    // Opposite masks: each lane sits in exactly one of them; only the per-lane branch uses them.
    const SamplePair vintage = laneMask(!path.modern[0], !path.modern[1]);
    const SamplePair modern = laneMask(path.modern[0], path.modern[1]);
    const SamplePair midBassWeight = _mm_set1_pd(AmpSide::midBassWeight);
    const SamplePair trebleWeight = _mm_set1_pd(AmpSide::trebleWeight);
    const SamplePair two = _mm_set1_pd(2.0);
    auto toneStack = [&](SamplePair v) COBALT_PAIR_LAMBDA {
        return _mm_add_pd(_mm_mul_pd(midBassWeight, midBass.process(v)), _mm_mul_pd(trebleWeight, treble.process(v)));
    };
    auto toneStackOf = [&](SamplePair v, SamplePair lanes) COBALT_PAIR_LAMBDA {
        return _mm_add_pd(_mm_mul_pd(midBassWeight, midBass.process(v, lanes)),
                          _mm_mul_pd(trebleWeight, treble.process(v, lanes)));
    };
    for (int i = 0; i < count; ++i) {
        if constexpr (Tracked)
            push = makePair(tracks[0].stage2Push[i] * leftDrive, tracks[1].stage2Push[i] * rightDrive);
        const SamplePair x = work[i];
        if (Voicing == vintageOrder) {
            work[i] = curve.process(stage.process(toneStack(x), push));
        } else if (Voicing == modernOrder) {
            work[i] = toneStack(_mm_mul_pd(two, curve.process(stage.process(x, push))));
        } else {
            // Per-lane order, e.g. left vintage and right modern: the stage gets the left lane's
            // tone stack output and the right lane's plain input, then the left lane keeps the
            // stage output while the right lane takes the tone stack of twice it. The tone stack
            // is called once under each mask, and each lane's result comes from the call whose
            // mask holds it.
            const SamplePair stageInput = choose(vintage, toneStackOf(x, vintage), x);
            const SamplePair stageOutput = curve.process(stage.process(stageInput, push));
            work[i] = choose(vintage, stageOutput, toneStackOf(_mm_mul_pd(two, stageOutput), modern));
        }
    }
    midBass.store(l.midBassFilter, r.midBassFilter);
    treble.store(l.trebleFilter, r.trebleFilter);
    stage.store(l, r, &AmpSide::stage2PreFilter, &AmpSide::stage2, count > 0);
    curve.store(l.stage2Curve, r.stage2Curve);
}

/// The power stage and its curve, then the output filters; writes the sides' results.
template <bool Power, int PowerActs, bool Filters, int Notch, int Mode>
void outputSection(AmpSide& l, AmpSide& r, const SideFrameSettings& ls, const SideFrameSettings& rs,
                   const PairPath& path, const SamplePair* work, double* left, double* right, int count,
                   const SideGainTracks* tracks) noexcept {
    // Pairs are built for every unit even when the switches leave some idle, but state is stored
    // back only for the units that ran.
    GridConductionPair<true> powerStage(l.powerStage, r.powerStage);
    constexpr bool Tracked = Mode == trackedGains;
    TransferTablePair<Mode == meanCurves> powerCurve(l.powerCurve, r.powerCurve);
    StateVariableFilterPair lowCut(l.lowCutFilter, r.lowCutFilter);
    StateVariableFilterPair highCut1(l.highCutFilter1, r.highCutFilter1);
    StateVariableFilterPair highCut2(l.highCutFilter2, r.highCutFilter2);
    StateVariableFilterPair notch(l.notchFilter, r.notchFilter);
    BiQuadPair lowShelf(l.lowShelf, r.lowShelf);
    BiQuadPair highShelf(l.highShelf, r.highShelf);
    SamplePair push = makePair(ls.powerPush, rs.powerPush);
    SamplePair outputScale = makePair(l.powerOutputScale, r.powerOutputScale);
    const SamplePair powerActs = laneMask(path.powerActs[0], path.powerActs[1]);
    const SamplePair notchLanes = laneMask(path.notch[0], path.notch[1]);
    InterStageLowPassPair powerInputFilter(l.powerInputFilter, r.powerInputFilter);
    // Starts at zero and is stored only after at least one frame has set it.
    SamplePair lastPowerInput = _mm_setzero_pd();
    for (int i = 0; i < count; ++i) {
        SamplePair x = work[i];
        // Only in meanCurves mode, as AmpSide::process filters the power stage's input exactly
        // when the curves take their means.
        if constexpr (Mode == meanCurves) x = powerInputFilter.process(x);
        if constexpr (Tracked) {
            push = trackedPair(tracks, &SideGainTracks::powerPush, i);
            outputScale = trackedPair(tracks, &SideGainTracks::powerOutputScale, i);
        }
        // With the power stage off, x goes straight on and neither the stage, its curve nor the
        // output scale touch it; both sides follow the left switch here.
        if (Power) {
            lastPowerInput = _mm_mul_pd(x, push);
            SamplePair y = lastPowerInput;
            if (PowerActs == bothLanes) y = powerStage.process(y);
            else if (PowerActs == oneLane) y = powerStage.process(y, powerActs);
            // outputScale is 1 / sqrt(PAPush): a push of 4 gives 0.5.
            x = _mm_mul_pd(powerCurve.process(y), outputScale);
        }
        if (Filters) {
            lowCut.process(x);
            highCut1.process(lowCut.highpass());
            highCut2.process(highCut1.lowpass());
            x = highCut2.lowpass();
            // The notch follows each side's own switch, so a one-lane notch runs under its mask
            // and choose leaves the other lane unnotched.
            if (Notch == bothLanes) {
                notch.process(x);
                x = notch.bandreject();
            } else if (Notch == oneLane) {
                notch.process(x, notchLanes);
                x = choose(notchLanes, notch.bandreject(), x);
            }
            x = highShelf.process(lowShelf.process(x));
        }
        // The low lane goes to the left array and the high lane to the right, the order makePair
        // builds pairs in.
        _mm_storel_pd(left + i, x);
        _mm_storeh_pd(right + i, x);
    }
    if constexpr (Mode == meanCurves) powerInputFilter.store(l.powerInputFilter, r.powerInputFilter);
    if (Power) {
        if (PowerActs != noLane) powerStage.store(l.powerStage, r.powerStage);
        else if (count > 0) GridConductionPair<true>::storePassed(l.powerStage, r.powerStage, lastPowerInput);
        powerCurve.store(l.powerCurve, r.powerCurve);
    }
    if (Filters) {
        lowCut.store(l.lowCutFilter, r.lowCutFilter);
        highCut1.store(l.highCutFilter1, r.highCutFilter1);
        highCut2.store(l.highCutFilter2, r.highCutFilter2);
        if (Notch != noLane) notch.store(l.notchFilter, r.notchFilter);
        lowShelf.store(l.lowShelf, r.lowShelf);
        highShelf.store(l.highShelf, r.highShelf);
    }
}

// Turning run-time switches into template arguments, so each section's loop holds only what runs.
template <typename Call>
void withFlag(bool flag, Call call) {
    // Each branch passes a different type, so the generic lambda is instantiated once per value
    // and the flag is a compile-time constant inside it.
    if (flag) call(std::true_type{});
    else call(std::false_type{});
}

/// Calls `call` with std::integral_constant<int, value> for the value among 0 ... Count-1.
template <int Count, typename Call>
void withChoice(int value, Call call) {
    // Tests from Count - 1 down: withChoice<3>(1) fails the test for 2, recurses into
    // withChoice<2> and calls with 1. A value outside 0 to Count - 1 reaches Count 0 and calls
    // nothing, so the section it wraps is skipped.
    if constexpr (Count > 0) {
        if (value == Count - 1) call(std::integral_constant<int, Count - 1>{});
        else withChoice<Count - 1>(value, call);
    }
}

}  // namespace

void processSidePair(AmpSide& l, AmpSide& r, const SideFrameSettings& ls, const SideFrameSettings& rs,
                     double* leftSamples, double* rightSamples, int count, const SideGainTracks* tracks) noexcept {
    // The work buffer holds one chunk of pairs on the stack, 256 pairs of doubles being 4 KB,
    // aligned for the SSE loads; count 600 runs chunks of 256, 256 and 88, and a count of 0 or
    // less runs none.
    constexpr int chunk = 256;
    alignas(16) SamplePair work[chunk];
    const PairPath path = pairPath(l, r, ls, rs);
    // The order, power and notch uses become values for withChoice; a power stage that is off
    // gives noLane, as does a notch with the output filters off, so those loops carry no stage or
    // notch code.
    const int voicing = path.modern[0] == path.modern[1] ? (path.modern[0] ? modernOrder : vintageOrder) : orderPerLane;
    const int powerActs = path.powerStageOn ? useOf(path.powerActs[0], path.powerActs[1]) : noLane;
    const int notch = path.outputFiltersOn ? useOf(path.notch[0], path.notch[1]) : noLane;
    // The curves take their means only at high rates, where the sides get no tracks.
    const int mode = l.stage1Curve.antialiased() ? meanCurves : tracks ? trackedGains : fixedGains;
    for (int done = 0; done < count; done += chunk) {
        const int frames = std::min(chunk, count - done);
        double* left = leftSamples + done;
        double* right = rightSamples + done;
        // this chunk's part of the tracks
        SideGainTracks from[2];
        // Each track pointer is moved on by done so the sections index the chunk from 0; with no
        // tracks, from stays null and the mode is never trackedGains, so it is never read.
        if (tracks)
            for (int side = 0; side < 2; ++side)
                for (const double* SideGainTracks::*gain :
                     {&SideGainTracks::trim, &SideGainTracks::stage1Push, &SideGainTracks::stage2Push,
                      &SideGainTracks::powerPush, &SideGainTracks::negativeScale, &SideGainTracks::powerOutputScale})
                    from[side].*gain = tracks[side].*gain + done;
        // Every mix of mode and switches is its own instantiation, e.g. 3 × 4 × 3 = 36 of
        // inputSection; within a chunk the three sections run in order over the same work array.
        withChoice<3>(mode, [&](auto tracked) {
            withChoice<4>(path.stage1.placement(), [&](auto filter) {
                withChoice<3>(path.stage1.actsUse(), [&](auto acts) {
                    inputSection<decltype(filter)::value, decltype(acts)::value, decltype(tracked)::value>(
                        l, r, ls, rs, path.stage1, left, right, work, frames, from);
                });
            });
            withChoice<3>(voicing, [&](auto order) {
                withChoice<4>(path.stage2.placement(), [&](auto filter) {
                    withChoice<3>(path.stage2.actsUse(), [&](auto acts) {
                        toneSection<decltype(order)::value, decltype(filter)::value, decltype(acts)::value,
                                    decltype(tracked)::value>(l, r, ls, rs, path, work, frames, from);
                    });
                });
            });
            withFlag(path.powerStageOn, [&](auto power) {
                withChoice<3>(powerActs, [&](auto acts) {
                    withFlag(path.outputFiltersOn, [&](auto filters) {
                        withChoice<3>(notch, [&](auto notchUse) {
                            outputSection<decltype(power)::value, decltype(acts)::value, decltype(filters)::value,
                                          decltype(notchUse)::value, decltype(tracked)::value>(
                                l, r, ls, rs, path, work, left, right, frames, from);
                        });
                    });
                });
            });
        });
    }
}
