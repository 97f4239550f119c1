// The amplifier core through its frame interface: routing, voicing orders, section switches,
// input conditioning, output stage and what the editor and the refresh write.
#include "tests/core/CoreRig.h"
#include "tools/signals/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace {

using namespace controlID;

// Builds a half-second riff for a seed. The tests feed equal arguments to a tested rig and to a
// reference rig and then compare the outputs exactly, so they need equal arguments to give equal
// samples.
std::vector<float> guitar(double rate = 48000.0, double seconds = 0.5, std::uint32_t seed = 3) {
    return toFloat(signals::guitarRiff(rate, seconds, 0.5, seed));
}

// Vector equality checks the size and every sample with no tolerance. Any difference in rounding
// between two paths through the core fails a check built on it.
bool same(const std::vector<float>& a, const std::vector<float>& b) { return a == b; }

// Each selector entry is checked against a plain "Stereo" run whose inputs are arranged as the
// entry should arrange them. For example, "Left" (1) fed (a, b) must match a reference fed (a, a):
// the left input goes to both sides.
TEST(PluginCoreRouting, InputSelectorFeedsTheSidesAsNamed) {
    const auto a = guitar(48000.0, 0.5, 1);
    const auto b = guitar(48000.0, 0.5, 2);
    struct Row {
        const char* name;
        int routing;
        bool swapInputs;    // feed (b, a) instead of (a, b)
        int referenceLeft;  // 0: a, 1: b, for the plain "Stereo" reference run
        int referenceRight;
    };
    // "Swap" is given (b, a), and it must match the reference fed (a, b). The selector's swap has
    // to undo the swapped feed exactly.
    const Row rows[] = {
        {"Stereo", 0, false, 0, 1}, {"Left", 1, false, 0, 0}, {"Right", 2, false, 1, 1}, {"Swap", 3, true, 0, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CoreRig routed;
        routed.set(m_uInputChannel, row.routing);
        const StereoOutput out = row.swapInputs ? routed.run(b, a) : routed.run(a, b);
        CoreRig reference;
        const StereoOutput expected = reference.run(row.referenceLeft ? b : a, row.referenceRight ? b : a);
        EXPECT_TRUE(same(out.left, expected.left));
        EXPECT_TRUE(same(out.right, expected.right));
    }
}

// The selector is set to Swap (3) while the bus is mono. The output must still equal a reference
// fed (a, a), so a mono input overrides the selector and the silent right buffer is never read.
TEST(PluginCoreRouting, MonoInputFeedsBothSidesWhateverTheSelectorSays) {
    const auto a = guitar();
    const std::vector<float> silence(a.size(), 0.0f);
    CoreRig mono;
    mono.set(m_uInputChannel, 3);
    const StereoOutput out = mono.run(a, silence, channelFormat::mono, channelFormat::stereo);
    CoreRig reference;
    const StereoOutput expected = reference.run(a, a);
    EXPECT_TRUE(same(out.left, expected.left));
    EXPECT_TRUE(same(out.right, expected.right));
}

// Volume for the right side is doubled. The left output still matches an unchanged reference, so
// nothing of the right side leaks into a mono output.
TEST(PluginCoreRouting, MonoToMonoRunsTheLeftSideOnly) {
    const auto a = guitar();
    CoreRig mono;
    mono.set(m_dVolumeR, 2.0);  // the right side does not reach a mono output
    const StereoOutput out = mono.run(a, a, channelFormat::mono, channelFormat::mono);
    CoreRig reference;
    EXPECT_TRUE(same(out.left, reference.run(a).left));
}

// A stereo input with a mono output is refused, and so are the raw values 3 and 2. processFrame
// must return false and leave the 7.0 sentinels in the output buffer untouched.
TEST(PluginCoreRouting, UnhandledFormatsWriteNothing) {
    const auto a = guitar();
    struct Row {
        ChannelFormat input, output;
    };
    for (const Row row : {Row{channelFormat::stereo, channelFormat::mono}, Row{3, 2}, Row{2, 3}}) {
        // Combines both formats into one number for the trace. For example, input 3 with output 2
        // shows as 32.
        SCOPED_TRACE(row.input * 10 + row.output);
        CoreRig rig;
        FrameRecord frame;
        float in[3] = {0.5f, 0.5f, 0.5f};
        float out[3] = {7.0f, 7.0f, 7.0f};
        frame.inputFrame = in;
        frame.outputFrame = out;
        frame.inputFormat = row.input;
        frame.outputFormat = row.output;
        EXPECT_FALSE(rig.core->processFrame(frame));
        EXPECT_EQ(out[0], 7.0f);
        EXPECT_EQ(out[1], 7.0f);
    }
}

// The table pairs each selector entry with a side: 1 makes only the right side modern, 2 only the
// left side, and 3 both.
TEST(PluginCoreVoicing, EachSideTakesItsOwnOrderFromTheSelector) {
    // With the same input and settings the two sides are alike, so each side's output shows its order.
    const auto a = guitar();
    auto runWith = [&](int voicing) {
        CoreRig rig;
        rig.set(m_uVintMod, voicing);
        return rig.run(a);
    };
    const StereoOutput vintage = runWith(0);
    const StereoOutput modern = runWith(3);
    // These assertions are preconditions. If the vintage sides differed, or if modern matched
    // vintage, comparing a side with a reference side would prove nothing.
    ASSERT_TRUE(same(vintage.left, vintage.right));
    ASSERT_FALSE(same(vintage.left, modern.left));
    struct Row {
        int voicing;
        bool leftModern, rightModern;
    };
    for (const Row row : {Row{0, false, false}, Row{1, false, true}, Row{2, true, false}, Row{3, true, true}}) {
        SCOPED_TRACE(row.voicing);
        const StereoOutput out = runWith(row.voicing);
        EXPECT_TRUE(same(out.left, row.leftModern ? modern.left : vintage.left));
        EXPECT_TRUE(same(out.right, row.rightModern ? modern.right : vintage.right));
    }
}

// Each row sets only the listed switches, and the row says whether both outputs must differ from a
// default run. The cabinet row changes the output because the cabinet is off, while ToneGainL has
// no effect (the next test shows this).
TEST(PluginCoreSections, LeftSwitchesDriveBothSidesAndTheRightTwinsDoNothing) {
    const auto a = guitar();
    CoreRig plain;
    const StereoOutput reference = plain.run(a);
    struct Row {
        const char* name;
        std::vector<std::pair<std::uint32_t, double>> settings;
        bool changes;
    };
    const Row rows[] = {
        {"PAOFFON off", {{m_uPAOFFON, 0}}, true},
        {"PAOFFONR off", {{m_uPAOFFONR, 0}}, false},
        {"OutFOFFON on", {{m_uOutFOFFON, 1}}, true},
        {"OutFOFFONR on", {{m_uOutFOFFONR, 1}}, false},
        {"VintModR Modern", {{m_uVintModR, 1}}, false},
        {"notch without the output section", {{m_uOutFCutOffOn, 1}, {m_uOutFCutOffOnR, 1}}, false},
        {"cabinet levels with the cabinet off", {{m_uCabsONOFF, 0}, {m_dToneGainL, 1.0}}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CoreRig rig;
        for (const auto& [id, value] : row.settings) rig.set(id, value);
        const StereoOutput out = rig.run(a);
        // Both sides must change, or both must stay put. A left-side switch that acted only on the
        // left side would fail on the right output.
        EXPECT_EQ(!same(out.left, reference.left), row.changes);
        EXPECT_EQ(!same(out.right, reference.right), row.changes);
    }
}

// With the cabinet off, neither tone gain has any effect. The right side matches exactly because
// only the left volume moved.
TEST(PluginCoreSections, CabinetOffIgnoresToneGainsAndVolumeScalesExactly) {
    const auto a = guitar();
    CoreRig low;
    low.set(m_uCabsONOFF, 0);
    const StereoOutput quiet = low.run(a);
    CoreRig loud;
    loud.set(m_uCabsONOFF, 0);
    loud.set(m_dToneGainL, 1.0);
    loud.set(m_dToneGainR, 0.1);
    // Multiplying by two is exact in floating point. That lets the scaled output be compared with
    // ASSERT_EQ instead of a tolerance.
    loud.set(m_dVolume, 2.0 * 0.26f);  // exactly twice the stored default
    const StereoOutput out = loud.run(a);
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(out.left[i], 2.0f * quiet.left[i]) << i;
        ASSERT_EQ(out.right[i], quiet.right[i]) << i;
    }
}

// Output channel 1 copies the left side to both outputs. The doubled right volume proves that the
// right side's own result is thrown away.
TEST(PluginCoreSections, MonoOutputCarriesTheLeftSideOnBoth) {
    const auto a = guitar();
    const auto b = guitar(48000.0, 0.5, 9);
    CoreRig rig;
    rig.set(m_uOutputChannel, 1);
    rig.set(m_dVolumeR, 2.0);
    const StereoOutput out = rig.run(a, b);
    CoreRig reference;
    EXPECT_TRUE(same(out.left, reference.run(a, b).left));
    EXPECT_TRUE(same(out.right, out.left));
}

// NaN, both infinities and values smaller than 1e-12 in magnitude are placed every 97 samples. The
// output must equal that of pure silence, so each of these inputs enters as zero.
TEST(PluginCoreInput, TinyAndNonFiniteSamplesEnterAsSilence) {
    const std::size_t length = 4096;
    CoreRig silent;
    const StereoOutput reference = silent.run(std::vector<float>(length, 0.0f));
    const float rows[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 1e-13f, -9.9e-13f};
    for (const float value : rows) {
        SCOPED_TRACE(value);
        std::vector<float> input(length, 0.0f);
        for (std::size_t i = 0; i < length; i += 97) input[i] = value;
        CoreRig rig;
        const StereoOutput out = rig.run(input);
        EXPECT_TRUE(same(out.left, reference.left));
        EXPECT_TRUE(same(out.right, reference.right));
    }
    std::vector<float> threshold(length, 0.0f);
    // This value is just past 1e-12 in magnitude, so it is kept and changes the output. Together
    // with -9.9e-13 above, it brackets the cut-off.
    threshold[10] = -1e-12f * 1.0000001f;
    CoreRig rig;
    EXPECT_FALSE(same(rig.run(threshold).left, reference.left));
}

// A knob value of 0.5 is compared against the clean rig, which never sets the knob; 0.1f stands
// for the clean rig's value. Negative samples are scaled by (1 - 0.45) / (1 - 0.09) ≈ 0.604, and
// the output by 1.5 / 1.1 ≈ 1.364.
TEST(PluginCoreInput, DirtyKnobScalesNegativeInputAndTheOutput) {
    // Positive-only input shows the output scale alone; negative-only input also shows the input scale.
    const auto riff = guitar();
    std::vector<float> positive(riff.size());
    std::vector<float> negative(riff.size());
    std::vector<float> negativeScaled(riff.size());
    for (std::size_t i = 0; i < riff.size(); ++i) {
        positive[i] = std::fabs(riff[i]);
        negative[i] = -std::fabs(riff[i]);
        negativeScaled[i] = static_cast<float>(negative[i] * ((1.0 - 0.9 * 0.5f) / (1.0 - 0.9 * 0.1f)));
    }
    struct Row {
        const char* name;
        const std::vector<float>& dirty;
        const std::vector<float>& clean;
    };
    for (const Row& row : {Row{"positive", positive, positive}, Row{"negative", negative, negativeScaled}}) {
        SCOPED_TRACE(row.name);
        CoreRig dirty;
        dirty.set(m_dDirtyKnob, 0.5);
        dirty.set(m_uCabsONOFF, 0);
        const StereoOutput out = dirty.run(row.dirty);
        CoreRig clean;
        clean.set(m_uCabsONOFF, 0);
        const StereoOutput expected = clean.run(row.clean);
        double worst = 0.0;
        double peak = 0.0;
        for (std::size_t i = 0; i < out.left.size(); ++i) {
            worst = std::max(worst, std::fabs(out.left[i] - expected.left[i] * (1.0 + 0.5f) / (1.0 + 0.1f)));
            peak = std::max(peak, std::fabs(static_cast<double>(out.left[i])));
        }
        // Requiring a real peak keeps the check from passing on a silent output. The allowed error
        // is relative to that peak.
        EXPECT_GT(peak, 1e-3);
        EXPECT_LT(worst, 2e-6 * peak + 1e-9);
    }
}

TEST(PluginCoreOutput, SilenceLeavesOnlyThePowerCurveOffset) {
    const std::vector<float> silence(48000, 0.0f);
    CoreRig offset;
    offset.set(m_uCabsONOFF, 0);
    // The curves' middle entries (2.6e-7, 2.1e-7) shift the power curve's input a little off zero.
    const double expected = 0.26f * (1.0 + 0.1f) * -0.00107028;
    EXPECT_NEAR(offset.run(silence).left.back(), expected, 1e-6);

    CoreRig filtered;  // the output section's low cut removes the offset
    filtered.set(m_uCabsONOFF, 0);
    filtered.set(m_uOutFOFFON, 1);
    // The low cut of the output section brings the settled offset down to within 1e-9 of zero.
    EXPECT_NEAR(filtered.run(silence).left.back(), 0.0, 1e-9);

    CoreRig noPower;  // without the power stage only stage 2's middle entry is left
    noPower.set(m_uCabsONOFF, 0);
    noPower.set(m_uPAOFFON, 0);
    // Without the power stage, the offset is 0.286 × 2.084124e-7 ≈ 5.96e-8. The tolerance is
    // tighter than the value itself.
    EXPECT_NEAR(noPower.run(silence).left.back(), 0.26f * (1.0 + 0.1f) * 2.084124e-07, 1e-9);
}

// A rate of 44100.5 must render exactly like 44100, so every design built from the rate sees the
// truncated value.
TEST(PluginCoreOutput, RateIsTruncatedToWholeHertzForEveryDesign) {
    const auto a = guitar(44100.0);
    CoreRig whole(44100.0);
    CoreRig fraction(44100.5);
    const StereoOutput expected = whole.run(a);
    const StereoOutput out = fraction.run(a);
    EXPECT_TRUE(same(out.left, expected.left));
    EXPECT_TRUE(same(out.right, expected.right));
}

// After a reset, the same input renders bit for bit as it did from the fresh core. No filter or
// curve state from the first run survives the reset.
TEST(PluginCoreOutput, ResetMakesRendersRepeatable) {
    const auto a = guitar();
    CoreRig rig;
    const StereoOutput first = rig.run(a);
    rig.core->reset(ResetRecord{48000.0, 0});
    const StereoOutput second = rig.run(a);
    EXPECT_TRUE(same(first.left, second.left));
    EXPECT_TRUE(same(first.right, second.right));
}

// Lists the control ids for which parameterChanged answers true; every other parameter must answer
// false. Id 106 is also checked directly and must answer false.
TEST(PluginCoreCooking, ParameterChangedAnswersForTheCookedControlsOnly) {
    const std::set<std::uint32_t> cooked = {
        1, 2, 3, 4, 6, 7, 10, 11, 12, 13, 14, 15, 16, 19, 20, 21, 22, 23, 24, 25, 26, 30, 31, 32, 33, 35, 36, 37, 38,
        40, 41, 42, 43, 44, 45, 46, 47, 51, 52, 53, 54, 56, 60, 61, 62, 63, 64, 65, 66, 69, 70, 71, 72, 73, 74, 75, 76,
        80, 81, 82, 83, 84, 85, 86, 87, 90, 91, 92, 93, 95, 96, 97, 98, 100, 101, 102, 103,
        // the gate's three controls and the tuner's switch (its mute and the outputs are not cooked)
        200, 201, 202, 203,
        // the oversampling factor
        210};
    CoreRig rig;
    // Each parameter is passed its current plain value with refresh flags. The answer depends only
    // on the id.
    for (PluginParameter* parameter : rig.core->allParameters()) {
        const std::uint32_t id = parameter->getControlID();
        SCOPED_TRACE(parameter->getName());
        EXPECT_EQ(rig.core->parameterChanged(id, parameter->getPlainValue(), UpdateFlags::refresh()),
                  cooked.count(id) == 1);
    }
    EXPECT_FALSE(rig.core->parameterChanged(106, 0.0, {}));
}

// Records, in order of arrival, the ids of the echoes the core relays to the controller.
class RecordingHostConnector : public IPluginHostConnector {
public:
    void relayToController(const HostMessage& message) override {
        for (const ParameterEcho& echo : message.echoes) echoes.push_back(echo.controlID);
    }
    std::vector<std::uint32_t> echoes;
};

// Among the handled ids, only Gain and ToneGainR send echoes, and in that order. OutFHiFreq,
// OutFCutQ, GuitarType and VIEW are written without echoing. Unhandled ids such as Volume leave
// their variables unchanged.
TEST(PluginCoreEditor, EditorWritesTheVariablesOfCookedControlsAndThePageSelector) {
    CoreRig rig;
    RecordingHostConnector connector;
    rig.core->setHostConnector(&connector);
    PluginCore& core = *rig.core;
    const double lowFreqR = core.m_dOutFLowFreqR;
    struct Row {
        std::uint32_t id;
        double value;
        bool handled;
    };
    const Row rows[] = {{m_dOutFHiFreq, 6000.0, true}, {m_dOutFCutQ, 2.0, true}, {m_uGuitarType, 1.0, true},
                        {m_uVIEW, 5.7, true},          {m_dGain, 0.5, true},     {m_dToneGainR, 0.8, true},
                        {m_dVolume, 1.0, false},       {m_uVintMod, 2, false},   {m_dTrim, 2.0, false},
                        {m_dLS1Push, 2.0, false},      {m_uToneMode, 0, false},  {m_uCabsONOFF, 0, false},
                        {SCALE_GUI_SIZE, 4.0, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(core.editorChangedParameter(row.id, row.value), row.handled);
    }
    EXPECT_EQ(core.m_dOutFHiFreq, 6000.0);
    EXPECT_EQ(core.m_dOutFCutQ, 2.0);
    EXPECT_EQ(core.m_uGuitarType, 1);
    // The editor's 5.7 is stored as the integer 5, cut toward zero.
    EXPECT_EQ(core.m_uVIEW, 5);
    EXPECT_EQ(core.m_dOutFLowFreqR, lowFreqR);
    EXPECT_NE(core.m_dVolume, 1.0);
    EXPECT_EQ(connector.echoes, (std::vector<std::uint32_t>{m_dGain, m_dToneGainR}));
}

// The first 64-frame block renders the same in both rigs. After the editor write and the stored
// plain value, the next block differs, so the new guitar type is applied at the next block.
TEST(PluginCoreEditor, EditedValuesAreCookedAtTheNextBlock) {
    // GuitarType written by the editor between two blocks re-designs the voicing from the next one.
    const auto a = guitar();
    CoreRig edited;
    CoreRig untouched;
    edited.set(m_uCabsONOFF, 0);  // no cabinet latency between a design and the output
    untouched.set(m_uCabsONOFF, 0);
    const std::vector<float> firstBlock(a.begin(), a.begin() + 64);
    EXPECT_TRUE(same(edited.run(firstBlock).left, untouched.run(firstBlock).left));
    edited.core->editorChangedParameter(m_uGuitarType, 1.0);
    edited.core->storePlainValue(m_uGuitarType, 1.0);
    const std::vector<float> nextBlock(a.begin() + 64, a.begin() + 2 * 64);
    EXPECT_FALSE(same(edited.run(nextBlock).left, untouched.run(nextBlock).left));
}

// setParameterPlain with empty flags must give exactly the output that the rig's own setter gives.
// The new value is therefore applied at once.
TEST(PluginCoreEditor, ImmediateSettersCookTheNewValue) {
    const auto a = guitar();
    CoreRig immediate;
    immediate.core->setParameterPlain(m_dBass, 1.0, {});
    CoreRig refreshed;
    refreshed.set(m_dBass, 1.0);
    EXPECT_TRUE(same(immediate.run(a).left, refreshed.run(a).left));
}

}  // namespace
