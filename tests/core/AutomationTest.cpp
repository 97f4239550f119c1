// Controls moved while audio runs: points applied at their frames by both drivers, gains that glide
// and land exactly on their targets, switches that switch at once, and the zipper noise a moved
// control leaves on a clean tone compared with the old way (the last value of each block, taken by
// the refresh every 4th block).
#include "shell/AutomationPoints.h"
#include "tests/core/CoreRig.h"
#include "tests/support/GlideResidual.h"
#include "tools/signals/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <ostream>
#include <utility>
#include <vector>

namespace {

using namespace controlID;
constexpr double rate = 48000.0;
constexpr std::uint32_t block = 256;
constexpr std::uint32_t grid = AutomationPoints::gridFrames;  // the shell's points between a host's points

/// A control's plain value at each frame of a render.
using Line = std::function<double(std::size_t frame)>;

/// How a move reaches the core.
enum class Delivery {
    points,       ///< a point every `grid` frames (as the shell hands a moving control's line over)
    lastValue,    ///< each block's last value stored, taken by the refresh (the way before points)
    frameByFrame  ///< points, through the base's frame driver
};

/// Runs a mono signal through the core (both inputs, or the one of mono buses) with `id` following `line`.
StereoOutput automate(CoreRig& rig, const std::vector<float>& input, std::uint32_t id, const Line& line,
                      Delivery delivery, std::uint32_t blockFrames = block,
                      ChannelFormat format = channelFormat::stereo) {
    StereoOutput out{std::vector<float>(input.size()), std::vector<float>(input.size())};
    std::vector<ParameterPoint> points;
    int blocksSinceRefresh = 0;
    for (std::size_t start = 0; start < input.size(); start += blockFrames) {
        const auto frames = static_cast<std::uint32_t>(std::min<std::size_t>(blockFrames, input.size() - start));
        float* inputs[2] = {const_cast<float*>(input.data() + start), const_cast<float*>(input.data() + start)};
        float* outputs[2] = {out.left.data() + start, out.right.data() + start};
        BufferRecord buffer;
        buffer.inputs = inputs;
        buffer.outputs = outputs;
        buffer.inputChannelCount = buffer.outputChannelCount = format;
        buffer.inputFormat = buffer.outputFormat = format;
        buffer.frameCount = frames;
        points.clear();
        if (delivery == Delivery::lastValue) {
            rig.core->storePlainValue(id, line(start + frames - 1));
            if (++blocksSinceRefresh == 4) {
                blocksSinceRefresh = 0;
                rig.core->syncBoundVariables();  // the old refresh, before every 4th block
            }
        } else {
            for (std::uint32_t g = 0; g < frames; g += grid) points.push_back({id, g, line(start + g)});
            buffer.points = points.data();
            buffer.pointCount = static_cast<std::uint32_t>(points.size());
        }
        if (delivery == Delivery::frameByFrame) rig.core->PluginBase::processBuffer(buffer);
        else rig.core->processBuffer(buffer);
        // as the shell does: a moving control's value is stored after the block
        if (!points.empty()) rig.core->storePlainValue(id, points.back().plain);
    }
    return out;
}

/// The worst ratio (dB), over Hann windows of 100 ms, of what is left after removing a tone of
/// `toneHz` (a whole number of 10 Hz bins) and its harmonics (each within 40 Hz) to the whole.
double residualDb(const std::vector<float>& signal, double toneHz, std::size_t from) {
    const std::size_t n = 4800;
    const auto toneBin = static_cast<int>(std::lround(toneHz * n / rate));
    std::vector<double> w(n);
    for (std::size_t i = 0; i < n; ++i) w[i] = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / n);
    double worst = -400.0;
    for (std::size_t start = from; start + n <= signal.size(); start += n / 2) {
        double total = 0.0;
        for (std::size_t i = 0; i < n; ++i) total += std::pow(w[i] * signal[start + i], 2);
        double tonal = 0.0;
        for (int harmonic = 0; harmonic * toneBin < static_cast<int>(n / 2) - 4; ++harmonic)
            for (int bin = std::max(0, harmonic * toneBin - 4); bin <= harmonic * toneBin + 4; ++bin) {
                double re = 0.0, im = 0.0;
                for (std::size_t i = 0; i < n; ++i) {
                    const double phase = 2.0 * M_PI * static_cast<double>(bin) * static_cast<double>(i) / n;
                    re += w[i] * signal[start + i] * std::cos(phase);
                    im -= w[i] * signal[start + i] * std::sin(phase);
                }
                tonal += (bin == 0 ? 1.0 : 2.0) * (re * re + im * im) / static_cast<double>(n);
            }
        worst = std::max(worst, 10.0 * std::log10(std::max(total - tonal, 1e-30) / total));
    }
    return worst;
}

/// The largest sample-to-sample step of a signal from frame `from` on.
double largestStep(const std::vector<float>& signal, std::size_t from) {
    double largest = 0.0;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < signal.size(); ++i)
        largest = std::max(largest, std::fabs(static_cast<double>(signal[i]) - signal[i - 1]));
    return largest;
}

/// A straight line from `a` to `b` between frames `begin` and `end`, held outside.
Line line(double a, double b, std::size_t begin, std::size_t end) {
    return [=](std::size_t frame) {
        if (frame <= begin) return a;
        if (frame >= end) return b;
        return a + (b - a) * static_cast<double>(frame - begin) / static_cast<double>(end - begin);
    };
}

/// From `a` to `b` between frames `begin` and `end` by a constant ratio per frame, held outside.
Line exponentialLine(double a, double b, std::size_t begin, std::size_t end) {
    return [=](std::size_t frame) {
        if (frame <= begin) return a;
        if (frame >= end) return b;
        return a * std::pow(b / a, static_cast<double>(frame - begin) / static_cast<double>(end - begin));
    };
}

struct SweepRow {
    const char* name;
    std::uint32_t id;
    double from;
    double to;
};

/// The row as the test's name shows it (ctest names each test after it).
void PrintTo(const SweepRow& row, std::ostream* out) { *out << row.name; }

// A -12 dBFS 1 kHz sine, the control swept over 2 s (from 0.5 s on, after the amplifier settles).
// One row per test, so that no test runs long under the sanitizers.
class SweptControl : public ::testing::TestWithParam<SweepRow> {};

TEST_P(SweptControl, LeavesTheToneCleanWhereTheBlockValuesDidNot) {
    const SweepRow row = GetParam();
    const auto tone = toFloat(signals::sine(static_cast<std::size_t>(2.75 * rate), 1000.0, rate, std::pow(10.0, -0.6)));
    const Line sweep =
        line(row.from, row.to, static_cast<std::size_t>(0.5 * rate), static_cast<std::size_t>(2.5 * rate));
    CoreRig before, after;
    before.set(row.id, row.from);
    after.set(row.id, row.from);
    const double stepped = residualDb(automate(before, tone, row.id, sweep, Delivery::lastValue).left, 1000.0, 24000);
    const double smooth = residualDb(automate(after, tone, row.id, sweep, Delivery::points).left, 1000.0, 24000);
    std::printf("%s sweep: residual %.1f dB before (block values), %.1f dB with points and ramps\n", row.name, stepped,
                smooth);
    EXPECT_LT(smooth, -60.0);
    EXPECT_LT(smooth, stepped - 10.0);
}

INSTANTIATE_TEST_SUITE_P(Automation, SweptControl,
                         ::testing::Values(SweepRow{"Volume", m_dVolume, 0.1, 1.0},
                                           SweepRow{"Treble", m_dTreble, 0.1, 1.0}));

struct RiddenRow {
    const char* name;
    std::uint32_t id;
    double from;
    double to;
    bool right;      ///< the right side's control: its output measured
    bool geometric;  ///< a control on a volt-per-octave taper: a host's straight line is a geometric one
    std::vector<std::pair<std::uint32_t, double>> with;  ///< switches set before the sweep
};

/// The row as the test's name shows it (ctest names each test after it).
void PrintTo(const RiddenRow& row, std::ostream* out) { *out << row.name; }

std::vector<RiddenRow> everyRiddenControl() {
    const std::vector<std::pair<std::uint32_t, double>> filtersOn = {
        {m_uOutFOFFON, 1}, {m_uOutFOFFONR, 1}, {m_uOutFCutOffOn, 1}, {m_uOutFCutOffOnR, 1}};
    return {
        {"Gain", m_dGain, 0.01, 1.0, false, true, {}},
        {"GainR", m_dGainR, 0.01, 1.0, true, true, {}},
        {"Bass", m_dBass, 0.1, 1.0, false, false, {}},
        {"BassR", m_dBassR, 0.1, 1.0, true, false, {}},
        {"Mids", m_dMids, 0.1, 1.0, false, false, {}},
        {"MidsR", m_dMidsR, 0.1, 1.0, true, false, {}},
        {"Treble", m_dTreble, 0.1, 1.0, false, false, {}},
        {"TrebleR", m_dTrebleR, 0.1, 1.0, true, false, {}},
        {"SlopeShift", m_dSlopeShift, 0.25, 4.0, false, true, {}},
        {"SlopeShiftR", m_dSlopeShiftR, 0.25, 4.0, true, true, {}},
        {"Volume", m_dVolume, 0.02, 2.0, false, true, {}},
        {"VolumeR", m_dVolumeR, 0.02, 2.0, true, true, {}},
        {"Trim", m_dTrim, 0.25, 4.0, false, true, {}},
        {"TrimR", m_dTrimR, 0.25, 4.0, true, true, {}},
        {"LS1Push", m_dLS1Push, 0.5, 4.0, false, false, {}},
        {"LS1PushR", m_dLS1PushR, 0.5, 4.0, true, false, {}},
        {"LS2Push", m_dLS2Push, 1.0, 8.0, false, false, {}},
        {"LS2PushR", m_dLS2PushR, 1.0, 8.0, true, false, {}},
        {"PAPush", m_dPAPush, 0.5, 2.0, false, false, {}},
        {"PAPushR", m_dPAPushR, 0.5, 2.0, true, false, {}},
        {"DirtyKnob", m_dDirtyKnob, 0.1, 1.0, false, false, {}},
        {"DirtyKnobR", m_dDirtyKnobR, 0.1, 1.0, true, false, {}},
        {"ToneGainL", m_dToneGainL, 0.1, 1.0, false, true, {}},
        {"ToneGainR", m_dToneGainR, 0.1, 1.0, true, true, {}},
        {"OutFLowFreq", m_dOutFLowFreq, 35.0, 200.0, false, false, filtersOn},
        {"OutFLowFreqR", m_dOutFLowFreqR, 35.0, 200.0, true, false, filtersOn},
        {"OutFHiFreq", m_dOutFHiFreq, 3000.0, 7000.0, false, false, filtersOn},
        {"OutFHiFreqR", m_dOutFHiFreqR, 3000.0, 7000.0, true, false, filtersOn},
        {"OutFCutFreq", m_dOutFCutFreq, 300.0, 3000.0, false, true, filtersOn},
        {"OutFCutFreqR", m_dOutFCutFreqR, 300.0, 3000.0, true, true, filtersOn},
        {"OutFCutQ", m_dOutFCutQ, 0.25, 4.0, false, true, filtersOn},
        {"OutFCutQR", m_dOutFCutQR, 0.25, 4.0, true, true, filtersOn},
        {"OutFLowShelfFreq", m_dOutFLowShelfFreq, 85.0, 600.0, false, false, filtersOn},
        {"OutFLowShelfFreqR", m_dOutFLowShelfFreqR, 85.0, 600.0, true, false, filtersOn},
        {"OutFLowShelfGaindB", m_dOutFLowShelfGaindB, -18.0, 18.0, false, false, filtersOn},
        {"OutFLowShelfGaindBR", m_dOutFLowShelfGaindBR, -18.0, 18.0, true, false, filtersOn},
        {"OutFHighShelfFreq", m_dOutFHighShelfFreq, 300.0, 2500.0, false, false, filtersOn},
        {"OutFHighShelfFreqR", m_dOutFHighShelfFreqR, 300.0, 2500.0, true, false, filtersOn},
        {"OutFHighShelfGaindB", m_dOutFHighShelfGaindB, -18.0, 18.0, false, false, filtersOn},
        {"OutFHighShelfGaindBR", m_dOutFHighShelfGaindBR, -18.0, 18.0, true, false, filtersOn},
        {"GateThreshold", m_dGateThreshold, -96.0, -30.0, false, false, {{m_uGate, 1}}},
        {"GateThresholdRight", m_dGateThreshold, -96.0, -30.0, true, false, {{m_uGate, 1}}},
    };
}

// Every control a player rides, swept over 2 s on a -12 dBFS 1 kHz sine through its whole range as a
// host's automation delivers it (a straight line in the control's normalised range): what the tone's harmonics with
// slowly varying amplitudes do not explain stays 60 dB below the signal in every 50 ms of the sweep, on the side the
// control belongs to. One row per test, so that no test runs long under the sanitizers.
class RiddenControl : public ::testing::TestWithParam<RiddenRow> {};

TEST_P(RiddenControl, GlidesWithoutSidebands) {
    const RiddenRow row = GetParam();
    const std::size_t begin = static_cast<std::size_t>(0.5 * rate), end = static_cast<std::size_t>(2.5 * rate);
    const auto tone = toFloat(signals::sine(end + 12000, 1000.0, rate, std::pow(10.0, -0.6)));
    CoreRig rig;
    for (const auto& [id, value] : row.with) rig.set(id, value);
    rig.set(row.id, row.from);
    const Line sweep =
        row.geometric ? exponentialLine(row.from, row.to, begin, end) : line(row.from, row.to, begin, end);
    const StereoOutput out = automate(rig, tone, row.id, sweep, Delivery::points);
    const double residual = glide::residualDb(row.right ? out.right : out.left, 48, begin, end);
    std::printf("%-22s residual %6.1f dB\n", row.name, residual);
    EXPECT_LT(residual, -60.0);
}

INSTANTIATE_TEST_SUITE_P(Automation, RiddenControl, ::testing::ValuesIn(everyRiddenControl()));

TEST(Automation, GainRideOnAPluckedStringJumpsNoMoreThanTheStringItself) {
    const auto pluck = toFloat(signals::pluckedNote(110.0, rate, 2.0, 0.25, 3));
    const std::size_t settled = 4800;
    double own = 0.0;
    for (const double gain : {0.01, 1.0}) {
        CoreRig rig;
        rig.set(m_dGain, gain);
        own = std::max(own, largestStep(rig.run(pluck).left, settled));
    }
    const Line ride = line(0.01, 1.0, settled, pluck.size() - 4800);
    CoreRig before, after;
    before.set(m_dGain, 0.01);
    after.set(m_dGain, 0.01);
    const double stepped = largestStep(automate(before, pluck, m_dGain, ride, Delivery::lastValue).left, settled);
    const double smooth = largestStep(automate(after, pluck, m_dGain, ride, Delivery::points).left, settled);
    std::printf("Gain ride: largest step %.4g before, %.4g with points; the string's own %.4g\n", stepped, smooth, own);
    EXPECT_LE(smooth, own);
}

TEST(Automation, BothDriversApplyPointsAtTheSameFramesBitForBit) {
    const auto riff = toFloat(signals::guitarRiff(rate, 0.6, 0.25, 5));
    struct Row {
        const char* name;
        std::uint32_t id;
        Line value;
    };
    const Row rows[] = {{"Volume", m_dVolume, line(0.26, 1.5, 0, 20000)},
                        {"Trim", m_dTrimR, line(1.0, 3.0, 2000, 9000)},
                        {"DirtyKnob", m_dDirtyKnob, line(0.1, 0.9, 0, 28000)},
                        {"PAPush", m_dPAPush, line(1.0, 0.5, 100, 5000)},
                        {"LS1Push", m_dLS1Push, line(1.0, 3.0, 300, 15000)},
                        {"LS2PushR", m_dLS2PushR, line(5.32, 1.0, 0, 20000)},
                        {"DirtyKnobR", m_dDirtyKnobR, line(0.9, 0.1, 1000, 6000)},
                        {"ToneGainL", m_dToneGainL, line(0.3, 1.0, 0, 10000)},
                        {"Treble", m_dTreble, line(0.1, 1.0, 0, 28000)},
                        {"CabsONOFF", m_uCabsONOFF, [](std::size_t frame) { return frame < 7000 ? 1.0 : 0.0; }}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const auto& [blockFrames, format] :
             {std::pair{100u, channelFormat::stereo}, std::pair{512u, channelFormat::stereo},
              std::pair{256u, channelFormat::mono}}) {
            CoreRig frames, blocks;
            const StereoOutput a =
                automate(frames, riff, row.id, row.value, Delivery::frameByFrame, blockFrames, format);
            const StereoOutput b = automate(blocks, riff, row.id, row.value, Delivery::points, blockFrames, format);
            for (std::size_t i = 0; i < riff.size(); ++i) {
                ASSERT_EQ(a.left[i], b.left[i]) << i;
                ASSERT_EQ(a.right[i], b.right[i]) << i;
            }
        }
    }
}

TEST(Automation, OversampledSidesTakePointsAsAtTheHostRate) {
    // At 4x the drivers still agree on points, and a gain's glide still lasts 20 ms of host time: its
    // steps are host frames whatever rate the sides run at.
    const auto riff = toFloat(signals::guitarRiff(rate, 0.3, 0.25, 9));
    for (const std::uint32_t id : {m_dVolume, m_dTrim}) {
        SCOPED_TRACE(id);
        CoreRig frames, blocks;
        frames.set(m_uOversampling, 2);
        blocks.set(m_uOversampling, 2);
        const Line ride = line(1.0, 2.0, 1000, 9000);
        const StereoOutput a = automate(frames, riff, id, ride, Delivery::frameByFrame, 100);
        const StereoOutput b = automate(blocks, riff, id, ride, Delivery::points, 100);
        for (std::size_t i = 0; i < riff.size(); ++i) ASSERT_EQ(a.left[i], b.left[i]) << i;
    }
    const std::size_t at = 3008, glide = static_cast<std::size_t>(0.02 * rate);  // `at` on the grid
    CoreRig moved, reference;
    // the factor stored before activation, as a project sets it: the reset designs for it
    for (CoreRig* rig : {&moved, &reference}) {
        rig->set(m_uOversampling, 2);
        rig->core->reset(ResetRecord{rate, 0});
    }
    reference.set(m_dVolume, 0.8f);
    const StereoOutput ramped = automate(
        moved, riff, m_dVolume, [=](std::size_t frame) { return frame < at ? 0.26f : 0.8f; }, Delivery::points);
    const StereoOutput target = reference.run(riff);
    for (std::size_t i = at + glide; i < riff.size(); ++i) ASSERT_EQ(ramped.left[i], target.left[i]) << i;
}

TEST(Automation, GainsLandExactlyOnTheTargetAndSwitchesSwitchAtTheirPoint) {
    // A Volume jump at frame 3000 glides over 20 ms and then holds the target exactly: from then on the
    // output is that of a core that had the target all along.
    const auto riff = toFloat(signals::guitarRiff(rate, 0.5, 0.25, 7));
    const std::size_t at = 3000, glide = static_cast<std::size_t>(0.02 * rate);
    CoreRig moved, reference;
    reference.set(m_dVolume, 0.8f);
    const StereoOutput ramped = automate(
        moved, riff, m_dVolume, [=](std::size_t frame) { return frame < at ? 0.26f : 0.8f; }, Delivery::points);
    const StereoOutput target = reference.run(riff);
    // only the grid's frames carry points; the first at or after `at` starts the glide
    const std::size_t start = (at + grid - 1) / grid * grid;
    for (std::size_t i = start + glide; i < riff.size(); ++i) ASSERT_EQ(ramped.left[i], target.left[i]) << i;
    bool between = false;
    for (std::size_t i = start; i < start + glide - 1; ++i) between = between || ramped.left[i] != target.left[i];
    EXPECT_TRUE(between) << "the gain glides";

    // The cabinet switch takes effect on the frame of its point, nothing before it changes.
    CoreRig switched, on;
    const std::size_t off = 4160;  // on the grid
    const StereoOutput s = automate(
        switched, riff, m_uCabsONOFF, [=](std::size_t frame) { return frame < off ? 1.0 : 0.0; }, Delivery::points);
    const StereoOutput o = on.run(riff, riff, channelFormat::stereo, channelFormat::stereo, block);
    for (std::size_t i = 0; i < off; ++i) ASSERT_EQ(s.left[i], o.left[i]) << i;
    EXPECT_NE(s.left[off], o.left[off]);
}

}  // namespace
